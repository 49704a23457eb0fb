// Source-format decision, source conversion set-up and the file-input helpers.
#include "mediacore/encoder/source_buffers.h"

#include <gtest/gtest.h>

#include "platform/testing/sandbox.h"

namespace {

const TFourCC kNv12 = FOURCC('N', 'V', '1', '2');
const TFourCC kI420 = FOURCC('I', '4', '2', '0');
const TFourCC kIyuv = FOURCC('I', 'Y', 'U', 'V');

// Only std::runtime_error and types derived from it become text here. Any other exception leaves
// the helper, and gtest reports it as a failure of the test.
template <typename F>
std::string error_of(F f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(SourceFormat, DecisionByInputFourCC) {
    struct Case {
        TFourCC input;
        bool conversion;
        TFourCC resulting_encoder_fourcc;
    };
    const Case cases[] = {
        {kNv12, false, kNv12},  // the appliance's case: 8-bit 4:2:0 raster
        {kI420, true, kNv12},
        {FOURCC('Y', 'V', '1', '2'), true, kNv12},
    };
    for (const Case& c : cases) {
        // NeedsSourceConversion may rewrite the format it is given, so each case starts from a
        // fresh 8-bit 4:2:0 raster format and the FourCC is read back only after the call.
        AL_TPicFormat f = SourcePicFormat(AL_CHROMA_4_2_0, 8, AL_FB_RASTER);
        EXPECT_EQ(NeedsSourceConversion(f, c.input), c.conversion);
        EXPECT_EQ(AL_GetFourCC(f), c.resulting_encoder_fourcc);
    }
    // Interchangeable FourCCs: the input's format is adopted, nothing is converted.
    AL_TPicFormat planar{};
    ASSERT_TRUE(AL_GetPicFormat(kI420, &planar));
    EXPECT_FALSE(NeedsSourceConversion(planar, kIyuv));
    EXPECT_EQ(AL_GetFourCC(planar), kI420);  // the same bytes under the input's name
    EXPECT_EQ(error_of([] { CheckSourceFormat(1); }), "Unsupported source format.");
}

// The converter is the return value, while the buffer that holds a picture in the input's own
// layout comes back through the slot argument. The slot is therefore I420 at the source width, not
// the encoder's NV12.
TEST(EncoderSourceConversion, I420InputGetsAConverterAndItsBuffer) {
    std::shared_ptr<AL_TBuffer> slot;
    const SourceDescription source{1280, 720, kI420,
                                   SourcePicFormat(AL_CHROMA_4_2_0, 8, AL_FB_RASTER), 0};
    std::unique_ptr<CYuvSrcConv> conv = CreateSourceConversion(source, slot);
    ASSERT_TRUE(conv);
    ASSERT_TRUE(slot);
    EXPECT_EQ(AL_PixMapBuffer_GetFourCC(slot.get()), kI420);
    EXPECT_EQ(AL_PixMapBuffer_GetDimension(slot.get()).iWidth, 1280);
    SourceDescription bad = source;
    bad.sourceFormat = 2;
    std::shared_ptr<AL_TBuffer> other;
    EXPECT_EQ(error_of([&] { CreateSourceConversion(bad, other); }),
              "Unsupported source conversion.");
}

// gtest builds a new fixture for each test, so no test sees another's directory or an already
// opened stream.
struct FileInput : ::testing::Test {
    testing_support::TempDir dir;
    std::ifstream input;
    // Writes 64x64 I420 pictures of 6144 bytes each: 4096 of luma, then 1024 each of U and V.
    // Every plane has one value that depends on the picture index, so a single byte tells plane
    // and picture apart: picture 2 has 12, 102 and 202. V reaches 255 at index 55, which limits
    // the picture count.
    std::string write_i420(int pictures) {
        std::string bytes;
        for (int p = 0; p < pictures; ++p) {
            bytes += std::string(64 * 64, static_cast<char>(10 + p));
            bytes += std::string(32 * 32, static_cast<char>(100 + p));  // U
            bytes += std::string(32 * 32, static_cast<char>(200 + p));  // V
        }
        return dir.write("in.yuv", bytes);
    }
};

// The input file exists in the first three calls and in.map is never created, so those messages
// come from checking the arguments against the FourCC, before a map file would be needed.
TEST_F(FileInput, MapFileMessagesAndCompressedInputRefused) {
    const std::string file = write_i420(1);
    const TYuvFileInfo raw{64, 64, kI420, 30};
    const TYuvFileInfo compressed{64, 64, FOURCC('C', '6', '0', '8'), 30};
    EXPECT_EQ(error_of([&] { OpenInputReader(input, file, "in.map", raw, false, 0); }),
              "Providing a map file is forbidden when using uncompressed input.");
    EXPECT_EQ(error_of([&] { OpenInputReader(input, file, "", compressed, false, 0); }),
              "Providing a map file is mandatory when using compressed input.");
    EXPECT_EQ(error_of([&] { OpenInputReader(input, file, "in.map", compressed, false, 0); }),
              "Compressed input is not supported: there is no frame reader for it");
    EXPECT_EQ(
        error_of([&] { OpenInputReader(input, dir.path() + "/none.yuv", "", raw, false, 0); }),
        "Can't open file for reading: '" + dir.path() + "/none.yuv'");
}

TEST_F(FileInput, PicturesAreReadFromTheFirstPictureAndConverted) {
    const std::string file = write_i420(3);
    const TYuvFileInfo info{64, 64, kI420, 30};
    // The last argument is the index of the first picture to read. With three pictures in the file
    // and a start at 1, two reads succeed and the third meets the end.
    std::unique_ptr<FrameReader> reader = OpenInputReader(input, file, "", info, false, 1);
    PixMapBufPool pool;
    pool.SetFormat({64, 64}, kNv12);
    // One chunk holds an NV12 picture: 64 rows of luma at offset 0, then 32 rows of interleaved
    // chroma at offset 4096, both with a pitch of 64 bytes.
    pool.AddChunk(64 * 64 * 3 / 2, {{AL_PLANE_Y, 0, 64}, {AL_PLANE_UV, 64 * 64, 64}});
    ASSERT_EQ(pool.Init(AL_GetDefaultAllocator(), 2, "input"), 0);
    std::shared_ptr<AL_TBuffer> conversion(AllocateDefaultYuvIOBuffer({64, 64}, kI420),
                                           AL_Buffer_Destroy);
    CYuvSrcConv conv({{64, 64}, 8, AL_CHROMA_4_2_0});
    for (int picture = 1; picture < 3; ++picture) {
        std::shared_ptr<AL_TBuffer> b =
            ReadSourcePicture(pool, conversion.get(), *reader, {64, 64}, &conv, 8);
        ASSERT_TRUE(b) << picture;
        EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(b.get(), AL_PLANE_Y)[0], 10 + picture);
        // Chroma bytes 0 and 1 come from the separate U and V planes of the file. Picture 1 must
        // give 101 and 201, which shows the interleaving and the start index together.
        EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(b.get(), AL_PLANE_UV)[0], 100 + picture);
        EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(b.get(), AL_PLANE_UV)[1], 200 + picture);
    }
    EXPECT_FALSE(ReadSourcePicture(pool, conversion.get(), *reader, {64, 64}, &conv, 8))
        << "end of the input";
    // The reader is already at its end, yet the call throws instead of returning null. A null
    // result stands for the end of the input, a pool without buffers is an error, and the buffer
    // is checked first.
    pool.Decommit();
    EXPECT_EQ(error_of([&] {
                  ReadSourcePicture(pool, conversion.get(), *reader, {64, 64}, &conv, 8);
              }),
              "sourceBuffer must exist");
}

}  // namespace
