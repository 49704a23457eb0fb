// The mixer link's start-up and main-loop steps without a mixer peer: the segments are attached
// under the device root, every request gives up after the link-down wait and the loop steps never
// wait, even once the outgoing ring is full.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "common/virtual_clock.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/mixer_startup.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "platform/testing/sandbox.h"

namespace {

// Removes the segments that the control program created under the sandbox's key folder.
void remove_segments(const std::string& folder) {
    for (int id : {kMixerKeyIdIncoming, kMixerKeyIdOutgoing}) {
        const key_t key = ftok(folder.c_str(), id);
        if (key == -1) continue;
        const int shm = shmget(key, 0, 0);
        if (shm != -1) shmctl(shm, IPC_RMID, nullptr);
    }
}

}  // namespace

TEST(MixerStartup, RunsWithoutAPeer) {
    testing_support::SandboxRoot root;
    settings_records_clear();
    settings_defaults();
    soft_timer_table().clear();
    mixer_link_key_path_set("");
    const std::string folder = mixer_link_key_path();
    EXPECT_EQ(folder, root.path() + "/tmp");
    // A folder nobody else uses, so its keys cannot be in use yet.
    remove_segments(folder);

    VirtualClock clock;
    uint64_t t0 = VirtualClock::now();
    ASSERT_TRUE(mixer_startup_attach());
    EXPECT_TRUE(mixer_link_attached());
    EXPECT_LE(VirtualClock::now() - t0, 210u);  // one board-version request, link down
    EXPECT_FALSE(mixer_link_up());

    // 16 empty flags, 4 layer states, 7 overlay queries, 5 ms between the flags.
    t0 = VirtualClock::now();
    mixer_startup_late_queries();
    EXPECT_LE(VirtualClock::now() - t0, 27u * 210u + 16u * 5u);
    EXPECT_TRUE(soft_timer_armed(CheckLayerSettingChange));

    // Main-loop passes, 3 s apart: a status query each time, none of them waits, also once the
    // ring nobody reads is full.
    for (int pass = 0; pass < 400; ++pass) {
        VirtualClock::advance(kMixerStatusPeriodMs);
        const uint64_t before = VirtualClock::now();
        mixer_loop_status_step();
        mixer_loop_poll_step();
        ASSERT_EQ(VirtualClock::now(), before) << "pass " << pass;
    }

    mixer_link_detach();
    remove_segments(folder);
}

// A segment that cannot be attached stops the start-up step: it says so instead of ending the
// program, and asks the board nothing.
TEST(MixerStartup, NoSegmentIsReported) {
    testing_support::SandboxRoot root;
    mixer_link_detach();
    // A file where the key folder should be: ftok has nothing to name.
    const std::string blocked = root.write("blocked", "a file") + "/tmp";
    mixer_link_key_path_set(blocked);
    VirtualClock clock;
    const uint64_t t0 = VirtualClock::now();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mixer_startup_attach());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ftok error"), std::string::npos);
    EXPECT_FALSE(mixer_link_attached());
    EXPECT_EQ(VirtualClock::now(), t0) << "no board-version request";
    mixer_link_key_path_set("");
}
