// Media helpers: the picture ring, colour conversions, NV12 paste and crop, and the sequence
// parameter set reader on real encoder output and on broken input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mediacore/outputs/media/frame_ring.h"
#include "mediacore/outputs/media/nv12_edit.h"
#include "mediacore/outputs/media/sps_geometry.h"
#include "mediacore/outputs/media/yuv_convert.h"
#include "mediacore/tests/outputs/codec_units.h"
#include "mediacore/tests/support/test_media.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The first NAL unit of a given type in an access unit (header first).
Bytes find_nal(const Bytes& unit, int type, bool h265) {
    for (const auto& n : outputs_test::split_nal_units(unit)) {
        if (n.empty()) continue;
        // H.265 keeps the type in bits 1 to 6 of the first header byte, H.264 in the low five
        // bits: 0x42 gives 33 one way, 0x67 gives 7 the other.
        const int t = h265 ? (n[0] >> 1) & 0x3F : n[0] & 0x1F;
        if (t == type) return n;
    }
    // An empty result means that no unit of this type was found; the caller asserts on it before
    // reading.
    return {};
}
}  // namespace

TEST(FrameRing, FivePutsKeepFourAndGetsFollowTheReleases) {
    FrameRing ring;
    ASSERT_EQ(frame_ring_alloc(&ring, 4, 2, kFrameRingYuv420), 1);
    EXPECT_EQ(ring.slot_size, 12u);
    Bytes picture(12);
    uint8_t* got = nullptr;
    EXPECT_EQ(frame_ring_get(&ring, &got), 0);
    int stored = 0;
    // One buffer is refilled for every put, so reading 0 to 3 back later shows that the ring keeps
    // a copy of each picture. The puts return 1 or 0, and their sum counts the stored ones.
    for (int i = 0; i < 5; ++i) {
        picture[0] = static_cast<uint8_t>(i);
        stored += frame_ring_put(&ring, picture.data(), picture.size());
    }
    EXPECT_EQ(stored, 4);
    // The order is first in, first out. The fifth put was refused and did not replace the oldest
    // picture, or the first value here would be 1.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(frame_ring_get(&ring, &got), 1);
        EXPECT_EQ(got[0], i);
        EXPECT_EQ(frame_ring_release(&ring), 1);
    }
    // Four releases have emptied the ring, so the refusal that follows comes from the size of 13
    // bytes against a slot of 12, not from a lack of free slots.
    EXPECT_EQ(frame_ring_get(&ring, &got), 0);
    // Bigger than a slot: refused.
    EXPECT_EQ(frame_ring_put(&ring, Bytes(13).data(), 13), 0);
    frame_ring_free(&ring);
    EXPECT_EQ(ring.buffers[0], nullptr);
    EXPECT_EQ(frame_ring_put(&ring, picture.data(), 12), 0);
}

// With 4 x 2 = 8 pixels the sizes are 8 * 3 / 2, 8 * 2 and 8 * 3 bytes; a type the ring does not
// know gives 0.
TEST(FrameRing, PictureSizesByType) {
    EXPECT_EQ(frame_ring_picture_size(4, 2, kFrameRingYuv420), 12u);
    EXPECT_EQ(frame_ring_picture_size(4, 2, kFrameRingYuv422), 16u);
    EXPECT_EQ(frame_ring_picture_size(4, 2, kFrameRingRgb24), 24u);
    EXPECT_EQ(frame_ring_picture_size(4, 2, 9), 0u);
}

TEST(YuvConvert, WhiteAndPrimaryPixels) {
    struct Case {
        // The order is that of the bytes in memory, blue first, so {0, 0, 255} is red.
        uint8_t b, g, r;
        uint8_t y, u, v;
    };
    const Case cases[] = {
        {255, 255, 255, 235, 128, 128},
        {0, 0, 0, 16, 128, 128},
        {0, 0, 255, 82, 90, 240},
        {255, 0, 0, 41, 240, 110},
    };
    for (const Case& c : cases) {
        // Four equal pixels make the single chroma pair independent of how the converter samples
        // or averages the block.
        const Bytes bgr = {c.b, c.g, c.r, c.b, c.g, c.r, c.b, c.g, c.r, c.b, c.g, c.r};
        Bytes i420(6), nv12(6), nv21(6);
        bgr24_to_i420(i420.data(), bgr.data(), 2, 2);
        EXPECT_EQ(i420, (Bytes{c.y, c.y, c.y, c.y, c.u, c.v}));
        bgr24_to_nv12(nv12.data(), bgr.data(), 2, 2, 0);
        EXPECT_EQ(nv12, (Bytes{c.y, c.y, c.y, c.y, c.u, c.v}));
        // The last argument swaps the chroma order: 0 writes U then V, 1 writes V then U.
        bgr24_to_nv12(nv21.data(), bgr.data(), 2, 2, 1);
        EXPECT_EQ(nv21, (Bytes{c.y, c.y, c.y, c.y, c.v, c.u}));
    }
}

