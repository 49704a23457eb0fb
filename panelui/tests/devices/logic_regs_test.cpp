/*
 * Checks how register commands and pixels reach the picture logic, from the mapping of the two
 * physical windows up to whole pictures sent line by line. The fixture maps the windows onto a
 * sandbox file standing in for /dev/mem, and the tests read that file back at physical addresses.
 * Since each command overwrites the same word there, the file shows only the last one; sequences
 * are checked through a port that records every stored word instead. The windows are global, so
 * the fixture resets them after each of its tests.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "panelui/devices/logic_regs.h"
#include "panelui/mixer/logic_picture.h"
#include "platform/host_paths.h"
#include "platform/phys_mem.h"
#include "platform/testing/sandbox.h"

namespace {

// Every register command, in order.
struct RecordingPort : RegisterPort {
    // Only store() is replaced, so block_write() and the picture functions run their real code and
    // end up here. A full picture records 1080 * 1921 words.
    std::vector<uint64_t> words;
    void store(uint64_t word) override { words.push_back(word); }
};

// Reads a little-endian word of the sandbox's /dev/mem file, as the logic would see it.
uint64_t phys_read64(uint64_t phys) {
    int fd = open(host::device_path("/dev/mem").c_str(), O_RDONLY);
    uint64_t word = 0;
    // The physical address is used directly as the file offset. A short or failed read fails the
    // test but still returns, with word normally left at 0.
    EXPECT_EQ(pread(fd, &word, sizeof word, static_cast<off_t>(phys)), 8);
    close(fd);
    return word;
}

uint32_t phys_read32(uint64_t phys) {
    // Eight bytes are read and the low four kept, so eight bytes must be readable at the address
    // even for a single pixel.
    return static_cast<uint32_t>(phys_read64(phys) & 0xFFFFFFFFu);
}

class LogicWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The sandbox member is constructed before SetUp runs, so the mapping finds its /dev/mem.
        // The output is captured here because the address is printed during initialisation.
        testing::internal::CaptureStdout();
        logic_windows_init();
        init_output_ = testing::internal::GetCapturedStdout();
    }
    // This runs before root_ is destroyed, so the windows are given up while the sandbox still
    // exists.
    void TearDown() override { logic_windows_reset(); }

    testing_support::SandboxRoot root_;
    std::string init_output_;
};

TEST_F(LogicWindowsTest, StartUpMapsBothWindows) {
    ASSERT_NE(overlay_base(), nullptr);
    char line[64];
    // The pointer is cut to its low 32 bits, as in the printed line; on a 64-bit host it is not
    // the full address.
    std::snprintf(line, sizeof line, "init_dp_reg = 0x%x\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(overlay_base())));
    EXPECT_EQ(init_output_, line) << "the overlay's address, 32 bits in hexadecimal";
    ASSERT_NE(logic_register_window(), nullptr);
    EXPECT_EQ(logic_register_window()->phys, host::kRegisterPortPhys);
    EXPECT_EQ(logic_register_window()->length, kRegisterWindowSize);
    ASSERT_NE(logic_overlay_window(), nullptr);
    EXPECT_EQ(logic_overlay_window()->phys, host::kOverlayPhys);
    EXPECT_EQ(logic_overlay_window()->length, host::kOverlaySize);
    EXPECT_NE(overlay_base(), nullptr);
}

TEST_F(LogicWindowsTest, RegisterCommandIsOneStoreAtTheFirstWord) {
    const struct {
        uint32_t reg, value;
        uint64_t word;
    } cases[] = {
        {0x12, 0x34, 0x0000001200000034ull},
        {0xF0000005, 0x07800001, 0xF000000507800001ull},
        {0xFFFFFFFF, 0, 0xFFFFFFFF00000000ull},
        {0, 0xFFFFFFFF, 0x00000000FFFFFFFFull},
    };
    for (const auto& c : cases) {
        // The register goes into the upper half of the word and the value into the lower half,
        // stored in one piece: 0x12 and 0x34 become 0x0000001200000034.
        logic_reg_write(c.reg, c.value);
        EXPECT_EQ(phys_read64(host::kRegisterPortPhys), c.word) << std::hex << c.reg;
        EXPECT_EQ(phys_read64(host::kRegisterPortPhys + 8), 0u) << "only the first word";
    }
    const uint32_t values[] = {7, 8, 9};
    // The header and the three values go to the same address one after another, so only the
    // command for the last value, 9, can be read back.
    logic_block_write(3, values, 3);
    EXPECT_EQ(phys_read64(host::kRegisterPortPhys), 0xF000000600000009ull) << "last value stays";
}

TEST_F(LogicWindowsTest, OverlayFillCoversThePicture) {
    testing::internal::CaptureStdout();
    overlay_fill(0x11223344);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("display_color_dp used time = "),
              std::string::npos);
    // The picture ends well inside the window: the last pixel is at offset 2073599 * 4 = 8294396,
    // and 8 MiB are 8388608 bytes.
    const uint64_t last = host::kOverlayPhys + (1920 * 1080 - 1) * 4;
    EXPECT_EQ(phys_read32(host::kOverlayPhys), 0x11223344u);
    EXPECT_EQ(phys_read32(last), 0x11223344u);
    EXPECT_EQ(phys_read32(last + 4), 0u) << "the rest of the 8 MiB is not touched";
    EXPECT_EQ(overlay_base()[1920 * 5 + 7], 0x11223344u);
}

TEST(BlockWrite, HeaderThenOneCommandPerValue) {
    const struct {
        int line, count;
        uint64_t header;
    } cases[] = {
        {0, 1920, 0xF000000507800001ull},        {1079, 1920, 0xF000000507800438ull},
        {5, 1, 0xF000000500010006ull},           {0, 0, 0xF000000500000001ull},
        {0xFFFE, 0xFFFF, 0xF0000005FFFFFFFFull},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> values(static_cast<size_t>(c.count));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = 0xA0000000u + static_cast<uint32_t>(i);
        RecordingPort port;
        ASSERT_TRUE(port.block_write(c.line, values.data(), c.count));
        ASSERT_EQ(port.words.size(), values.size() + 1);
        EXPECT_EQ(port.words[0], c.header) << c.line << " " << c.count;
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(port.words[i + 1], 0xF000000600000000ull | values[i]) << i;
    }
}

TEST(BlockWrite, RefusesWhatTheHeaderCannotCarry) {
    std::vector<uint32_t> values(0x10000, 1);
    const struct { int line, count; } cases[] = {{0, 0x10000}, {0, -1}, {-1, 1}, {0xFFFF, 1}};
    for (const auto& c : cases) {
        RecordingPort port;
        EXPECT_FALSE(port.block_write(c.line, values.data(), c.count)) << c.line << " " << c.count;
        // The refusal must come before the first store, otherwise the port would hold a header
        // without its values.
        EXPECT_TRUE(port.words.empty());
    }
}

TEST(LogicWindowsAbsent, StartUpReportsAndGoesOn) {
    testing_support::SandboxRoot root;
    root.write("dev", "not a folder");  // /dev/mem cannot be opened
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    logic_windows_init();
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("open /dev/mem: "), std::string::npos) << err;
    EXPECT_NE(err.find("\nopen: "), std::string::npos) << err;
    EXPECT_NE(out.find("init_dp_reg faild"), std::string::npos) << out;
    EXPECT_EQ(logic_register_window(), nullptr);
    EXPECT_EQ(overlay_base(), nullptr);
    // Writers without windows do nothing.
    logic_reg_write(1, 2);
    const uint32_t value = 3;
    logic_block_write(0, &value, 1);
    overlay_fill(5);
}

TEST(Picture, SentLineByLine) {
    RecordingPort port;
    picture_test_show(port);
    // One header and 1920 pixels.
    const size_t per_line = 1921;
    ASSERT_EQ(port.words.size(), 1080 * per_line);
    for (int line = 0; line < 1080; ++line)
        ASSERT_EQ(port.words[line * per_line],
                  register_command(kRegBlockHeader, (1920u << 16) + line + 1))
            << line;
    auto pixel = [&](int x, int y) {
        // The 1 skips the line's header word, and the mask drops the register number to leave the
        // pixel.
        return static_cast<uint32_t>(port.words[y * per_line + 1 + x] & 0xFFFFFFFFu);
    };
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFFFu) << "test image at the top left";
    // The test image covers 240 by 135 pixels: (239, 134) is its last pixel, while (240, 0) and
    // (0, 135) already show the background.
    EXPECT_EQ(pixel(239, 134), 0xFF000000u);
    EXPECT_EQ(pixel(240, 0), 0x00FF00FFu);
    EXPECT_EQ(pixel(0, 135), 0x00FF00FFu);
    EXPECT_EQ(pixel(1919, 1079), 0x00FF00FFu);

    RecordingPort colour;
    picture_send_colour(0x12345678, colour);
    ASSERT_EQ(colour.words.size(), 1080 * per_line);
    EXPECT_EQ(colour.words[1079 * per_line], 0xF000000507800438ull);
    EXPECT_EQ(colour.words[1079 * per_line + 1920], 0xF000000612345678ull);
}

TEST(Picture, RectangleIsClippedToThePicture) {
    // The picture buffer is shared, so it is cleared first; the zero checks below depend on it.
    picture_fill(0);
    std::vector<uint32_t> block(40 * 20, 0xABCDEF01u);
    // Of the 40 by 20 block only 20 columns and 10 rows fit here, up to pixel (1919, 1079).
    picture_copy_rect(block.data(), 1900, 1070, 40, 20);
    // Thirty columns and ten rows fall off the top left, leaving x and y from 0 to 9. Pixel (9, 9)
    // is therefore set, while (9, 10) and (10, 9) stay 0.
    picture_copy_rect(block.data(), -30, -10, 40, 20);
    const uint32_t* p = picture_buffer();
    EXPECT_EQ(p[1070 * 1920 + 1900], 0xABCDEF01u);
    EXPECT_EQ(p[1079 * 1920 + 1919], 0xABCDEF01u);
    EXPECT_EQ(p[1069 * 1920 + 1919], 0u);
    EXPECT_EQ(p[9 * 1920 + 9], 0xABCDEF01u);
    EXPECT_EQ(p[10 * 1920 + 9], 0u);
    EXPECT_EQ(p[9 * 1920 + 10], 0u);
}

}  // namespace
