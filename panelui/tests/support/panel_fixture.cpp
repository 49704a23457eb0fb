/*
 * Captures what the program writes to the keypad board and gives tests a panel with plain screens.
 * The link's sender appends raw bytes to one shared buffer, and keypad_frames() splits that buffer
 * into frames again at each call. PanelTest adds this to the mixer fixture and leaves time to the
 * test: advance() moves the clock, timers() runs what is due.
 */
#include "panelui/tests/support/panel_fixture.h"

#include <cstdlib>
#include <mutex>

#include "common/link_frame.h"
#include "panelui/devices/board_link.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/startup_clock.h"
#include "panelui/tests/support/stand_ins.h"

namespace panel_testing {

namespace {

// Guards g_written between the sender that appends and the calls that parse or clear it.
std::mutex g_mutex;
std::vector<uint8_t> g_written;

}  // namespace

// A frame is 19 characters: "<T", 16 hex digits and ">". Where the markers do not fit, the scan
// moves on by one byte, so it finds the next frame after stray bytes.
std::vector<BoardFrame> board_frames_of(const std::vector<uint8_t>& bytes) {
    std::vector<BoardFrame> frames;
    size_t i = 0;
    while (i + 19 <= bytes.size()) {
        if (bytes[i] != '<' || bytes[i + 1] != 'T' || bytes[i + 18] != '>') {
            ++i;
            continue;
        }
        LinkFrame f{};
        frame_hex_decode(reinterpret_cast<const char*>(&bytes[i]), f);
        i += 19;
        BoardFrame b{f.cmd, f.d0, f.d1, f.d2, f.d3, {}};
        if (f.cmd == 0xF0) {
            // The payload length is d2 + 256 * d3: d2 = 44 and d3 = 1 give 300 bytes. If fewer
            // bytes were captured, the payload holds just those.
            const size_t n = f.d2 + 256u * f.d3;
            const size_t take = std::min(n, bytes.size() - i);
            b.payload.assign(bytes.begin() + static_cast<long>(i),
                             bytes.begin() + static_cast<long>(i + take));
            i += take;
        }
        frames.push_back(std::move(b));
    }
    return frames;
}

void keypad_link_capture_install() {
    keypad_frames_clear();
    uart_link_init(0, board_frame_handler, [](const uint8_t* bytes, size_t length) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_written.insert(g_written.end(), bytes, bytes + length);
    });
    uart_link(0).up = false;  // no board answers: nothing waits for acknowledgements
}

std::vector<BoardFrame> keypad_frames() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return board_frames_of(g_written);
}

std::vector<BoardFrame> keypad_led_frames(int sub) {
    std::vector<BoardFrame> out;
    for (BoardFrame& f : keypad_frames())
        if (f.cmd == 0xF0 && (sub < 0 || f.d0 == sub)) out.push_back(std::move(f));
    return out;
}

void keypad_frames_clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_written.clear();
}

PanelScreensSession::PanelScreensSession() {
    PanelScreens& s = panel_screens();
    lv_obj_t** screens[] = {
        &s.home,          &s.input,          &s.ndi_decoder,  &s.img_lib,      &s.output,
        &s.record_config, &s.views,          &s.effect,       &s.ptz,          &s.ptz_setting,
        &s.setting,       &s.update,         &s.chroma_key,   &s.pip,          &s.pip_adjust,
        &s.audio,         &s.audio_advanced, &s.audio_effect, &s.custom_format};
    // An object without a parent is a screen of its own in LVGL. This needs the toolkit running,
    // which harness_ sees to as it is built before this body.
    for (lv_obj_t** screen : screens)
        *screen = lv_obj_create(nullptr);
    s.setting_key_test_label = lv_label_create(s.setting);
    lv_label_set_text(s.setting_key_test_label, "");
    show(s.home);
}

PanelScreensSession::~PanelScreensSession() {
    panel_screens() = PanelScreens{};
}

void PanelScreensSession::show(lv_obj_t* screen) {
    // The last argument keeps LVGL from deleting the screen being left, so a test can show it
    // again.
    lv_scr_load_anim(screen, LV_SCR_LOAD_ANIM_NONE, 0, 0, false);
}

void PanelTest::SetUp() {
    MixerLinkTest::SetUp();
    stand_ins_reset();
    startup_clock_reset();
    startup_done_mark();
    keypad_link_capture_install();
    bring_link_up();
}

void PanelTest::TearDown() {
    stand_ins_reset();
    MixerLinkTest::TearDown();
}

void PanelTest::advance(uint32_t ms) {
    VirtualClock::advance(ms);
}

// Takes in the peer's answers before the timers run, as run_timers_at() does, but leaves the clock
// where advance() put it.
void PanelTest::timers() {
    peer.pump();
    poll();
    soft_timer_run();
}

}  // namespace panel_testing
