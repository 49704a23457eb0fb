// The mixer link's start-up and main-loop steps. Without a mixer peer: the segments are attached
// under the device root, only the first request waits (the link-down wait), the start-up state is
// left for later and the loop steps never wait, even once the outgoing ring is full. With a peer
// that answers late: the state is fetched once it answers.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "common/virtual_clock.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/mixer_startup.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/tests/support/mixer_link_fixture.h"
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

    // The mixer did not answer: the empty flags, layer states and overlay queries are not each
    // waited out, they wait for the mixer.
    t0 = VirtualClock::now();
    mixer_startup_late_queries();
    EXPECT_EQ(VirtualClock::now(), t0);
    EXPECT_TRUE(mixer_startup_state_pending());
    EXPECT_FALSE(soft_timer_armed(CheckLayerSettingChange));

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

namespace mixer_testing {
namespace {

// The start-up requests for the mixer's state, in the order they go out.
bool asked_for_startup_state(FakeMixerPeer& peer) {
    return peer.received(104, 27).size() == 16 && peer.received(241, 0).size() == 2 &&
           peer.received(241, 6).size() == 2 && peer.received(146).size() == 4 &&
           peer.received(147).size() == 2 && peer.received(241, 180).size() == 1 &&
           peer.received(116, 1).size() == 1 && peer.received(241, 68).size() == 1;
}

// One main-loop pass as far as the mixer is concerned, `ms` after the last; the peer answers
// between passes.
void loop_pass(FakeMixerPeer& peer, uint32_t ms) {
    VirtualClock::advance(ms);
    mixer_loop_status_step();
    peer.pump();
    mixer_loop_poll_step();
}

}  // namespace

TEST_F(MixerLinkTest, StartUpStateWaitsForAMixerThatAnswersLate) {
    const uint8_t chroma[17] = {1,  10, 20, 30, 0x80, 0x07, 0x38, 0x04, 40,
                                50, 60, 5,  0,  7,    0,    9,    0};
    std::memcpy(peer.model().chroma, chroma, sizeof chroma);
    peer.set_silent(true);
    uint64_t t0 = VirtualClock::now();
    ASSERT_TRUE(mixer_startup_attach());
    mixer_startup_late_queries();
    EXPECT_LE(VirtualClock::now() - t0, 210u) << "only the board-version request waits";
    EXPECT_TRUE(mixer_startup_state_pending());
    EXPECT_TRUE(peer.received(146).empty());

    // Silent: every pass returns at once; the mixer is asked again in the background.
    peer.clear_received();
    for (int pass = 0; pass < 40; ++pass) {
        const uint64_t before = VirtualClock::now() + 100;
        loop_pass(peer, 100);
        ASSERT_EQ(VirtualClock::now(), before) << "pass " << pass;
    }
    EXPECT_GE(peer.received(16, 137).size(), 4u);
    EXPECT_TRUE(mixer_startup_state_pending());
    EXPECT_EQ(settings_get()->chroma_key.on, 0);

    // It answers: within a few passes the state is fetched, and it is the mixer's.
    peer.set_silent(false);
    const uint64_t deadline = VirtualClock::now() + 10000;
    while (mixer_startup_state_pending() && VirtualClock::now() < deadline)
        loop_pass(peer, 100);
    EXPECT_FALSE(mixer_startup_state_pending());
    EXPECT_TRUE(asked_for_startup_state(peer));
    EXPECT_EQ(settings_get()->chroma_key.on, 1);
    EXPECT_EQ(settings_get()->chroma_key.picker_x, 1920);
    EXPECT_TRUE(soft_timer_armed(CheckLayerSettingChange));

    // Fetched once: later passes ask for it no more.
    peer.clear_received();
    for (int pass = 0; pass < 40; ++pass)
        loop_pass(peer, 100);
    EXPECT_TRUE(peer.received(146).empty());
    EXPECT_TRUE(peer.received(16, 137).empty());
}

// A mixer that answers: the fetch starts at once but takes one request per main-loop pass, so
// the loop turns between them; a mixer that stops answering in the middle is waited for, and the
// fetch starts over once it answers again.
TEST_F(MixerLinkTest, StartUpStateIsFetchedOneRequestAPass) {
    ASSERT_TRUE(mixer_startup_attach());
    EXPECT_TRUE(mixer_link_up());
    peer.clear_received();
    uint64_t t0 = VirtualClock::now();
    mixer_startup_late_queries();
    EXPECT_EQ(VirtualClock::now(), t0);
    EXPECT_TRUE(peer.received().empty());
    EXPECT_TRUE(mixer_startup_state_pending());

    // Five passes: one empty-view flag each (the status query goes out beside the first).
    for (int pass = 0; pass < 5; ++pass)
        loop_pass(peer, 1);
    EXPECT_EQ(peer.received(104, 27).size(), 5u);
    EXPECT_TRUE(peer.received(146).empty());

    // Silent in the middle: the next request times out, and nothing more is asked but probes.
    peer.set_silent(true);
    loop_pass(peer, 1);
    EXPECT_FALSE(mixer_link_up());
    peer.clear_received();
    for (int pass = 0; pass < 20; ++pass) {
        const uint64_t before = VirtualClock::now() + 100;
        loop_pass(peer, 100);
        ASSERT_EQ(VirtualClock::now(), before) << "pass " << pass;
    }
    EXPECT_TRUE(peer.received(104, 27).empty());
    EXPECT_FALSE(peer.received(16, 137).empty());
    EXPECT_FALSE(soft_timer_armed(CheckLayerSettingChange));

    peer.set_silent(false);
    peer.clear_received();
    const uint64_t deadline = VirtualClock::now() + 10000;
    while (mixer_startup_state_pending() && VirtualClock::now() < deadline)
        loop_pass(peer, 1);
    EXPECT_FALSE(mixer_startup_state_pending());
    EXPECT_TRUE(asked_for_startup_state(peer)) << "the whole fetch, from its first request";
    EXPECT_TRUE(soft_timer_armed(CheckLayerSettingChange));
}

}  // namespace mixer_testing
