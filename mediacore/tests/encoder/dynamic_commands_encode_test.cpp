// Dynamic commands end to end: a commands file drives the software encoder of the codec kit
// through `CommandsSender`; ffprobe reads the key pictures and the bytes per picture show the
// bit-rate change. A refused command prints its line and the encoding goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "mediacore/encoder/codec_device.h"
#include "mediacore/encoder/commands_sender.h"
#include "mediacore/encoder/dynamic_commands.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_pool.h"
#include "platform/vcu/kit_rtos.h"
#include "platform/vcu/kit_settings.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// One run's results, handed to OnEndEncoding as its user pointer. The mutex guards the appends to
// stream and bytes; the tests read both without it, which holds because Encode has by then waited
// for done and destroyed the encoder.
struct Collected {
    AL_HEncoder encoder = nullptr;
    AL_EVENT done = nullptr;
    std::mutex m;
    std::string stream;           // the elementary stream
    std::vector<uint64_t> bytes;  // per picture, in order
};

// Tells three calls apart by their null arguments: neither buffer means the end of the stream, a
// source without a stream needs no work here, and a stream buffer is copied out and handed back to
// the encoder.
void OnEndEncoding(void* user, AL_TBuffer* stream, const AL_TBuffer* source, int) {
    auto* c = static_cast<Collected*>(user);
    if (!stream && !source) {
        Rtos_SetEvent(c->done);
        return;
    }
    if (!stream) return;
    auto* meta =
        reinterpret_cast<AL_TStreamMetaData*>(AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
    const char* data = reinterpret_cast<const char*>(AL_Buffer_GetData(stream));
    const size_t size = AL_Buffer_GetSize(stream);
    {
        std::lock_guard<std::mutex> lock(c->m);
        uint64_t picture = 0;
        for (int i = 0; meta && i < meta->uNumSection; ++i) {
            const AL_TStreamSection& s = meta->pSections[i];
            // The buffer is read as a ring: a section that runs past the end goes on at byte 0.
            // With a size of 1000, an offset of 900 and a length of 250, first is 100 and the
            // second append takes the other 150 bytes from the start. For a section that fits, the
            // second append adds nothing.
            const size_t first = std::min<size_t>(s.uLength, size - s.uOffset);
            c->stream.append(data + s.uOffset, first);
            c->stream.append(data, s.uLength - first);
            picture += s.uLength;
        }
        // One entry for each buffer that carries sections, so the tests can compare the size of
        // bytes with the number of pictures sent.
        if (meta && meta->uNumSection > 0) c->bytes.push_back(picture);
    }
    // Handed back only after the copy, since the encoder may then write over it. Only four stream
    // buffers circulate, so a long run depends on their return.
    AL_Encoder_PutStreamBuffer(c->encoder, stream);
}

// Returns the command's standard output alone. A command that cannot start or that fails gives
// empty or short text, not an error, so callers notice it by what is missing.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p) pclose(p);
    return out;
}

struct EncodeRun {
    Collected collected;
    std::string report;  // the sender's failure lines
};

