// The logic peer's audio side on a sandbox /dev/mem: playback drained into WAV files at real
// time, capture filled once started.
#include "platform/logic_peer/audio_peer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/host_paths.h"
#include "platform/logic_audio_fifo.h"
#include "platform/phys_mem.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

TEST(AudioPeerTest, PlaybackIsDrainedIntoWavAndCaptureFillsOnceStarted) {
    testing_support::SandboxRoot root;
    root.write("/tmp/.keep", "");
    logic_peer::AudioPeer peer;
    std::string reason;
    ASSERT_TRUE(peer.start({}, &reason)) << reason;
    host::PhysWindow window;
    ASSERT_TRUE(window.map(host::kAudioFifoPhys, host::kAudioFifoSize));
    logic_audio::LogicAudioRings rings(window.data());

    // 600 words through playback 1 (its ring holds 896): bytes 0-3 from bits 63-32.
    for (uint32_t i = 0; i < 600; ++i)
        ASSERT_TRUE(
            rings.push(logic_audio::playback_ring(1), static_cast<uint64_t>(i) << 32 | (i + 1)));
    ASSERT_TRUE(wait_until([&] { return peer.played_words(1) == 600; }));
    // Nothing is captured before the engine starts the channel.
    EXPECT_EQ(rings.level(logic_audio::capture_ring(0)), 0u);
    rings.set_started(logic_audio::capture_ring(0), true);
    ASSERT_TRUE(wait_until([&] { return rings.level(logic_audio::capture_ring(0)) >= 48; }));
    uint64_t word = 0;
    ASSERT_TRUE(rings.pop(logic_audio::capture_ring(0), &word));
    EXPECT_EQ(word >> 32, 0u);  // the tone starts at 0 on both sides
    EXPECT_EQ(rings.level(logic_audio::capture_ring(1)), 0u);
    peer.stop();

    const std::string wav = root.read("/tmp/logic-playback-1.wav");
    ASSERT_EQ(wav.size(), 44u + 600 * 8);
    EXPECT_EQ(le32(wav, 40), 600u * 8);
    EXPECT_EQ(le32(wav, 4), 36u + 600 * 8);
    EXPECT_EQ(le32(wav, 44 + 8 * 5), 5u);
    EXPECT_EQ(le32(wav, 44 + 8 * 5 + 4), 6u);
    EXPECT_EQ(root.read("/tmp/logic-playback-0.wav").size(), 44u);
}

// The engine may start its capture before the peer is up: the peer keeps that start and fills.
TEST(AudioPeerTest, ACaptureStartedBeforeThePeerIsFilled) {
    testing_support::SandboxRoot root;
    root.write("/tmp/.keep", "");
    host::PhysWindow window;
    ASSERT_TRUE(window.map(host::kAudioFifoPhys, host::kAudioFifoSize));
    logic_audio::LogicAudioRings rings(window.data());
    rings.set_started(logic_audio::capture_ring(0), true);
    logic_peer::AudioPeer peer;
    std::string reason;
    ASSERT_TRUE(peer.start({}, &reason)) << reason;
    ASSERT_TRUE(wait_until([&] { return rings.level(logic_audio::capture_ring(0)) >= 48; }));
    EXPECT_EQ(rings.level(logic_audio::capture_ring(1)), 0u);
    peer.stop();
}

TEST(AudioPeerTest, ABadCaptureFileIsRefused) {
    testing_support::SandboxRoot root;
    root.write("/tmp/.keep", "");
    const std::string bad = root.write("/bad.wav", "not a wav");
    logic_peer::AudioPeer peer;
    std::string reason;
    EXPECT_FALSE(peer.start({{1, bad}}, &reason));
    EXPECT_NE(reason.find("not a 16-bit"), std::string::npos);
}

}  // namespace
