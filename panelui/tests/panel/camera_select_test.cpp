/*
 * Checks that an input number from 0 to 3 becomes the current camera, and that this camera is
 * ready only while both enabled and found; the tests share global camera state, so the fixture
 * resets it before and after each.
 */
#include "panelui/panel/camera_select.h"

#include <gtest/gtest.h>

#include "panelui/gui/pages/pages.h"
#include "panelui/network/camera_channels.h"
#include "panelui/tests/support/stand_ins.h"

namespace {

class CameraSelect : public ::testing::Test {
  protected:
    void SetUp() override {
        stand_ins_reset();
        camera_control_defaults(camera_state_get());
        camera_channels_reset();
    }
    void TearDown() override {
        camera_control_defaults(camera_state_get());
        camera_channels_reset();
    }
};

TEST_F(CameraSelect, InputsZeroToThreeChooseTheirCamera) {
    ptz_camera_select_by_input(2);
    EXPECT_EQ(camera_state_get()->current_channel, 2);
    EXPECT_EQ(camera_channel_get(), 2);
    // Starting from camera 2, numbers just past the range, far past it and negative must all leave
    // 2 selected.
    for (int other : {4, 5, -1, 9}) {
        ptz_camera_select_by_input(other);
        EXPECT_EQ(camera_state_get()->current_channel, 2) << other;
    }
}

TEST_F(CameraSelect, ReadyOnlyWhenEnabledAndFound) {
    ptz_camera_select_by_input(1);
    EXPECT_FALSE(ptz_current_camera_ready());
    camera_state_get()->enable[1] = 1;
    EXPECT_FALSE(ptz_current_camera_ready());  // not found by its check yet
    camera_found_set(1, 1);
    EXPECT_TRUE(ptz_current_camera_ready());
    // Found is still 1 here, so clearing enable alone must end readiness.
    camera_state_get()->enable[1] = 0;
    EXPECT_FALSE(ptz_current_camera_ready());
    camera_found_set(1, 0);
}

}  // namespace