// Encodes `pictures` noise low-contrast noise pictures at 4000 kbit/s CBR with the commands file
// `commands`.
void Encode(const std::string& commands, int pictures, EncodeRun& run) {
    // Declared first and so destroyed last: the device and the pools below are gone before the
    // sandbox is.
    testing_support::SandboxRoot root;
    root.write("/dev/hwcodecIP", "");
    AL_TEncSettings settings;
    // The defaults have to come before the test's own values, or they would overwrite them.
    AL_Settings_SetDefaults(&settings);
    AL_TEncChanParam& c = settings.chan;
    c.width = kWidth;
    c.height = kHeight;
    c.profile = AL_PROFILE_AVC_HIGH;
    c.level = 10;
    c.rc.mode = AL_RC_CBR;
    c.rc.frame_rate = 30;
    c.rc.clock_ratio = 1000;
    c.rc.target_bit_rate = 4000000;
    c.rc.max_bit_rate = 4000000;
    c.rc.cpb_size = 90000;
    c.rc.initial_removal_delay = 45000;
    // Both lengths exceed the longest run of 200 pictures, so a key picture after the first can
    // only come from a command. Without B pictures the coding order is the input order, and entry
    // i of bytes belongs to picture i.
    c.gop.length = 1000;
    c.gop.freq_idr = 1000;
    c.gop.num_b = 0;
    AL_Settings_SetDefaultParam(&settings);
    const TFourCC nv12 = FOURCC('N', 'V', '1', '2');
    // A failed ASSERT leaves only this helper, not the test that called it; the caller then sees
    // the failure again in its picture count.
    ASSERT_GE(AL_Settings_CheckCoherency(&settings, &settings.chan, nv12, nullptr), 0);

    CIpDevice device;
    device.Configure(CIpDeviceParam{});
    const AL_TDimension dim{kWidth, kHeight};
    BufPool streams;
    AL_TStreamMetaData* meta = AL_StreamMetaData_Create(64);
    ASSERT_EQ(streams.Init(device.GetAllocator(),
                           {4, static_cast<size_t>(AL_GetMaxNalSize(dim, AL_CHROMA_4_2_0, 8)),
                            "stream", &meta->tMeta}),
              0);
    AL_MetaData_Destroy(&meta->tMeta);
    PixMapBufPool sources;
    const int pitch = AL_EncGetMinPitch(kWidth, nv12);
    sources.SetFormat(dim, nv12);
    // NV12 layout: a full-size luma plane, then interleaved chroma of half that size. With a pitch
    // of 320, luma takes 76800 bytes, chroma starts there, and the chunk is 115200 bytes.
    sources.AddChunk(static_cast<size_t>(pitch) * kHeight * 3 / 2,
                     {{AL_PLANE_Y, 0, pitch}, {AL_PLANE_UV, pitch * kHeight, pitch}});
    ASSERT_EQ(sources.Init(device.GetAllocator(), 2, "input"), 0);

    Collected& col = run.collected;
    // The event exists before the encoder does, because the callback signals it.
    col.done = Rtos_CreateEvent(false);
    ASSERT_FALSE(AL_IS_ERROR_CODE(AL_Encoder_Create(&col.encoder, device.GetScheduler(),
                                                    device.GetAllocator(), &settings,
                                                    {OnEndEncoding, &col})));
    // Takes each buffer out of the pool, gives it to the encoder and drops the reference that
    // GetBuffer returned. From here on the buffers move between the encoder and OnEndEncoding.
    for (uint32_t i = 0; i < streams.GetNumBuf(); ++i) {
        AL_TBuffer* b = streams.GetBuffer(AL_BUF_MODE_NONBLOCK);
        AL_Encoder_PutStreamBuffer(col.encoder, b);
        AL_Buffer_Unref(b);
    }
    std::ostringstream report;
    {
        std::istringstream file(commands);
        CommandsSender sender(col.encoder, report);
        DynamicCommandsReader reader(file, 3, 0);
        // The fixed seed gives the same pictures in every run, so the byte counts compare like
        // with like.
        std::mt19937 noise(7);
        for (int i = 0; i < pictures; ++i) {
            // Blocks until one of the two source buffers is free, which holds the loop to the
            // encoder's pace.
            AL_TBuffer* src = sources.GetBuffer(AL_BUF_MODE_BLOCK);
            ASSERT_NE(src, nullptr);
            uint8_t* data = AL_Buffer_GetData(src);
            // The sum stays between 96 and 174 and fits a byte: 96, a ramp of 0 to 63 that moves
            // by 3 for each picture, and noise of 0 to 15. Byte 10 of picture 2 gets 96 + 16 plus
            // noise.
            for (size_t b = 0; b < AL_Buffer_GetSize(src); ++b)
                data[b] = static_cast<uint8_t>(96 + (b + i * 3) % 64 + (noise() & 15));
            // Reset drops the input and HDR changes left from the picture before. The commands for
            // picture i must then run before Process takes that picture, or they would act late.
            sender.Reset();
            reader.ProcessPicture(sender, i);
            ASSERT_TRUE(AL_Encoder_Process(col.encoder, src, nullptr));
            AL_Buffer_Unref(src);
        }
    }
    // A null source asks for the end of the stream. The wait lets the remaining pictures reach the
    // callback; only then may the encoder go, and after it the event that the callback uses.
    AL_Encoder_Process(col.encoder, nullptr, nullptr);
    Rtos_WaitEvent(col.done, AL_WAIT_FOREVER);
    AL_Encoder_Destroy(col.encoder);
    Rtos_DeleteEvent(col.done);
    run.report = report.str();
}

