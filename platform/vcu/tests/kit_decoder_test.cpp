// The decoder of the codec kit stand-in: real decoding into DMA-arena buffers equal to ffmpeg's
// NV12 pictures, the resolution report before the first picture, the end mark after a flush, SEI
// reports and the error codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_decoder.h"
#include "platform/vcu/kit_pool.h"
#include "platform/vcu/kit_rtos.h"
#include "platform/vcu/nal_sei.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error, so a caller sees a missing
// clip only by its size.
std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True only when the shell reports exit status 0. The output is thrown away, so a failed ffmpeg
// call shows up as nothing but the false result.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Access units of an Annex B H.264 stream: a new unit starts at an AUD, SPS, PPS or SEI that
// follows a slice, or at a slice with first_mb_in_slice 0 after a slice.
std::vector<std::vector<uint8_t>> split_units(const std::vector<uint8_t>& s) {
    std::vector<std::vector<uint8_t>> units;
    // Each entry is the index of a unit's header byte, just past its start code, which is why the
    // type is read at s[start] below.
    std::vector<size_t> starts = nal_unit_starts(s.data(), s.size());
    size_t unit_begin = 0;
    bool seen_vcl = false;
    for (size_t start : starts) {
        // A start code is three or four bytes. With 00 00 00 01 65 the header is at 4 and s[0] is
        // zero, so the cut falls at 0 and the extra zero goes with the new unit, not with the end
        // of the one before.
        const size_t code = start >= 4 && s[start - 4] == 0 ? start - 4 : start - 3;
        const int type = s[start] & 0x1F;
        const bool vcl = type == 1 || type == 5;
        // first_mb_in_slice is the first Exp-Golomb field of the slice header. Zero is coded as a
        // single 1 bit, so the top bit of the byte after the header is set exactly when the slice
        // begins a picture.
        const bool first_mb = vcl && start + 1 < s.size() && (s[start + 1] & 0x80);
        // Nothing is cut before a slice has been seen, so leading parameter sets and SEI stay with
        // their picture: SPS PPS SEI IDR P P becomes three units, the first holding four NAL
        // units. Filler data (type 12) stays with the picture it follows.
        if (seen_vcl && ((!vcl && type != 12) || first_mb)) {
            units.emplace_back(s.begin() + unit_begin, s.begin() + code);
            unit_begin = code;
            seen_vcl = false;
        }
        seen_vcl = seen_vcl || vcl;
    }
    // No later start code closes the last unit, so it is added here. Empty input therefore gives
    // one empty unit, not none.
    units.emplace_back(s.begin() + unit_begin, s.end());
    return units;
}

// What the callbacks record for the test to check. They write it under `m`, and the tests take the
// same lock once `done` has been signalled.
struct Seen {
    std::mutex m;
    std::vector<std::vector<uint8_t>> pictures;  // display-size NV12
    std::vector<AL_TStreamSettings> resolutions;
    std::vector<AL_TCropInfo> crops;
    int pictures_before_resolution = 0;
    int end_marks = 0;
    std::vector<uint32_t> errors;
    std::vector<uint32_t> frame_errors;
    std::vector<int> sei_types;
    AL_HDecoder decoder = nullptr;
    PixMapBufPool* pool = nullptr;
    AL_TAllocator* allocator = nullptr;
    int width = 0;
    int height = 0;
    AL_EVENT done = Rtos_CreateEvent(false);
    ~Seen() { Rtos_DeleteEvent(done); }
};

