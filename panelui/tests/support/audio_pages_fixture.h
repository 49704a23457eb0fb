// The audio pages on their real screens against the fake mixer peer (virtual clock) and the
// audio-effect board's serial link captured in memory (no board answers: nothing waits).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panelui/gui/screens/screen_set.h"
#include "panelui/tests/support/fake_keypad_board.h"
#include "panelui/tests/support/mixer_link_fixture.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace audio_testing {

class AudioPagesTest : public mixer_testing::MixerLinkTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads a screen as the navigation does (the pages' load and unload steps run).
    void show(lv_obj_t* scr);
    void click(lv_obj_t* obj);
    void send(lv_obj_t* obj, lv_event_code_t code);
    // A slider moved by the user: its value, then VALUE_CHANGED.
    void slide(lv_obj_t* slider, int value);
    lv_obj_t* focused();
    std::string text(lv_obj_t* label);
    bool hidden(lv_obj_t* obj);

    // Frames of cmd 129 the mixer got since the last clear (sub when given), as {d0 .. d3}.
    std::vector<mixer_testing::Data4> mixer_audio_frames(int sub = -1);
    // Frames written to the audio-effect board since the last clear.
    std::vector<panel_testing::BoardFrame> board_frames();
    void frames_clear();

    lvgl_testkit::EventLog log;
    std::unique_ptr<lvgl_testkit::Harness> hx;
    ScreenSet* ui = &g_screen_set;
};

}  // namespace audio_testing
