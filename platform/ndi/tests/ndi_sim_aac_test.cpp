// The decoded-sound ring that frame synchronisers read NDI|HX audio from: where a reader starts,
// that it follows the writer, and that a reader left far behind skips to the newest sound.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ndi/ndi_sim_aac.h"

using ndi_sim::detail::PcmRing;

namespace {

// Planar stereo: left counts up from `first`, right is its negative.
std::vector<float> ramp(int first, int samples) {
    std::vector<float> planar(2 * static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        planar[i] = static_cast<float>(first + i);
        planar[samples + i] = -static_cast<float>(first + i);
    }
    return planar;
}

TEST(PcmRing, ReaderStartsAtTheNewestAndFollows) {
    PcmRing ring;
    uint64_t cursor = 0;
    std::vector<float> out(2 * 4, 99.0f);
    EXPECT_EQ(ring.read(&cursor, out.data(), 2, 4), 0) << "nothing decoded yet";

    ring.append(ramp(0, 1024).data(), 2, 1024, 48000);
    EXPECT_EQ(ring.read(&cursor, out.data(), 2, 4), 4);
    EXPECT_EQ(out, (std::vector<float>{1020, 1021, 1022, 1023, -1020, -1021, -1022, -1023}));
    EXPECT_EQ(ring.read(&cursor, out.data(), 2, 4), 0) << "all read";

    ring.append(ramp(1024, 2).data(), 2, 2, 48000);
    out.assign(8, 0.0f);
    EXPECT_EQ(ring.read(&cursor, out.data(), 2, 4), 2);  // the rest stays silent
    EXPECT_EQ(out, (std::vector<float>{1024, 1025, 0, 0, -1024, -1025, 0, 0}));
    EXPECT_EQ(ring.rate(), 48000);
    EXPECT_EQ(ring.channels(), 2);
}

TEST(PcmRing, ReaderFarBehindSkipsToTheNewest) {
    PcmRing ring;
    uint64_t cursor = 0;
    std::vector<float> out(2);
    ring.append(ramp(0, 10).data(), 2, 10, 48000);
    ASSERT_EQ(ring.read(&cursor, out.data(), 2, 1), 1);
    for (int i = 0; i < 20; ++i)  // a second of sound the reader missed
        ring.append(ramp(10 + 2400 * i, 2400).data(), 2, 2400, 48000);
    ASSERT_EQ(ring.read(&cursor, out.data(), 2, 1), 1);
    EXPECT_EQ(out[0], 10 + 2400 * 20 - 1);
}

TEST(PcmRing, NewFormatStartsAfresh) {
    PcmRing ring;
    uint64_t cursor = 0;
    std::vector<float> out(1);
    ring.append(ramp(0, 100).data(), 2, 100, 48000);
    ring.append(std::vector<float>(50, 0.5f).data(), 1, 50, 44100);
    EXPECT_EQ(ring.channels(), 1);
    EXPECT_EQ(ring.rate(), 44100);
    ASSERT_EQ(ring.read(&cursor, out.data(), 1, 1), 1);
    EXPECT_EQ(out[0], 0.5f);
}

}  // namespace
