// The take and safe-signal operations for tools: the output reset, the raw safe-signal frames, the
// effect sent without storing, the apply-then-take requests and the kept manual alpha.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "panelui/mixer/safe_signal.h"
#include "panelui/mixer/take_tools.h"
#include "panelui/mixer/takes.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_files.h"
#include "panelui/tests/support/mixer_link_fixture.h"
#include "panelui/video/video_format.h"
#include "platform/testing/sandbox.h"

using namespace mixer_testing;

namespace {

// Drives the take and safe-signal calls through a fake mixer peer and checks both the four data
// bytes of each frame with command 120 and the state kept on the panel side. This helper pumps the
// peer first so that pending frames are recorded, copies out those of one command in order of
// arrival, then clears the record. Each call therefore returns only what came since the last one,
// and tests also call it just to drop the frames of their own setup.
std::vector<Data4> frames_of(FakeMixerPeer& peer, uint8_t cmd) {
    peer.pump();
    std::vector<Data4> out;
    for (const PeerFrame& f : peer.received(cmd))
        out.push_back(data_of(f));
    peer.clear_received();
    return out;
}

TEST_F(MixerLinkTest, OutputResetRestoresTheOutputCutsAndEndsTheSafeSignal) {
    testing_support::SandboxRoot root;
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    ASSERT_EQ(write_file_whole("view3.sav", "x", 1), 1);
    UserSetting* s = settings_get();
    const OutputTimingSlot default_timing = s->outputs[1];
    s->outputs[1].format_id = 12;
    s->output_adjust[2].values[0] = 9;
    s->output_windows[0].x = 77;
    s->output_windows[3].width = 5;
    // Turned on first, so the off state checked at the end can only come from the reset.
    switchPgmSafeSignal(2, 1);
    frames_of(peer, 120);

    testing::internal::CaptureStdout();
    output_reset();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("resetOutput\r"), std::string::npos);

    char byte;
    EXPECT_EQ(read_file_whole("view3.sav", &byte, 1), 0u) << "view files removed";
    EXPECT_EQ(std::memcmp(&s->outputs[1], &default_timing, sizeof default_timing), 0);
    EXPECT_EQ(s->output_adjust[2].values[0], 0);
    // The reset value of this byte is 1, so the adjust record does not go back to all zeros.
    EXPECT_EQ(s->output_adjust[2].byte_1, 1);
    for (const OutputWindow& w : s->output_windows) {
        EXPECT_EQ(w.x, 0u);
        EXPECT_EQ(w.width, static_cast<uint32_t>(settings_output_width()));
        EXPECT_EQ(w.height, static_cast<uint32_t>(settings_output_height()));
    }
    // A cut, and the safe signal's state off without a 120/36 off.
    EXPECT_EQ(frames_of(peer, 120), (std::vector<Data4>{{0, 0, 1, 0}}));
    EXPECT_FALSE(pgm_safe_signal_on());
    EXPECT_EQ(pgm_safe_signal_type(), -1);
}

TEST_F(MixerLinkTest, RawSafeSignalAndStateRequest) {
    peer.respond_with(120, 37, 1, 2, 3);
    EXPECT_TRUE(safe_signal_raw_send(1, 2, 4));
    // The reply's four bytes are packed with the first one lowest: 37, 1, 2, 3 give 0x03020125.
    EXPECT_EQ(safe_signal_state_request(), 37u | 1u << 8 | 2u << 16 | 3u << 24);
    EXPECT_EQ(frames_of(peer, 120), (std::vector<Data4>{{36, 1, 2, 4}, {37, 0, 0, 0}}));
    EXPECT_FALSE(pgm_safe_signal_on()) << "the raw send keeps no state";
}

TEST_F(MixerLinkTest, SafeSignalTypeTest) {
    EXPECT_FALSE(pgm_safe_signal_is(2));
    switchPgmSafeSignal(2, 1);
    EXPECT_TRUE(pgm_safe_signal_is(2));
    EXPECT_FALSE(pgm_safe_signal_is(1));
    switchPgmSafeSignal(2, 1);  // the same again: off
    EXPECT_FALSE(pgm_safe_signal_is(2));
}

TEST_F(MixerLinkTest, EffectSentWithoutStoringAndApplyThenTake) {
    transition_effect_set(3);
    frames_of(peer, 120);
    // Sends 9 in a 6 frame while the stored effect stays 3; the frame from storing 3 was dropped
    // above.
    EXPECT_TRUE(transition_effect_send(9));
    EXPECT_EQ(transition_effect_get(), 3);
    layer_apply_then_take_request();
    EXPECT_EQ(frames_of(peer, 120), (std::vector<Data4>{{6, 9, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}));
}

TEST_F(MixerLinkTest, ManualAlphaKeptWithoutSending) {
    // The input is scaled down to a byte: 512 gives 127, not the 128 of a plain division by four.
    // Results are held to 0..255, so 5000 ends at 255 and -3 at 0.
    EXPECT_EQ(manual_alpha_store(512), 127);
    EXPECT_EQ(manual_alpha_get(), 127);
    EXPECT_EQ(manual_alpha_store(5000), 255);
    EXPECT_EQ(manual_alpha_store(-3), 0);
    EXPECT_TRUE(frames_of(peer, 120).empty());
}

TEST_F(MixerLinkTest, Byte404SetterAndGetter) {
    EXPECT_EQ(output_byte_404_get(), 50) << "the defaults";
    output_byte_404_set(7);
    EXPECT_EQ(output_byte_404_get(), 7);
    EXPECT_EQ(settings_get()->byte_404, 7);
}

}  // namespace
