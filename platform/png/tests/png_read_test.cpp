// The PNG reader on pictures as users bring them: each layout libpng writes, pictures cut short or
// with a broken checksum, a header announcing a huge picture, and bytes that are no PNG at all.
#include "platform/png/png_read.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/sandbox.h"

using testing_support::TempDir;

namespace {

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string rgba_png(const TempDir& dir, int width, int height) {
    const std::string path = dir.path() + "/rgba.png";
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height, 0x80102030);
    argb[0] = 0xFF0000FF;  // the first pixel blue
    EXPECT_TRUE(lvgl_testkit::write_png(path, argb.data(), width, height, width));
    return bytes_of(path);
}

std::string layout_png(const TempDir& dir, int width, int height, lvgl_testkit::PngLayout layout) {
    const std::string path = dir.path() + "/layout.png";
    EXPECT_TRUE(lvgl_testkit::write_png_layout(path, width, height, layout));
    return bytes_of(path);
}

PngResult read(const std::string& bytes, PngRead depth, PngPicture* p, uint32_t max = 4096) {
    return png_read(bytes.data(), bytes.size(), max, max, depth, p);
}

TEST(PngRead, EveryLayoutIsReadWholeAsFourBytesAPixel) {
    TempDir dir;
    const struct {
        const char* what;
        lvgl_testkit::PngLayout layout;
    } cases[] = {
        {"1-bit grey", lvgl_testkit::PngLayout::Grey1},
        {"palette", lvgl_testkit::PngLayout::Palette8},
        {"16-bit RGB", lvgl_testkit::PngLayout::Rgb16},
        {"interlaced RGBA", lvgl_testkit::PngLayout::InterlacedRgba},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = layout_png(dir, 37, 21, c.layout);
        for (PngRead depth : {PngRead::Header, PngRead::Check, PngRead::Pixels}) {
            PngPicture p;
            ASSERT_EQ(read(bytes, depth, &p), PngResult::Ok) << p.detail;
            EXPECT_EQ(p.width, 37u);
            EXPECT_EQ(p.height, 21u);
            EXPECT_EQ(p.bgra.size(), depth == PngRead::Pixels ? 37u * 21u * 4u : 0u);
        }
    }
}

TEST(PngRead, PixelsAreBlueGreenRedAlpha) {
    TempDir dir;
    PngPicture p;
    ASSERT_EQ(read(rgba_png(dir, 4, 3), PngRead::Pixels, &p), PngResult::Ok);
    ASSERT_EQ(p.bgra.size(), 4u * 3u * 4u);
    EXPECT_EQ(p.bgra[0], 0xFF);  // blue
    EXPECT_EQ(p.bgra[1], 0x00);
    EXPECT_EQ(p.bgra[2], 0x00);
    EXPECT_EQ(p.bgra[3], 0xFF);  // opaque
    EXPECT_EQ(p.bgra[4], 0x30);
    EXPECT_EQ(p.bgra[7], 0x80);  // its own alpha
}

// A damaged picture keeps its header: the size is known, the rows are not.
TEST(PngRead, DamagedPicturesAreFoundByReadingTheRows) {
    TempDir dir;
    const std::string whole = rgba_png(dir, 320, 180);
    std::string bad_sum = whole;
    // The last byte of the first IDAT's checksum: the four bytes before IEND's 12 are the last
    // chunk's checksum (one IDAT for so small a picture).
    bad_sum[bad_sum.size() - 13] ^= 0x55;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut inside the rows", whole.substr(0, whole.size() / 2)},
        {"cut before the end chunk", whole.substr(0, whole.size() - 12)},
        {"a bad checksum on the rows", bad_sum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PngPicture p;
        EXPECT_EQ(read(c.bytes, PngRead::Header, &p), PngResult::Ok);
        EXPECT_EQ(p.width, 320u);
        for (PngRead depth : {PngRead::Check, PngRead::Pixels}) {
            EXPECT_EQ(read(c.bytes, depth, &p), PngResult::Damaged);
            EXPECT_FALSE(p.detail.empty());
            EXPECT_TRUE(p.bgra.empty());
        }
    }
}

TEST(PngRead, NoPngAndBrokenHeaders) {
    TempDir dir;
    const std::string whole = rgba_png(dir, 8, 8);
    const struct {
        const char* what;
        std::string bytes;
        PngResult result;
    } cases[] = {
        {"empty", "", PngResult::NotPng},
        {"text", "root:x:0:0:root:/root:/bin/bash\n", PngResult::NotPng},
        {"the signature alone", whole.substr(0, 8), PngResult::Damaged},
        {"cut inside the header", whole.substr(0, 20), PngResult::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PngPicture p;
        EXPECT_EQ(read(c.bytes, PngRead::Check, &p), c.result);
        EXPECT_EQ(png_read(c.bytes.data(), c.bytes.size(), 64, 64, PngRead::Header, &p), c.result);
    }
    PngPicture p;
    EXPECT_EQ(png_read(nullptr, 0, 64, 64, PngRead::Header, &p), PngResult::NotPng);
}

// A picture beyond the limit is refused from its header: its rows are never decoded, so an
// 8000 x 8000 picture costs nothing, and its size is given for the message.
TEST(PngRead, LargerThanTheLimitIsRefusedFromTheHeader) {
    TempDir dir;
    const std::string huge = layout_png(dir, 8000, 8000, lvgl_testkit::PngLayout::Grey1);
    for (PngRead depth : {PngRead::Header, PngRead::Check, PngRead::Pixels}) {
        PngPicture p;
        EXPECT_EQ(png_read(huge.data(), huge.size(), 1920, 1080, depth, &p), PngResult::TooLarge);
        EXPECT_EQ(p.width, 8000u);
        EXPECT_EQ(p.height, 8000u);
        EXPECT_TRUE(p.bgra.empty());
    }
    const std::string wide = rgba_png(dir, 1921, 2);
    PngPicture p;
    EXPECT_EQ(png_read(wide.data(), wide.size(), 1920, 1080, PngRead::Check, &p),
              PngResult::TooLarge);
    const std::string edge = rgba_png(dir, 1920, 1080);
    EXPECT_EQ(png_read(edge.data(), edge.size(), 1920, 1080, PngRead::Check, &p), PngResult::Ok);
}

}  // namespace
