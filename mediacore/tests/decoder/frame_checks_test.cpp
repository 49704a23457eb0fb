// SEI dump text, plane CRCs, the output-type filter and the decode device's choice and its
// unavailable-resources messages.
#include "mediacore/decoder/frame_checks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "mediacore/decoder/decode_device.h"
#include "platform/testing/sandbox.h"

namespace {

// The last argument is the picture number: -1 leaves the "Num Frame" line out. The bytes come
// eight to a row in two-digit lower-case hex.
TEST(DumpSei, ThreeAndNineBytes) {
    std::ostringstream three;
    const uint8_t a[] = {0x01, 0x02, 0x0A};
    DumpSei(true, 5, a, 3, three, -1);
    EXPECT_EQ(three.str(),
              "is_prefix: true\nsei_payload_type: 5\nsei_payload_size: 3\nraw:\n01 02 0a\n\n");
    std::ostringstream nine;
    const uint8_t b[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
    // The ninth byte goes on a row of its own, and no space follows the last byte of a row.
    DumpSei(false, 4, b, 9, nine, 7);
    EXPECT_EQ(nine.str(),
              "Num Frame: 7\nis_prefix: false\nsei_payload_type: 4\nsei_payload_size: 9\nraw:\n"
              "01 02 03 04 05 06 07 08\nff\n\n");
    std::ostringstream empty;
    // With a size of 0 the null pointer is not read, and the empty row still gets its line break
    // before the blank line that ends the record.
    DumpSei(true, 1, nullptr, 0, empty, -1);
    EXPECT_EQ(empty.str(), "is_prefix: true\nsei_payload_type: 1\nsei_payload_size: 0\nraw:\n\n\n");
}

TEST(PlaneCrc, EightAndSixteenBitSamples) {
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(plane_crc(text, 9, 1, 9, 8), 0x0376E6E7u);  // CRC-32/MPEG-2 check value
    // The same nine bytes as three rows of three give the same CRC, so the sum runs on from row to
    // row.
    EXPECT_EQ(plane_crc(text, 3, 3, 3, 8), 0x0376E6E7u);  // rows by pitch
    // A pitch of 5 leaves two zero bytes after each row of three. The CRC must not change, so
    // padding stays out of it.
    uint8_t padded[3 * 5] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            padded[r * 5 + c] = text[r * 3 + c];
    EXPECT_EQ(plane_crc(padded, 3, 3, 5, 8), 0x0376E6E7u);
    // 10-bit samples in 16-bit words: only the sample's bits count.
    const uint8_t wide[] = {0x31, 0x00, 0x32, 0xFC};
    // The second word is 0xFC32 in little-endian order; its lower ten bits are 0x0032, which is
    // what this array holds.
    const uint8_t masked[] = {0x31, 0x00, 0x32, 0x00};
    EXPECT_EQ(plane_crc(wide, 2, 1, 4, 10), plane_crc(masked, 2, 1, 4, 10));
    // At depth 8 a width of 2 covers two bytes instead of four, so the sums differ.
    EXPECT_NE(plane_crc(wide, 2, 1, 4, 10), plane_crc(wide, 2, 1, 4, 8));
}

TEST(CrcSink, PictureWithoutChromaGivesAllOnes) {
    testing_support::TempDir dir;
    const std::string file = dir.path() + "/crc.hex";
    {
        // The inner block ends the sink's life, so the file is complete before it is read below.
        auto sink = CSCrcCalculator::Create(file);
        AL_TBuffer* b = AL_PixMapBuffer_Create_And_Allocate(
            AL_GetDefaultAllocator(), nullptr, {16, 2}, FOURCC('Y', '8', '0', '0'), "crc");
        ASSERT_NE(b, nullptr);
        AL_Buffer_MemSet(b, 0x10);
        sink->ProcessFrame(b);
        AL_Buffer_Destroy(b);
    }
    const std::string line = dir.read("/crc.hex");
    // The first eight characters are the luma CRC, which is skipped. The two chroma sums saw no
    // data and keep their start value of all ones.
    EXPECT_EQ(line.substr(8), " : FFFFFFFF : FFFFFFFF\n");
}

TEST(DecodeDevice, OneDeviceAndTheUnavailableResourcesEnd) {
    testing_support::SandboxRoot root;
    root.write("/dev/hwcodecDecodeIP", "");
    DECODER::CIpDevice device;
    DECODER::CIpDeviceParam param;
    param.selectLowestLoad = true;
    device.Configure(param, {"/dev/hwcodecDecodeIP"});
    EXPECT_EQ(device.DeviceCount(), 1);
    EXPECT_EQ(device.CurrentPath(), "/dev/hwcodecDecodeIP");
    EXPECT_NE(device.GetScheduler(), nullptr);
    EXPECT_NE(device.GetAllocator(), nullptr);
    testing::internal::CaptureStdout();
    // False means that there is no other device to turn to, as the only one has just been marked.
    EXPECT_FALSE(device.MarkUnavailable());
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "All devices failed - DeviceIP0 have unavailable resources\n"),
              std::string::npos);
}

TEST(DecodeDevice, RetriesStopAtTheEndOfTheTriedList) {
    testing_support::SandboxRoot root;
    std::set<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        const std::string p = "/dev/hwcodecDecodeIP" + std::to_string(i);
        root.write(p, "");
        paths.insert(p);
    }
    DECODER::CIpDevice device;
    DECODER::CIpDeviceParam param;
    param.selectLowestLoad = true;
    device.Configure(param, paths);
    EXPECT_EQ(device.DeviceCount(), 6);
    testing::internal::CaptureStdout();
    int retries = 0;
    // TryNextDevice is called only after MarkUnavailable has returned true. The ASSERT inside
    // keeps a list that never ends from looping for ever.
    while (device.MarkUnavailable()) {
        device.TryNextDevice();
        ++retries;
        ASSERT_LT(retries, 10);
    }
    testing::internal::GetCapturedStdout();
    // The device chosen by Configure takes one of the tried places, so the retries are one fewer
    // than the limit.
    EXPECT_EQ(retries, DECODER::CIpDevice::kMaxTriedPaths - 1);
}

TEST(DecodeDevice, SetUpErrors) {
    testing_support::SandboxRoot root;
    DECODER::CIpDevice device;
    DECODER::CIpDeviceParam param;
    // The device node does not exist yet either, so the text expected below shows that the
    // scheduler type is checked before the device.
    param.schedulerType = 0;
    try {
        device.Configure(param, {"/dev/hwcodecDecodeIP"});
        // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No support for this scheduling type");
    }
    param.schedulerType = 1;
    // Another node is present, but not the one asked for, so the device search finds no match. The
    // same object is configured again after its first failure.
    root.write("/dev/other", "");
    try {
        device.Configure(param, {"/dev/hwcodecDecodeIP"});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Something wrong happened!");
    }
}

// The code is kept next to its text because decoder_main returns it as the result of the run.
TEST(CodecError, TextAndCode) {
    const DECODER::codec_error e(135);
    EXPECT_EQ(e.code(), 135u);
    EXPECT_STREQ(e.what(), "Memory shortage detected (DMA, embedded memory or virtual memory)");
}

}  // namespace
