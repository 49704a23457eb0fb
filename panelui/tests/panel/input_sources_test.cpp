// Every input source of the control program keeps the same rule: a press and its release that
// both come before the reader reads are both taken at that read, in order. Each source of the
// table is tapped whole (press and release put before any read), then read by its own reader as
// the program reads it (the key task's and the encoder device's paced reads on a virtual clock,
// the touch reader on a FIFO of evdev records, the last two asking the toolkit to read again at
// once) until nothing more comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "panelui/gui/port/encoder_event.h"
#include "panelui/gui/port/encoder_input.h"
#include "panelui/gui/port/evdev_touch.h"
#include "panelui/panel/keypad.h"
#include "panelui/tests/support/panel_fixture.h"
#include "platform/testing/sandbox.h"

using namespace panel_testing;

namespace {

class InputSources : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        fifo = dir.path() + "/event0";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_TRUE(evdev_set_file(fifo));
        touch_writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(touch_writer, 0);
        encoder_reader_reset();
        advance(kKeypadStartDelayMs);
        task_process_keypad();  // the task starts
    }
    void TearDown() override {
        if (touch_writer >= 0) close(touch_writer);
        evdev_close();
        {
            std::lock_guard<std::mutex> lock(gui_mutex());
            encoder_pending_clear();
        }
        PanelTest::TearDown();
    }
    void touch_frame(int tracking, int32_t raw_x) {
        for (const input_event& ev :
             {input_event{{}, EV_ABS, 57, tracking}, input_event{{}, EV_ABS, 53, raw_x},
              input_event{{}, EV_SYN, SYN_REPORT, 0}})
            ASSERT_EQ(write(touch_writer, &ev, sizeof ev), static_cast<ssize_t>(sizeof ev));
    }

    testing_support::TempDir dir;
    std::string fifo;
    int touch_writer = -1;
    PanelScreensSession screens;
};

std::vector<std::string> printed_lines_with(const std::string& text,
                                            const std::vector<std::string>& what) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        for (const std::string& w : what)
            if (line.find(w) != std::string::npos) {
                lines.push_back(line.substr(line.find(w)));
                break;
            }
        at = end + 1;
    }
    return lines;
}

TEST_F(InputSources, APressAndItsReleaseBeforeAReadAreBothTaken) {
    using Reads = std::vector<std::string>;
    struct Source {
        const char* name;
        std::function<void()> tap;    // press and release, nothing read yet
        std::function<Reads()> read;  // the reader's takes until nothing more comes
        Reads want;
    };
    // The key task's passes, 50 ms apart, as the main loop runs them; the lines it printed that
    // hold one of `what`, in order.
    auto task_passes = [this](const std::vector<std::string>& what) {
        testing::internal::CaptureStdout();
        for (int pass = 0; pass < 10; ++pass) {
            advance(kKeyTakeMs);
            task_process_keypad();
        }
        return printed_lines_with(testing::internal::GetCapturedStdout(), what);
    };
    auto encoder_reads = [this] {
        Reads states;
        for (int read = 0; read < 10; ++read) {
            advance(kKeyTakeMs);
            lv_indev_data_t d{};
            if (encoder_event_flag_take(), encoder_read(nullptr, &d), encoder_event_flag_take())
                states.push_back(
                    std::string(d.state == LV_INDEV_STATE_PRESSED ? "pressed" : "released") +
                    (d.continue_reading ? ", read again" : ""));
        }
        return states;
    };
    const Source sources[] = {
        {"board key PVW-1",
         [] {
             keypad_key_event_put(51, 1, 1);
             keypad_key_event_put(51, 2, 1);
         },
         // Both reach the dispatch; the release, armed by its press, sets the preview.
         [&] {
             return task_passes({"button key=", ",input="});
         },
         {"button key=51,state=2,step=1", "button key=51,state=1,step=1", ",input=0"}},
        {"board encoder push",
         [] {
             keypad_key_event_put(73, 1, 1);
             keypad_key_event_put(73, 2, 1);
         },
         [&] {
             task_passes({});
             Reads r;
             for (PendingEncoderEvent e = encoder_pending_take(); e.key_value != 0;
                  e = encoder_pending_take())
                 r.push_back(std::to_string(e.key_value) + "/" + std::to_string(e.key_state));
             return r;
         },
         {"73/2", "73/1"}},
        {"GUI encoder push",
         [] {
             std::lock_guard<std::mutex> lock(gui_mutex());
             encoder_pending_set({73, KEY_STATE_PRESSED, 1});
             encoder_pending_set({73, KEY_STATE_PRESSED_UP, 1});
         },
         encoder_reads,
         {"pressed, read again", "released"}},
        {"touch",
         [this] {
             touch_frame(0, 580);
             touch_frame(-1, 580);
         },
         [] {
             Reads r;
             lv_indev_data_t d{};
             do {
                 d = lv_indev_data_t{};
                 evdev_read(nullptr, &d);
                 r.push_back(d.state == LV_INDEV_STATE_PRESSED ? "pressed" : "released");
             } while (d.continue_reading);
             return r;
         },
         {"pressed", "released"}},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        s.tap();
        EXPECT_EQ(s.read(), s.want);
    }
}

}  // namespace
