// The decoder's output files against ffmpeg: pictures decoded by the codec kit and given to the
// display manager's sinks (the YUV file at NV12 or I420, its MD5, the per-picture stream CRC)
// equal, byte for byte, what ffmpeg makes of the same clip; a 1080p stream's 8 coded lines stay
// out.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mediacore/decoder/clip_feeder.h"
#include "mediacore/decoder/decoder_command_line.h"
#include "mediacore/decoder/display_manager.h"
#include "mediacore/decoder/yuv_sinks.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/kit_decoder.h"
#include "platform/vcu/kit_pool.h"
#include "platform/vcu/kit_rtos.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns what the command writes to standard output. The error stream is dropped because ffmpeg
// logs there; a pipe that cannot be opened gives an empty string.
std::string capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char chunk[256];
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
            out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// CRC-32/MPEG-2, bit by bit.
uint32_t reference_crc(const std::string& bytes) {
    // The register starts as all ones and is returned without a final inversion, so empty input
    // would give FFFFFFFF.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        // The most significant bit goes first: the byte enters at the top of the register and each
        // round shifts one bit out to the left.
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// One decoder of the kit whose pictures go to a display manager's sinks.
struct Rig {
    // Borrowed from decode(), like the allocator; both must be set before the first stream data is
    // pushed, since the callbacks use them.
    DECODER::DisplayManager* display = nullptr;
    AL_HDecoder decoder = nullptr;
    // Owns the picture buffers. It goes with the rig, so the decoder must be destroyed before that
    // and the allocator after it.
    PixMapBufPool pool;
    AL_TAllocator* allocator = nullptr;
    // Set by display_cb at the end of the stream, waited for in decode().
    AL_EVENT done = Rtos_CreateEvent(false);
    ~Rig() { Rtos_DeleteEvent(done); }

    // Called once the decoder knows the picture size. No picture can be decoded before it has set
    // up the output and handed over the buffers; 0 lets decoding go on, an error code reports that
    // the pool could not be made.
    static uint32_t resolution(int needed, const AL_TStreamSettings* s, const AL_TCropInfo*,
                               void* user) {
        auto* rig = static_cast<Rig*>(user);
        rig->display->ConfigureMainOutput();
        // Both sizes are rounded up to a multiple of 64: 1920 stays 1920, while 1080 becomes (1080
        // + 63) / 64 * 64 = 1088.
        const int pitch = (s->tDim.iWidth + 63) / 64 * 64;
        const int rows = (s->tDim.iHeight + 63) / 64 * 64;
        rig->pool.SetFormat(s->tDim, FOURCC('N', 'V', '1', '2'));
        // Both planes share one chunk. Chroma follows the padded luma and takes half its size: for
        // 1920 by 1088 it begins at byte 2088960 of 3133440.
        rig->pool.AddChunk(static_cast<size_t>(pitch) * rows * 3 / 2,
                           {{AL_PLANE_Y, 0, pitch}, {AL_PLANE_UV, pitch * rows, pitch}});
        // Init returns true on failure. One buffer more than the decoder asks for is made, so one
        // can be at the sinks while the rest are in use.
        if (rig->pool.Init(rig->allocator, needed + 1, "decoded")) return AL_ERR_DEC_NO_MEMORY;
        for (int i = 0; i < needed + 1; ++i) {
            AL_TBuffer* b = rig->pool.GetBuffer();
            AL_Decoder_PutDisplayPicture(rig->decoder, b);
            // Drops the reference that GetBuffer gave; from here on the buffer circulates between
            // the decoder and display_cb.
            AL_Buffer_Unref(b);
        }
        return 0;
    }
    // Receives the pictures in display order, then a null buffer as the end mark after the flush.
    static void display_cb(AL_TBuffer* b, AL_TInfoDecode* info, void* user) {
        auto* rig = static_cast<Rig*>(user);
        if (!b) {
            Rtos_SetEvent(rig->done);
            return;
        }
        rig->display->ProcessFrame(b, info);
        // The reference output holds visible lines only, so the raw sinks run inside the cropped
        // view; for 1080p that keeps the 8 padding lines out.
        WithCroppedView(b, info->tCrop, [&] { rig->display->rawSinks.ProcessFrame(b); });
        // Must come last: once handed back, the buffer may be overwritten with another picture.
        AL_Decoder_PutDisplayPicture(rig->decoder, b);
    }
};

class YuvSinks : public ::testing::Test {
  protected:
    // The allocator and the scheduler open this device path, so it has to exist in the sandbox
    // before decode() runs.
    void SetUp() override { root.write("/dev/hwcodecDecodeIP", ""); }

    // Decodes `clip` into a display manager configured by `args` (after the program name).
    void decode(const std::vector<std::string>& args) {
        // "x" merely fills the input option; the data comes from `clip`. The pointers added below
        // refer to the strings in `args`, which outlive the parsing.
        std::vector<const char*> argv = {"", "-avc", "-in", "x"};
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        DecoderChannelConfig config = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // Created outside the inner block because the pool and the decoder inside it still need
        // the allocator and scheduler while they are torn down.
        AL_TAllocator* allocator = AL_DmaAlloc_Create("/dev/hwcodecDecodeIP");
        ASSERT_NE(allocator, nullptr);
        AL_TIDecScheduler* scheduler = AL_SchedulerMcu_Create(nullptr, "/dev/hwcodecDecodeIP");
        {
            // Declared before the rig so that it is destroyed after it, when no callback can reach
            // the sinks any more.
            DECODER::DisplayManager display;
            display.Configure(config);
            Rig rig;
            rig.display = &display;
            rig.allocator = allocator;
            AL_TDecCallBacks cb{};
            // The callbacks keep a plain pointer to the rig, so it must stay in place until the
            // decoder is destroyed.
            cb.displayCB = {Rig::display_cb, &rig};
            cb.resolutionFoundCB = {Rig::resolution, &rig};
            ASSERT_EQ(AL_Decoder_Create(&rig.decoder, scheduler, nullptr, &config.settings, &cb),
                      0u);
            for (const AccessUnit& unit : split_clip(clip, false)) {
                AL_TBuffer* b =
                    AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), unit.size(), nullptr);
                std::copy(unit.begin(), unit.end(), AL_Buffer_GetData(b));
                EXPECT_TRUE(AL_Decoder_PushStreamBuffer(rig.decoder, b, unit.size(), 6));
                AL_Buffer_Destroy(b);
            }
            // Pushes out the pictures still held back for reordering; the null picture that
            // follows them sets the event. Destroying the decoder before the wait ends could lose
            // the last pictures. The limit is 120 seconds.
            AL_Decoder_Flush(rig.decoder);
            EXPECT_TRUE(Rtos_WaitEvent(rig.done, 120000));
            AL_Decoder_Destroy(rig.decoder);
        }  // the display manager's files are complete once it goes
        AL_IDecScheduler_Destroy(scheduler);
        AL_Allocator_Destroy(allocator);
    }

    testing_support::SandboxRoot root;
    std::string clip;
};