// Records the stream's format, then sizes the pool for it and hands the decoder its picture
// buffers. The buffers can only be made here, because their size is not known before the stream
// has been parsed.
uint32_t on_resolution(int needed, const AL_TStreamSettings* s, const AL_TCropInfo* crop,
                       void* user) {
    auto* seen = static_cast<Seen*>(user);
    {
        std::lock_guard<std::mutex> lock(seen->m);
        seen->resolutions.push_back(*s);
        seen->crops.push_back(*crop);
        // The coded size less the crop is the size that on_display copies. For the 1080-line clip,
        // 1088 coded lines less 8 at the bottom leave 1080.
        seen->width = s->tDim.iWidth - crop->uCropOffsetLeft - crop->uCropOffsetRight;
        seen->height = s->tDim.iHeight - crop->uCropOffsetTop - crop->uCropOffsetBottom;
    }
    const TFourCC nv12 = FOURCC('N', 'V', '1', '2');
    // Rounds the width up to a multiple of 64: 1920 and 320 stay as they are, 1000 would become
    // 1024.
    const int pitch = (s->tDim.iWidth + 63) / 64 * 64;
    seen->pool->SetFormat(s->tDim, nv12);
    // Both planes share one chunk, with the interleaved chroma straight after the luma. At
    // 1920x1088 the chroma begins at byte 2088960 and the chunk is 3133440 bytes long.
    seen->pool->AddChunk(static_cast<size_t>(pitch) * s->tDim.iHeight * 3 / 2,
                         {{AL_PLANE_Y, 0, pitch}, {AL_PLANE_UV, pitch * s->tDim.iHeight, pitch}});
    // A true result means failure here, and is passed on to the decoder as a lack of memory.
    if (seen->pool->Init(seen->allocator, needed + 1, "decoded"))
        return AL_ERR_DEC_NO_MEMORY;
    // Takes as many buffers as Init was asked for, one more than the decoder needs.
    for (int i = 0; i < needed + 1; ++i) {
        AL_TBuffer* b = seen->pool->GetBuffer();
        EXPECT_TRUE(AL_Decoder_PutDisplayPicture(seen->decoder, b));
        AL_Buffer_Unref(b);
    }
    return 0;
}

void on_display(AL_TBuffer* b, AL_TInfoDecode* info, void* user) {
    auto* seen = static_cast<Seen*>(user);
    // A null buffer is the end mark that follows a flush, and it carries no picture info. It must
    // be handled before any plane is read.
    if (!b) {
        EXPECT_EQ(info, nullptr);
        std::lock_guard<std::mutex> lock(seen->m);
        ++seen->end_marks;
        Rtos_SetEvent(seen->done);
        return;
    }
    std::vector<uint8_t> picture;
    const uint8_t* y = AL_PixMapBuffer_GetPlaneAddress(b, AL_PLANE_Y);
    const uint8_t* uv = AL_PixMapBuffer_GetPlaneAddress(b, AL_PLANE_UV);
    const int pitch = AL_PixMapBuffer_GetPlanePitch(b, AL_PLANE_Y);
    std::lock_guard<std::mutex> lock(seen->m);
    if (seen->resolutions.empty()) ++seen->pictures_before_resolution;
    // Copies row by row and only the visible width, which drops the pitch padding and the cropped
    // lines. The result is packed like ffmpeg's raw output and can be compared byte for byte.
    for (int row = 0; row < seen->height; ++row)
        picture.insert(picture.end(), y + row * pitch, y + row * pitch + seen->width);
    // NV12 chroma has half the rows, but each is as many bytes wide as a luma row because U and V
    // alternate.
    for (int row = 0; row < seen->height / 2; ++row)
        picture.insert(picture.end(), uv + row * pitch, uv + row * pitch + seen->width);
    seen->pictures.push_back(std::move(picture));
    seen->frame_errors.push_back(AL_Decoder_GetFrameError(seen->decoder, b));
    EXPECT_EQ(info->eOutputID, 1);
    // Gives the buffer back for another picture, so the pixels and the frame error must have been
    // read before this.
    EXPECT_TRUE(AL_Decoder_PutDisplayPicture(seen->decoder, b));
}

void on_error(uint32_t code, void* user) {
    auto* seen = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(seen->m);
    seen->errors.push_back(code);
}

void on_sei(bool, int type, uint8_t*, int, void* user) {
    auto* seen = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(seen->m);
    seen->sei_types.push_back(type);
}

class KitDecoder : public ::testing::Test {
  protected:
    // The device file has to exist before create(): without it no scheduler is made.
    void SetUp() override { root.write("/dev/hwcodecDecodeIP", ""); }