TEST(DynamicCommandsEncode, KeyFrameAndBitRateChangeReachTheStream) {
    EncodeRun run;
    Encode("50:KF\n100:BR=500\n", 200, run);
    // An ASSERT, because the sum below indexes all 200 entries.
    ASSERT_EQ(run.collected.bytes.size(), 200u);
    EXPECT_EQ(run.report, "");

    testing_support::TempDir dir;
    const std::string file = dir.write("out.264", run.collected.stream);
    // ffprobe prints a row for each picture, and p=0 leaves out the section name, so the first
    // character of a row is the key-picture flag.
    std::istringstream keys(
        Shell("ffprobe -v error -select_streams v:0 -show_entries "
              "frame=key_frame -of csv=p=0 '" +
              file + "'"));
    std::vector<int> key_frames;
    std::string line;
    int index = 0;
    while (std::getline(keys, line)) {
        if (line.empty()) continue;
        if (line[0] == '1') key_frames.push_back(index);
        ++index;
    }
    EXPECT_EQ(index, 200);
    EXPECT_EQ(key_frames, (std::vector<int>{0, 50}));

    uint64_t before = 0, after = 0;
    // Pictures 0 to 99 count as before and 100 to 199 as after, since BR=500 is set for picture
    // 100.
    for (int i = 0; i < 200; ++i)
        (i < 100 ? before : after) += run.collected.bytes[i];
    // The rate falls from 4000 to 500 kbit/s, a factor of 8. Asking only for a factor of 3 leaves
    // room for the rate control to settle.
    EXPECT_LT(after * 3, before) << before << " bytes before, " << after << " after";
}

std::vector<int> key_frames_of(const std::string& stream) {
    testing_support::TempDir dir;
    const std::string file = dir.write("out.264", stream);
    std::istringstream keys(
        Shell("ffprobe -v error -select_streams v:0 -show_entries "
              "frame=key_frame -of csv=p=0 '" +
              file + "'"));
    std::vector<int> key_frames;
    std::string line;
    for (int index = 0; std::getline(keys, line);) {
        if (line.empty()) continue;
        if (line[0] == '1') key_frames.push_back(index);
        ++index;
    }
    return key_frames;
}

// A GOP length from the file moves the IDR pictures; a loop-filter change the software codec
// cannot make is refused with the kit's code and changes nothing else.
TEST(DynamicCommandsEncode, GopLengthMovesTheIdrPicturesAndAnUnsupportedCommandIsRefused) {
    EncodeRun run;
    // The new length counts from picture 30, where it is applied: key pictures at 30, 50 and 70,
    // while the next, 90, lies past the last picture, 89.
    Encode("5:LF.Mode=1\n30:GopLen=20\n", 90, run);
    ASSERT_EQ(run.collected.bytes.size(), 90u);
    EXPECT_EQ(run.report, "AL_Encoder_SetLoopFilterMode(hEnc, iMode) failed with error : " +
                              std::to_string(AL_ERR_CMD_NOT_ALLOWED) + "\n");
    EXPECT_EQ(key_frames_of(run.collected.stream), (std::vector<int>{0, 30, 50, 70}));
}

TEST(DynamicCommandsEncode, ARefusedCommandPrintsItsLineAndEncodingGoesOn) {
    EncodeRun run;
    // The reader lets both values through, as it raises errors only for zero rates: a negative
    // rate and a maximum below its target reach the encoder, which refuses them. The report keeps
    // the order of the pictures.
    Encode("2:BR=-5\n3:BR.MaxBR=[4000;2000]\n4:KF\n", 6, run);
    EXPECT_EQ(run.collected.bytes.size(), 6u);
    // The kit's code for a value it cannot take.
    const std::string code = std::to_string(AL_ERR_INVALID_CMD_VALUE);
    EXPECT_EQ(run.report, "AL_Encoder_SetBitRate(hEnc, bitRate) failed with error : " + code +
                              "\nAL_Encoder_SetMaxBitRate(hEnc, iTargetBitRate, iMaxBitRate) "
                              "failed with error : " +
                              code + "\n");
}

}  // namespace