// The two cases cover a height that needs cropping with the automatic format, and a conversion to
// planar I420. The clips have B-frames, so decoding order differs from display order and a sink
// that wrote in decoding order would fail.
TEST_F(YuvSinks, FilesEqualFfmpegsOutput) {
    const struct {
        int width, height;
        const char* format;   // --output-format, empty: automatic
        const char* pix_fmt;  // ffmpeg's name of the same layout
    } cases[] = {
        {1920, 1080, "", "nv12"},
        {320, 240, "I420", "yuv420p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pix_fmt);
        clip = root.path() + "/clip.h264";
        ASSERT_TRUE(testing_support::run_quietly(
            "ffmpeg -y -f lavfi -i testsrc=size=" + std::to_string(c.width) + "x" +
            std::to_string(c.height) +
            ":rate=30 -frames:v 6 -c:v libx264 -bf 2 -g 4 -pix_fmt yuv420p " + clip));
        const std::string ref = root.path() + "/ref.yuv";
        ASSERT_TRUE(testing_support::run_quietly("ffmpeg -y -i " + clip + " -f rawvideo -pix_fmt " +
                                                 c.pix_fmt + " " + ref));
        const std::string md5_line =
            capture("ffmpeg -i " + clip + " -f rawvideo -pix_fmt " + c.pix_fmt + " -f md5 -");
        // Guards the substr(4) below, which strips the "MD5=" prefix.
        ASSERT_EQ(md5_line.rfind("MD5=", 0), 0u) << md5_line;

        std::vector<std::string> args = {"-o",       root.path() + "/dec.yuv",
                                         "--md5",    root.path() + "/dec.md5",
                                         "--crc_ip", root.path() + "/crc.txt"};
        if (*c.format) args.insert(args.end(), {"--output-format", c.format});
        decode(args);

        const std::string expected = read_text(ref);
        ASSERT_EQ(expected.size() % 6, 0u);
        // Compared as a bool so that a mismatch does not print megabytes of picture data.
        EXPECT_TRUE(read_text(root.path() + "/dec.yuv") == expected);
        // The line keeps its newline, so the file must end with one too.
        EXPECT_EQ(read_text(root.path() + "/dec.md5"), md5_line.substr(4));
        if (*c.format) continue;  // the stream CRC is of the decoder's own NV12
        // All six pictures have the same size: 1920 * 1080 * 3 / 2 = 3110400 bytes each at 1080p.
        const size_t frame = expected.size() / 6;
        std::string crcs;
        for (size_t i = 0; i < 6; ++i) {
            // Eight digits, a newline and the terminating zero need 10 characters.
            char line[12];
            std::snprintf(line, sizeof line, "%08X\n",
                          reference_crc(expected.substr(i * frame, frame)));
            crcs += line;
        }
        EXPECT_EQ(read_text(root.path() + "/crc.txt"), crcs);
    }
}

// The checksum has to be computed from the pictures even when no YUV file is written. No output
// format is given, so the reference is NV12.
TEST_F(YuvSinks, Md5WithoutTheYuvFile) {
    clip = root.path() + "/clip.h264";
    ASSERT_TRUE(testing_support::run_quietly(
        "ffmpeg -y -f lavfi -i testsrc=size=320x240:rate=30 -frames:v 3 -c:v libx264 "
        "-pix_fmt yuv420p " +
        clip));
    const std::string md5_line =
        capture("ffmpeg -i " + clip + " -f rawvideo -pix_fmt nv12 -f md5 -");
    decode({"--noyuv", "--md5", root.path() + "/only.md5"});
    EXPECT_EQ(read_text(root.path() + "/only.md5"), md5_line.substr(4));
}

}  // namespace
