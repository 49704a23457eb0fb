/*
 * Runs the audio pages on a 1920 x 1080 LVGL harness, with the mixer link joined to a test peer
 * and the effect board's link writing into a buffer. Tests act on widgets through show, click,
 * send and slide, then read what the pages sent from mixer_audio_frames and board_frames. SetUp
 * resets the module and page state before it creates the screens, and clears the traffic this
 * caused, so a test starts with no frames of its own.
 */
#include "panelui/tests/support/audio_pages_fixture.h"

#include <mutex>

#include "panelui/app/module_hooks.h"
#include "panelui/devices/board_link.h"
#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_advanced.h"
#include "panelui/gui/pages/page_audio_effect.h"
#include "panelui/gui/pages/page_home.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/tests/support/panel_fixture.h"

namespace audio_testing {

namespace {

// Guards g_written, which the link's write callback appends to while tests read and clear it.
std::mutex g_mutex;
std::vector<uint8_t> g_written;

void board_link_capture() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_written.clear();
    }
    // Writes are appended as one byte stream, and board_frames() cuts it into frames later, so it
    // does not matter how a frame was split over several writes.
    uart_link_init(1, nullptr, [](const uint8_t* bytes, size_t length) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_written.insert(g_written.end(), bytes, bytes + length);
    });
    uart_link(1).up = false;
}

void pages_reset() {
    page_home_reset();
    page_output_reset();
    page_tips_state_reset();
    page_afv_audio_input_reset();
    page_audio_advanced_reset();
    page_audio_effect_reset();
}

}  // namespace

void AudioPagesTest::SetUp() {
    MixerLinkTest::SetUp();
    bring_link_up();
    room_hooks_install();
    board_link_capture();
    audio_board_test_reset();
    for (int c = 0; c < 3; ++c) {
        audio_eq_reset(c);
        audio_reverb_reset(c);
        audio_echo_reset(c);
        audio_voice_change_reset(c);
        AudioEffect_ResetGainParam(c);
    }
    audio_board_denoise_reset(0);
    audio_board_denoise_reset(1);
    audio_board_dirty_set(0);
    pages_reset();
    // Cleared before create_all_screens fills it, so no widget pointer of an earlier test remains.
    g_screen_set = ScreenSet{};
    hx = std::make_unique<lvgl_testkit::Harness>(1920, 1080);
    gui_setup(ui);
    create_all_screens(ui);
    peer.pump();
    poll();
    frames_clear();
}

// The pages let go of their state before the harness goes, and the screen set is emptied after it,
// since its pointers would lead to deleted widgets. The board link then gets a callback that drops
// its bytes.
void AudioPagesTest::TearDown() {
    pages_reset();
    hx.reset();
    g_screen_set = ScreenSet{};
    uart_link_init(1, nullptr, [](const uint8_t*, size_t) {});
    MixerLinkTest::TearDown();
}

void AudioPagesTest::show(lv_obj_t* scr) {
    lv_scr_load_anim(scr, LV_SCR_LOAD_ANIM_NONE, 0, 0, false);
    hx->run(10);
}

void AudioPagesTest::click(lv_obj_t* obj) {
    ASSERT_NE(obj, nullptr);
    lv_event_send(obj, LV_EVENT_CLICKED, nullptr);
}

void AudioPagesTest::send(lv_obj_t* obj, lv_event_code_t code) {
    ASSERT_NE(obj, nullptr);
    lv_event_send(obj, code, nullptr);
}

void AudioPagesTest::slide(lv_obj_t* slider, int value) {
    ASSERT_NE(slider, nullptr);
    // LVGL does not send VALUE_CHANGED when code sets a slider, so the event a user's drag would
    // cause is sent separately.
    lv_slider_set_value(slider, value, LV_ANIM_OFF);
    lv_event_send(slider, LV_EVENT_VALUE_CHANGED, nullptr);
}

lv_obj_t* AudioPagesTest::focused() {
    return lv_group_get_focused(lv_group_get_default());
}

std::string AudioPagesTest::text(lv_obj_t* label) {
    return label ? lv_label_get_text(label) : "";
}

bool AudioPagesTest::hidden(lv_obj_t* obj) {
    return lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

std::vector<mixer_testing::Data4> AudioPagesTest::mixer_audio_frames(int sub) {
    // Lets the peer take in what is still on its way; otherwise the newest frames would be
    // missing.
    peer.pump();
    std::vector<mixer_testing::Data4> out;
    for (const mixer_testing::PeerFrame& f : peer.received(129, sub))
        out.push_back(mixer_testing::data_of(f));
    return out;
}

std::vector<panel_testing::BoardFrame> AudioPagesTest::board_frames() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return panel_testing::board_frames_of(g_written);
}

// Pending traffic is delivered first, so a late frame is not counted for the next action. The lock
// comes after pump and poll because the capture callback takes the same non-recursive mutex.
void AudioPagesTest::frames_clear() {
    peer.pump();
    poll();
    peer.clear_received();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_written.clear();
}

}  // namespace audio_testing
