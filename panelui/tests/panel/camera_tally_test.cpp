// The PTZ tally against fake VISCA cameras on loopback: the program and preview state of inputs
// 1-4 reaches their cameras, and failed passes are retried.
#include "panelui/panel/camera_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/tally_state.h"
#include "panelui/tests/support/camera_fixture.h"

using namespace camera_testing;

namespace {

class PtzTally : public CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        camera_tally_test_reset();
        input_key_leds_reset();
        tally_reset();
    }
    void TearDown() override {
        input_key_leds_reset();
        tally_reset();
        camera_tally_test_reset();
        CameraTest::TearDown();
    }
};

TEST_F(PtzTally, InputOnProgramAndPreviewTellsItsCamera) {
    FakeViscaCamera camera;
    attach(2, camera);
    input_key_led_color_store(1, 2, kKeyLedProgram);
    input_key_led_color_store(0, 2, kKeyLedPreview);
    tally_states_update();
    EXPECT_EQ(camera_tally_changed_get(), 2);
    task_ptz_tally();
    EXPECT_EQ(packets_hex(camera), std::vector<std::string>{"81 01 7E 01 0A 00 01 FF"});
    EXPECT_EQ(camera_tally_changed_get(), 0);
    EXPECT_EQ(camera_tally_sent_get(2), 1);

    // Unchanged wanted state: nothing is sent again.
    tally_states_update();
    camera.clear_received();
    task_ptz_tally();
    EXPECT_TRUE(camera.received().empty());
}

TEST_F(PtzTally, FailuresAreRetriedWhileTheRunFlagIs2) {
    FakeViscaCamera cam0, cam2;
    attach(0, cam0);
    attach(2, cam2);
    cam0.set_silent(true);
    input_key_led_color_store(1, 0, kKeyLedProgram);
    input_key_led_color_store(0, 2, kKeyLedPreview);
    tally_states_update();

    // Camera 0 fails before camera 2 succeeds: the pass fails all the same.
    task_ptz_tally();
    EXPECT_EQ(camera_tally_changed_get(), 2);
    EXPECT_EQ(camera_tally_sent_get(0), kTallyUnsent);
    EXPECT_EQ(camera_tally_sent_get(2), 3);

    // The retry reaches the camera that failed, and only it.
    cam0.set_silent(false);
    cam0.clear_received();
    cam2.clear_received();
    task_ptz_tally();
    EXPECT_EQ(packets_hex(cam0), std::vector<std::string>{"81 01 7E 01 0A 00 01 FF"});
    EXPECT_TRUE(cam2.received().empty());
    EXPECT_EQ(camera_tally_changed_get(), 0);

    // Two failed passes in a row give up until the tally changes again.
    cam0.set_silent(true);
    input_key_leds_reset();
    tally_states_update();
    task_ptz_tally();
    EXPECT_EQ(camera_tally_changed_get(), 2);
    task_ptz_tally();
    EXPECT_EQ(camera_tally_changed_get(), 0);
}

}  // namespace