TEST(YuvConvert, BmpIsTurnedTopDownFullRange) {
    // 2x2, bottom-up rows: bottom row white, top row black.
    Bytes bmp(54 + 12, 0);
    // The first six bytes after the 54-byte header are the bottom row, so white has to come out in
    // the second luma row, out[2] and out[3]. Black and white stay 0 and 255 here, not 16 and 235
    // as in the BGR conversions above.
    for (int i = 0; i < 6; ++i)
        bmp[54 + i] = 255;
    Bytes out(6);
    bmp_to_i420(out.data(), bmp.data(), 2, 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 255);  // the weights sum to 1
    EXPECT_EQ(out[4], 128);
    EXPECT_EQ(out[5], 128);
}

TEST(Nv12Edit, PasteIsCutAtTheEdgesAndRefusedOutside) {
    const int fw = 8, fh = 4;
    Bytes frame(fw * fh * 3 / 2, 0);
    Bytes picture(4 * 2 * 3 / 2);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(nv12_paste(frame.data(), picture.data(), fw, fh, Nv12Rect{fw, 0, 4, 2}), -1);
    EXPECT_EQ(nv12_paste(frame.data(), picture.data(), fw, fh, Nv12Rect{0, fh, 4, 2}), -1);
    EXPECT_EQ(nv12_paste(nullptr, picture.data(), fw, fh, Nv12Rect{0, 0, 4, 2}), -1);
    // An empty rectangle inside the frame counts as success but writes nothing; the comparison
    // after it covers the refused calls too.
    EXPECT_EQ(nv12_paste(frame.data(), picture.data(), fw, fh, Nv12Rect{2, 0, 4, 0}), 1);
    EXPECT_EQ(frame, Bytes(frame.size(), 0));
    // At x = 6 two of the picture's four columns fit into the frame's eight. Its luma rows are 1 2
    // 3 4 and 5 6 7 8, its chroma row 9 10 11 12, so 1 2, 5 6 and 9 10 land and the rest is cut.
    // The 10 falls on the frame's last byte, index 47.
    ASSERT_EQ(nv12_paste(frame.data(), picture.data(), fw, fh, Nv12Rect{6, 2, 4, 2}), 1);
    EXPECT_EQ(frame[2 * fw + 6], 1);
    EXPECT_EQ(frame[2 * fw + 7], 2);
    EXPECT_EQ(frame[3 * fw + 6], 5);
    EXPECT_EQ(frame[3 * fw + 5], 0);
    EXPECT_EQ(frame[fw * fh + fw + 6], 9);  // chroma row 1 (y 2 / 2), column 6
    EXPECT_EQ(frame[fw * fh + fw + 7], 10);
}

TEST(Nv12Edit, FullCropIsExactAndSmallRemaindersAreRefused) {
    const int fw = 6, fh = 4;
    // The 36 bytes get distinct values, 1 to 106, so a byte taken from the wrong place shows.
    Bytes frame(fw * fh * 3 / 2);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 3 + 1);
    Bytes out(frame.size());
    ASSERT_EQ(nv12_crop(frame.data(), fw, fh, out.data(), 0, 0, fw, fh), 1);
    EXPECT_EQ(out, frame);
    // From (3, 1), made even (2, 0): the last row and column come along.
    Bytes part(4 * 4 * 3 / 2);
    // An even start keeps each U with its V. Columns 2 to 5 and rows 0 to 3 are copied, so the
    // last chroma byte, part[23], is the frame's last, frame[35].
    ASSERT_EQ(nv12_crop(frame.data(), fw, fh, part.data(), 3, 1, 4, 4), 1);
    EXPECT_EQ(part[0], frame[2]);
    EXPECT_EQ(part[3 * 4 + 3], frame[3 * fw + 5]);
    EXPECT_EQ(part[16 + 4 + 3], frame[fw * fh + fw + 5]);
    EXPECT_EQ(nv12_crop(frame.data(), fw, fh, part.data(), 6, 0, 4, 4), 0);
    EXPECT_EQ(nv12_crop(frame.data(), fw, fh, part.data(), 0, 4, 4, 4), 0);
    // An odd width leaves one column behind x = 4.
    EXPECT_EQ(nv12_crop(frame.data(), 5, 4, part.data(), 4, 0, 4, 4), 0);
}

