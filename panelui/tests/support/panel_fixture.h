// Test support for the front panel: the keypad board's link captured in memory (every frame the
// program sends, with the payload that follows an LED frame), a toolkit session whose screens
// stand in for the screen layouts, and a fixture that runs the panel against the fake mixer peer
// on a virtual clock with start-up finished.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panelui/tests/support/fake_keypad_board.h"
#include "panelui/tests/support/mixer_link_fixture.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace panel_testing {

// Splits the bytes written to the board into frames ("<T" + 16 hex digits + ">", then the payload
// of an 0xF0 frame). Bytes that are no frame are skipped.
std::vector<BoardFrame> board_frames_of(const std::vector<uint8_t>& bytes);

// Link 0 with a sender that keeps every byte (and the board's frame handler).
void keypad_link_capture_install();
std::vector<BoardFrame> keypad_frames();
// Only the LED frames (cmd 0xF0) and only those of one sub-command.
std::vector<BoardFrame> keypad_led_frames(int sub = -1);
void keypad_frames_clear();

// The plain screens the panel compares with, one per screen of the record, and the key-test label.
class PanelScreensSession {
  public:
    PanelScreensSession();
    ~PanelScreensSession();
    void show(lv_obj_t* screen);

  private:
    lvgl_testkit::Harness harness_{320, 240};
};

class PanelTest : public mixer_testing::MixerLinkTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Advances the virtual clock.
    void advance(uint32_t ms);
    // Runs the soft timers as the main loop does.
    void timers();
};

}  // namespace panel_testing