    // An H.264 clip with B pictures (output order differs from decoding order) and ffmpeg's NV12.
    void make_clip(int width, int height, int frames) {
        clip = root.path() + "/clip.h264";
        ASSERT_TRUE(run("ffmpeg -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                        std::to_string(height) + ":rate=30 -frames:v " + std::to_string(frames) +
                        " -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p " + clip));
        ASSERT_TRUE(run("ffmpeg -y -i " + clip + " -f rawvideo -pix_fmt nv12 " + root.path() +
                        "/ref.nv12"));
        reference = read_all(root.path() + "/ref.nv12");
        // Bytes of one NV12 picture at display size, 3110400 for 1920x1080. It is the stride
        // through `reference`.
        frame_size = static_cast<size_t>(width) * height * 3 / 2;
    }

    void create() {
        AL_TDecSettings settings;
        AL_DecSettings_SetDefaults(&settings);
        settings.eCodec = AL_CODEC_AVC;
        AL_TDecCallBacks cb{};
        cb.displayCB = {on_display, &seen};
        cb.resolutionFoundCB = {on_resolution, &seen};
        cb.errorCB = {on_error, &seen};
        cb.parsedSeiCB = {on_sei, &seen};
        // The pool and the allocator must be in `seen` before the first push, as on_resolution
        // uses both.
        seen.pool = &pool;
        allocator.a = AL_DmaAlloc_Create("/dev/hwcodecDecodeIP");
        ASSERT_NE(allocator.a, nullptr);
        seen.allocator = allocator.a;
        scheduler = AL_SchedulerMcu_Create(nullptr, "/dev/hwcodecDecodeIP");
        ASSERT_NE(scheduler, nullptr);
        ASSERT_EQ(AL_Decoder_Create(&seen.decoder, scheduler, nullptr, &settings, &cb), 0u);
    }

    void push(const std::vector<uint8_t>& unit) {
        AL_TBuffer* b =
            AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), unit.size() + 1, nullptr);
        std::copy(unit.begin(), unit.end(), AL_Buffer_GetData(b));
        EXPECT_TRUE(AL_Decoder_PushStreamBuffer(seen.decoder, b, unit.size(), 6));
        AL_Buffer_Destroy(b);
    }

    // The decoder goes before the scheduler it was created with. Both go before the fixture's
    // members, so the pool and the allocator outlive them.
    void TearDown() override {
        AL_Decoder_Destroy(seen.decoder);
        AL_IDecScheduler_Destroy(scheduler);
    }

    testing_support::SandboxRoot root;
    std::string clip;
    std::vector<uint8_t> reference;
    size_t frame_size = 0;
    Seen seen;
    // Goes after the pool, whose buffers it made.
    struct AllocatorHolder {
        AL_TAllocator* a = nullptr;
        ~AllocatorHolder() { AL_Allocator_Destroy(a); }
    } allocator;
    // Members are destroyed in reverse order of declaration, so this must stay below `allocator`
    // for the pool to go first.
    PixMapBufPool pool;
    AL_TIDecScheduler* scheduler = nullptr;
};

TEST_F(KitDecoder, PicturesEqualFfmpegsInOrderAndResolutionComesFirst) {
    make_clip(1920, 1080, 8);
    create();
    for (const auto& unit : split_units(read_all(clip)))
        push(unit);
    AL_Decoder_Flush(seen.decoder);
    ASSERT_TRUE(Rtos_WaitEvent(seen.done, 60000));
    std::lock_guard<std::mutex> lock(seen.m);
    ASSERT_EQ(seen.resolutions.size(), 1u);
    EXPECT_EQ(seen.resolutions[0].tDim.iWidth, 1920);
    // H.264 codes whole 16-line macroblock rows: 1080 lines need 68 rows, which makes 1088, and
    // the crop takes the 8 extra lines off.
    EXPECT_EQ(seen.resolutions[0].tDim.iHeight, 1088);
    EXPECT_TRUE(seen.crops[0].bCropping);
    EXPECT_EQ(seen.crops[0].uCropOffsetBottom, 8u);
    EXPECT_EQ(seen.pictures_before_resolution, 0);
    EXPECT_EQ(seen.end_marks, 1);
    // Checks the number of pictures, and also keeps the comparison below from reading past the end
    // of `reference`.
    ASSERT_EQ(seen.pictures.size() * frame_size, reference.size());
    for (size_t i = 0; i < seen.pictures.size(); ++i)
        EXPECT_TRUE(std::equal(seen.pictures[i].begin(), seen.pictures[i].end(),
                               reference.begin() + i * frame_size))
            << "picture " << i;
    EXPECT_TRUE(seen.errors.empty());
    // x264 writes its settings as an unregistered-user-data SEI (type 5) in the first unit.
    EXPECT_NE(std::find(seen.sei_types.begin(), seen.sei_types.end(), 5), seen.sei_types.end());
}