TEST(SpsGeometry, RealEncoderParameterSets) {
    struct Case {
        const char* what;
        bool h265;
        int width, height;
        AVRational rate;
        int want_width, want_height, want_rate;
    };
    // H.264 heights are expected in whole macroblocks, without the cropping: 1080 becomes 68 * 16
    // = 1088 and 360 becomes 23 * 16 = 368. For H.265 the window is applied. Rates are cut down,
    // not rounded: 30000 / 1001 = 29.97 gives 29.
    const Case cases[] = {
        {"x264 1080p: whole macroblocks", false, 1920, 1080, {30, 1}, 1920, 1088, 30},
        {"x264 29.97: 1001/60000", false, 640, 360, {30000, 1001}, 640, 368, 29},
        {"x265 1080p: conformance window", true, 1920, 1080, {30, 1}, 1920, 1080, 30},
        {"x265 59.94: 1001/60000", true, 640, 360, {60000, 1001}, 640, 360, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto units = c.h265 ? outputs_test::make_h265_units(c.width, c.height, c.rate, 1)
                                  : outputs_test::make_h264_units_at(c.width, c.height, c.rate, 1);
        ASSERT_FALSE(units.empty());
        // The sequence parameter set is NAL type 33 in H.265 and 7 in H.264.
        const Bytes sps = find_nal(units[0], c.h265 ? 33 : 7, c.h265);
        ASSERT_FALSE(sps.empty());
        int w = 0, h = 0, fps = -1;
        ASSERT_TRUE(
            sps_read_geometry(c.h265 ? kSpsH265 : kSpsH264, sps.data(), sps.size(), &w, &h, &fps));
        // These checks have to come before the loop over the cuts, which hands the same three
        // variables to the reader again.
        EXPECT_EQ(w, c.want_width);
        EXPECT_EQ(h, c.want_height);
        EXPECT_EQ(fps, c.want_rate);
        // Every cut of the unit is refused or read within its bytes.
        for (size_t n = 0; n < sps.size(); ++n)
            sps_read_geometry(c.h265 ? kSpsH265 : kSpsH264, sps.data(), n, &w, &h, &fps);
    }
}

TEST(SpsGeometry, WrongTypesAndBrokenUnitsAreRefused) {
    int w = 0, h = 0, fps = 0;
    // 0x68 carries type 8, a picture parameter set.
    const Bytes pps = {0x68, 0xCE, 0x38, 0x80};
    EXPECT_FALSE(sps_read_geometry(kSpsH264, pps.data(), pps.size(), &w, &h, &fps));
    // Read as an H.265 header, 0x67 gives type 51, not 33.
    const Bytes h264_sps_as_h265 = {0x67, 0x64, 0x00, 0x28};
    EXPECT_FALSE(sps_read_geometry(kSpsH265, h264_sps_as_h265.data(), 4, &w, &h, &fps));
    // An Exp-Golomb code of more than 31 leading zeros.
    const Bytes long_code = {0x67, 0x42, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x01};
    // After the header, profile, constraint and level bytes the first code starts at byte 4, with
    // 39 zero bits before its first one.
    EXPECT_FALSE(sps_read_geometry(kSpsH264, long_code.data(), long_code.size(), &w, &h, &fps));
    EXPECT_FALSE(sps_read_geometry(kSpsH264, nullptr, 4, &w, &h, &fps));
    EXPECT_FALSE(sps_read_geometry(7, pps.data(), 4, &w, &h, &fps));
}
