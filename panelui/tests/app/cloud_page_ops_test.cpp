// The cloud's PTZ actions and picture sizes as installed at start-up: a PTZ key's start and stop
// reach the PTZ page's press and matching release, and the layer report's sizes are those of the
// logo and background in use.
#include "panelui/app/cloud_page_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/overlay.h"
#include "panelui/network/camera_channels.h"
#include "panelui/remote/zel_commands.h"
#include "panelui/remote/zel_ops.h"
#include "panelui/settings/settings_defaults.h"

namespace {

TEST(CloudPageOps, PtzKeysReachThePagesPressAndItsRelease) {
    cloud_page_ops_install();
    struct Case {
        int key;
        std::vector<std::string> calls;  // start (status 1), then stop (status 0)
    } cases[] = {
        {6, {"page_ptz_up_event", "page_ptz_up_pressup_event"}},
        {9, {"page_ptz_right_event", "page_ptz_right_pressup_event"}},
        {1, {"page_ptz_zoom_tele_event", "page_ptz_zoom_tele_pressup_event"}},
        {4, {"page_ptz_focus_far_event", "page_ptz_focus_far_pressup_event"}},
    };
    for (const Case& c : cases) {
        page_calls_clear();
        zel_ptz_action(0, c.key, 1);
        zel_ptz_action(0, c.key, 0);
        EXPECT_EQ(page_calls(), c.calls) << "key " << c.key;
    }
}

// A PTZ command acts on the camera it names without taking the PTZ page over: the page's camera
// and the active channel are what they were, whichever camera was named.
TEST(CloudPageOps, PtzActionsLeaveThePagesCameraAsItWas) {
    cloud_page_ops_install();
    const uint8_t current = camera_state_get()->current_channel;
    const int active = camera_channel_get();
    for (int named : {0, 2, 3, 5, 8}) {
        camera_state_get()->current_channel = 3;
        camera_channel_set(1);
        zel_ptz_action(named, 6, 1);
        zel_ptz_action(named, 6, 0);
        EXPECT_EQ(camera_state_get()->current_channel, 3) << named;
        EXPECT_EQ(camera_channel_get(), 1) << named;
    }
    camera_state_get()->current_channel = current;
    camera_channel_set(active);
}

TEST(CloudPageOps, PictureSizesAreThoseInUse) {
    cloud_page_ops_install();
    settings_defaults();  // an output size for the logo's bound
    logo_width_set(320);
    logo_height_set(180);
    bg_width_set(1280);
    bg_height_set(720);
    struct Case {
        int background;
        int width, height;
    } cases[] = {{0, 320, 180}, {1, 1280, 720}};
    for (const Case& c : cases) {
        int w = -1, h = -1;
        zel_ops().picture_size_get(c.background, 0, &w, &h);
        EXPECT_EQ(w, c.width) << c.background;
        EXPECT_EQ(h, c.height) << c.background;
    }
}

}  // namespace
