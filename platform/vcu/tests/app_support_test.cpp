// Sample-application support: MD5 digests, raw picture files and the source converter.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing/sandbox.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_convert.h"
#include "platform/vcu/md5.h"

namespace {

TEST(Md5, Rfc1321TestSuite) {
    // The last input is 80 bytes long and so crosses MD5's 64-byte block boundary; the others fit
    // in one block.
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // One calculator serves all cases, so Finish must also reset it; otherwise "abc" would be
    // hashed as a continuation of "a".
    Md5Calculator md5;
    for (const auto& c : cases) {
        md5.Update(reinterpret_cast<const uint8_t*>(c.first), std::strlen(c.first));
        EXPECT_EQ(md5.Finish(), c.second) << c.first;
    }
}

TEST(Md5, StreamDigestFollowsWrappingSections) {
    AL_TBuffer* b = AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), 8, nullptr);
    std::memcpy(AL_Buffer_GetData(b), "cdefghab", 8);
    AL_TStreamMetaData* meta = AL_StreamMetaData_Create(4);
    // Offset 6 plus length 5 runs past the 8 bytes, so the bytes must be hashed in the order 6, 7,
    // 0, 1, 2.
    AL_StreamMetaData_AddSection(meta, 6, 5, 0);  // "ab" then "cde"
    // ProcessStream gets only the buffer and finds the sections through this attached metadata.
    AL_Buffer_AddMetaData(b, &meta->tMeta);
    StreamMd5Calculator stream;
    stream.ProcessStream(b);
    Md5Calculator plain;
    plain.Update(reinterpret_cast<const uint8_t*>("abcde"), 5);
    EXPECT_EQ(stream.Finish(), plain.Finish());
    AL_Buffer_Destroy(b);
}

TEST(RawFiles, WrittenPicturesReadBackAndTheReaderLoops) {
    testing_support::TempDir dir;
    const TFourCC i420 = FOURCC('I', '4', '2', '0');
    AL_TBuffer* out = AllocateDefaultYuvIOBuffer({66, 34}, i420);  // pitch larger than width
    {
        // The inner scope closes the file, which flushes both pictures to disk before the reader
        // opens it.
        std::ofstream file;
        open_output_file(file, dir.path() + "/in.yuv");
        for (int picture = 0; picture < 2; ++picture) {
            // Each picture has one value throughout, 10 for the first and 11 for the second, so a
            // single sample tells which one was read.
            AL_Buffer_MemSet(out, 10 + picture);
            ASSERT_TRUE(WriteOneFrame(file, out));
        }
    }
    TYuvFileInfo info{66, 34, i420, 30};
    // File pictures are packed without the pitch's padding: 2244 luma bytes plus two chroma planes
    // of 33 x 17 = 561, together 3366.
    EXPECT_EQ(GetRawPictureSize(info), 66u * 34 + 2 * 33 * 17);
    std::ifstream in;
    open_input_file(in, dir.path() + "/in.yuv");
    auto reader = CreateUncompressedFrameReader(in, info, true);
    AL_TBuffer* back = AllocateDefaultYuvIOBuffer({66, 34}, i420);
    // The file holds two pictures and the reader was created to loop, so the third read starts
    // over and the values run 10, 11, 10.
    for (int picture = 0; picture < 3; ++picture) {
        ASSERT_TRUE(reader->ReadFrame(back)) << picture;
        // V is the last plane of an I420 picture, so this sample also depends on the sizes of the
        // planes before it.
        EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(back, AL_PLANE_V)[0], 10 + picture % 2);
    }
    // Pictures count from zero, so 1 selects the second one, filled with 11.
    reader->GoToFrame(1);
    ASSERT_TRUE(reader->ReadFrame(back));
    EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(back, AL_PLANE_Y)[0], 11);
    // A missing file is reported by an exception. The reader was built on this stream, so
    // reopening it has to wait until the last ReadFrame.
    EXPECT_THROW(open_input_file(in, dir.path() + "/absent.yuv"), std::runtime_error);
    AL_Buffer_Destroy(out);
    AL_Buffer_Destroy(back);
}

