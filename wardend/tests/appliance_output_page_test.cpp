// The OUTPUT page of the running appliance (scripts/run.sh with the real programs, the simulated
// logic and a USB disk), touched and looked at with gui_drive as a person does: the record panel
// shows its Configuration row on the display; a tap on the record icon starts a recording and one
// on the USB icon stops it; and the Format list, left open, is veiled by "Recording active! Stop
// first." while a recording runs and unveiled once it has ended, without being opened again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/child_process.h"
#include "support/appliance_tools.h"
#include "support/supervised_run.h"

using namespace testing_support;

namespace {

// Display areas, corners included.
struct Box {
    int x1, y1, x2, y2;
};
// The record panel's Configuration row where the page puts it, below the record button, and the
// chevron on it.
constexpr Box kConfigRow{1030, 930, 1850, 1055};
constexpr Box kConfigChevron{1762, 964, 1808, 1010};
// The veil's red warning over the format list.
constexpr Box kVeilWarning{1037, 794, 1836, 841};

// Touch points: the home screen's OUTPUT entry, the OUTPUT menu's Format and Record buttons, and
// the record panel's record icon and USB icon.
constexpr const char* kTapOutput = "tap 494 932";
constexpr const char* kTapFormat = "tap 114 782";
constexpr const char* kTapRecord = "tap 482 782";
constexpr const char* kTapRecordIcon = "tap 1748 797";
constexpr const char* kTapUsbIcon = "tap 1156 799";
// After a touch or key: gui_drive waits until the program has drawn its effect (a minute at most
// on a busy machine).
constexpr const char* kChanged = "changed 60000";

struct Snap {
    std::vector<uint32_t> argb;
    int width = 0, height = 0;

    int count(const Box& b, const std::function<bool(uint32_t)>& match) const {
        int n = 0;
        for (int y = b.y1; y <= b.y2 && y < height; ++y)
            for (int x = b.x1; x <= b.x2 && x < width; ++x)
                n += match(argb[static_cast<size_t>(y) * static_cast<size_t>(width) + x]);
        return n;
    }
    static int area(const Box& b) { return (b.x2 - b.x1 + 1) * (b.y2 - b.y1 + 1); }
};

int channel(uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xFF);
}
bool near_colour(uint32_t p, uint32_t rgb) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(channel(p, s) - channel(rgb, s)) > 8) return false;
    return true;
}
bool red(uint32_t p) {
    return channel(p, 16) > 200 && channel(p, 8) < 80 && channel(p, 0) < 80;
}
bool white(uint32_t p) {
    return channel(p, 16) > 200 && channel(p, 8) > 200 && channel(p, 0) > 200;
}

class ApplianceOutputPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(appliance_root_prepare(run.root()));
        ASSERT_TRUE(run_script_up(run, script, run.root() + "/../run.log")) << script.output();
        // The home screen is up and takes keys and touches.
        drive({"ready"});
    }

    void TearDown() override { run_script_down(run, script); }

    // Steps handed to the serving gui_drive that run.sh started; its output.
    std::string drive(const std::vector<std::string>& steps) {
        const std::string file = run.root() + "/tmp/output-page.steps";
        {
            std::ofstream out(file);
            for (const std::string& s : steps)
                out << s << "\n";
        }
        const std::string said = tool(run, "gui_drive --root '" + run.root() + "' '" + file + "'");
        EXPECT_EQ(said.find("gui_drive: "), std::string::npos) << "a step failed: " << said;
        return said;
    }

    // The display as a PNG in the run's tmp folder (`name`.png; each look at the format list
    // replaces the last).
    Snap snap(const std::string& name = "format-list") {
        const std::string png = run.root() + "/tmp/" + name + ".png";
        Snap s;
        const std::string said = drive({"snap " + png});
        EXPECT_TRUE(lvgl_testkit::read_png(png, &s.argb, &s.width, &s.height)) << said;
        EXPECT_EQ(s.width, 1920);
        return s;
    }

    // The engine's record state: 1 recording, 0 not, -1 no answer.
    long engine_recording() {
        return answer_value(tool(run, "mediacore_cmd json E1 08 00 " + quoted(R"({"language":1})")),
                            "isStart");
    }

    static bool veiled(const Snap& s) { return s.count(kVeilWarning, red) > 400; }

    SupervisedRun run;
    ChildProcess script;
};

TEST_F(ApplianceOutputPage, RecordIconsRecordAndTheFormatVeilFollowsTheRecording) {
    // OUTPUT, then its Record panel: the Configuration row stands on the display under the
    // record button, with its chevron.
    drive({"key MENU", kChanged, kTapOutput, kChanged, kTapRecord, kChanged});
    const Snap record_panel = snap("record-panel");
    const int row_grey =
        record_panel.count(kConfigRow, [](uint32_t p) { return near_colour(p, 0x292929); });
    EXPECT_GT(row_grey, Snap::area(kConfigRow) * 6 / 10) << "the Configuration row's grey";
    EXPECT_GT(record_panel.count(kConfigChevron, white), 100) << "its white chevron";

    // A tap on the record icon starts a recording, as the record button does. A start the
    // engine refuses while its programme still starts is tapped again, as a person would.
    bool recording = false;
    for (int tap = 0; tap < 4 && !recording; ++tap) {
        drive({kTapRecordIcon});
        recording = wait_until([&] { return engine_recording() == 1; }, std::chrono::seconds(20));
    }
    ASSERT_TRUE(recording) << script.output();
    // A tap on the USB icon stops it (tapped again, as a person would, while the program has not
    // yet taken the start up).
    bool stopped = false;
    for (int tap = 0; tap < 4 && !stopped; ++tap) {
        drive({kTapUsbIcon});
        stopped = wait_until([&] { return engine_recording() == 0; }, std::chrono::seconds(45));
    }
    ASSERT_TRUE(stopped) << script.output();

    // The Format list opened while the recording still finishes (files closed, the disk synced)
    // is veiled; left open, it is unveiled once the recording has ended.
    drive({kTapFormat, kChanged});
    EXPECT_TRUE(wait_until([&] { return !veiled(snap()); }, std::chrono::seconds(60)));
    EXPECT_EQ(engine_recording(), 0);

    // A recording started with the list open veils it (through the remote, which changes no
    // screen); stopped, the veil goes once the recording has ended.
    ASSERT_TRUE(wait_until(
        [&] {
            tool(run, "remote_cmd e0 08 01 " + quoted(R"({"isStart":true})"));
            return wait_until([&] { return engine_recording() == 1; }, std::chrono::seconds(15));
        },
        std::chrono::seconds(90)))
        << script.output();
    EXPECT_TRUE(wait_until([&] { return veiled(snap()); }, std::chrono::seconds(10)));
    for (int look = 0; look < 3; ++look) {
        if (engine_recording() == 1) {
            EXPECT_TRUE(veiled(snap())) << "look " << look;
        }
    }
    tool(run, "remote_cmd e0 08 01 " + quoted(R"({"isStart":false})"));
    bool unveiled = false;
    wait_until(
        [&] {
            const long before = engine_recording();
            unveiled = !veiled(snap());
            if (unveiled) {
                EXPECT_EQ(before, 0) << "unveiled while the engine recorded";
            }
            return unveiled;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(unveiled) << script.output();
    EXPECT_EQ(engine_recording(), 0);
}

}  // namespace