TEST_F(KitDecoder, CorruptUnitAndForcedCodesAreReported) {
    make_clip(320, 240, 6);
    create();
    auto units = split_units(read_all(clip));
    ASSERT_GE(units.size(), 4u);
    push(units[0]);
    std::vector<uint8_t> garbage(units[1].size(), 0xAB);
    // A four-byte start code and header 0x41, whose low five bits give type 1, a non-IDR slice.
    // The decoder thus takes the unit for a slice, and only the 0xAB payload is broken.
    garbage[0] = 0, garbage[1] = 0, garbage[2] = 0, garbage[3] = 1, garbage[4] = 0x41;
    push(garbage);
    AL_Decoder_ForceFrameError(seen.decoder, 16);
    AL_Decoder_ForceError(seen.decoder, 17);
    for (size_t i = 2; i < units.size(); ++i)
        push(units[i]);
    AL_Decoder_Flush(seen.decoder);
    ASSERT_TRUE(Rtos_WaitEvent(seen.done, 60000));
    std::lock_guard<std::mutex> lock(seen.m);
    ASSERT_FALSE(seen.errors.empty());
    // Only the forced code is looked for by value. What the broken slice itself reports is left
    // open.
    EXPECT_NE(std::find(seen.errors.begin(), seen.errors.end(), 17u), seen.errors.end());
    // on_display adds one entry per picture, so this shows that at least one picture was
    // displayed.
    EXPECT_FALSE(seen.frame_errors.empty());
    EXPECT_NE(AL_Decoder_GetLastError(seen.decoder), 0u);
}

TEST_F(KitDecoder, FlushWithoutPicturesGivesOneEndMarkAndPushAfterwardsWorks) {
    make_clip(320, 240, 3);
    create();
    AL_Decoder_Flush(seen.decoder);
    ASSERT_TRUE(Rtos_WaitEvent(seen.done, 60000));
    // Without the reset the second wait could return on the first flush's end mark, before the
    // pictures are out.
    Rtos_ResetEvent(seen.done);
    for (const auto& unit : split_units(read_all(clip)))
        push(unit);
    AL_Decoder_Flush(seen.decoder);
    ASSERT_TRUE(Rtos_WaitEvent(seen.done, 60000));
    std::lock_guard<std::mutex> lock(seen.m);
    EXPECT_EQ(seen.end_marks, 2);
    EXPECT_EQ(seen.pictures.size(), 3u);
}

TEST(KitDecoderTexts, CodesHaveTheirTexts) {
    EXPECT_STREQ(AL_Decoder_ErrorToString(1), "Decoder had to conceal some errors in the stream");
    EXPECT_STREQ(AL_Decoder_ErrorToString(17),
                 "One or more P or B slices have been detected in Intra only profile, decoder "
                 "skipped them");
    EXPECT_STREQ(AL_Decoder_ErrorToString(135),
                 "Memory shortage detected (DMA, embedded memory or virtual memory)");
    // A code without a text of its own gets this fallback, not a null pointer.
    EXPECT_STREQ(AL_Decoder_ErrorToString(99), "Unknown error");
}

TEST(KitDecoderScheduler, NeedsTheDeviceFile) {
    testing_support::SandboxRoot root;
    // The sandbox has no device file yet. The same call succeeds once it has been written.
    EXPECT_EQ(AL_SchedulerMcu_Create(nullptr, "/dev/hwcodecDecodeIP"), nullptr);
    root.write("/dev/hwcodecDecodeIP", "");
    AL_TIDecScheduler* s = AL_SchedulerMcu_Create(nullptr, "/dev/hwcodecDecodeIP");
    EXPECT_NE(s, nullptr);
    AL_IDecScheduler_Destroy(s);
}

}  // namespace