TEST(SourceConversion, I420AndYv12BecomeNv12) {
    // The two formats differ in the order of their chroma planes, V coming first in YV12. Planes
    // are addressed by name here, so the same marks and the same expected result serve both.
    for (TFourCC from : {FOURCC('I', '4', '2', '0'), FOURCC('Y', 'V', '1', '2')}) {
        AL_TBuffer* in = AllocateDefaultYuvIOBuffer({64, 64}, from);
        AL_Buffer_MemSet(in, 0);
        AL_PixMapBuffer_GetPlaneAddress(in, AL_PLANE_U)[0] = 11;
        AL_PixMapBuffer_GetPlaneAddress(in, AL_PLANE_V)[0] = 22;
        AL_TBuffer* out = AllocateDefaultYuvIOBuffer({64, 64}, FOURCC('N', 'V', '1', '2'));
        CYuvSrcConv conv({{64, 64}, 8, AL_CHROMA_4_2_0});
        conv.ConvertSrcBuf(8, in, out);
        // NV12 interleaves chroma with U first, so the first pair must read 11, 22; swapped planes
        // would give 22, 11.
        EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(out, AL_PLANE_UV)[0], 11);
        EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(out, AL_PLANE_UV)[1], 22);
        AL_Buffer_Destroy(in);
        AL_Buffer_Destroy(out);
    }
    AL_TBuffer* p010 = AllocateDefaultYuvIOBuffer({64, 64}, FOURCC('P', '0', '1', '0'));
    AL_TBuffer* nv12 = AllocateDefaultYuvIOBuffer({64, 64}, FOURCC('N', 'V', '1', '2'));
    CYuvSrcConv conv({{64, 64}, 10, AL_CHROMA_4_2_0});
    // Ten-bit P010 input is refused with an exception instead of being cut down to 8 bits.
    EXPECT_THROW(conv.ConvertSrcBuf(10, p010, nv12), std::runtime_error);
    AL_Buffer_Destroy(p010);
    AL_Buffer_Destroy(nv12);
}

}  // namespace

namespace {

TEST(Conversions, TiledToRasterAndUnknownPairs) {
    const TFourCC tiled = FOURCC('T', '6', '0', '8');
    AL_TBuffer* t = AllocateDefaultYuvIOBuffer({130, 10}, tiled);
    const int pitch = AL_PixMapBuffer_GetPlanePitch(t, AL_PLANE_Y);
    EXPECT_EQ(pitch, 192 * 4);  // three 64-wide tiles per row of 4 lines
    // Marks the bottom right pixel: 129 = 2 * 64 + 1 lies in the third tile column and 9 = 2 * 4 +
    // 1 in the third tile row, so both tile steps and the partly filled edge tiles are exercised.
    AL_PixMapBuffer_GetPlaneAddress(t, AL_PLANE_Y)[AL_TileOffset(129, 9, pitch)] = 77;
    AL_PixMapBuffer_GetPlaneAddress(t, AL_PLANE_UV)[AL_TileOffset(2 * 64, 4, pitch) + 1] = 99;
    AL_TBuffer* i420 = AllocateDefaultYuvIOBuffer({130, 10}, FOURCC('I', '4', '2', '0'));
    AL_FConvertPicture convert = AL_GetConvertFunction(tiled, FOURCC('I', '4', '2', '0'));
    ASSERT_NE(convert, nullptr);
    convert(t, i420);
    EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(
                  i420, AL_PLANE_Y)[9 * AL_PixMapBuffer_GetPlanePitch(i420, AL_PLANE_Y) + 129],
              77);
    EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(
                  i420, AL_PLANE_V)[4 * AL_PixMapBuffer_GetPlanePitch(i420, AL_PLANE_V) + 64],
              99);
    // An unsupported pair gives a null function, so callers must check before calling. Support is
    // also per direction: tiled is accepted as a source above but not as a target for NV12.
    EXPECT_EQ(AL_GetConvertFunction(FOURCC('P', '0', '1', '0'), FOURCC('N', 'V', '1', '2')),
              nullptr);
    EXPECT_EQ(AL_GetConvertFunction(FOURCC('N', 'V', '1', '2'), tiled), nullptr);
    AL_Buffer_Destroy(t);
    AL_Buffer_Destroy(i420);
}

}  // namespace
