// The output sinks: the stream output and its hand-over, the bit-rate JSON file, the statistics
// files and the MD5 of reconstructed pictures.
#include "mediacore/encoder/output_sinks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "mediacore/runtime/logger.h"
#include "mediacore/tests/support/fake_encoder_outputs.h"
#include "mediacore/tests/support/stream_buffers.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_rtos.h"

namespace {

using namespace testing_support;

// Feeds hand-built stream buffers and pictures to the output sinks and compares the files, console
// text and recorded hand-overs with exact expected values. The channel helper supplies the
// configuration and add_picture builds pictures of a known size, so the bit rates can be worked
// out by hand. Several sinks finish their work in the destructor, which is why the tests put them
// in inner blocks or reset them before reading the results. The logger, console, verbosity and
// device root are shared by the whole process, and the tests that redirect the last three put them
// back.
ConfigFile channel(int videoID = 0) {
    ConfigFile cfg;
    SetEncoderConfigDefaults(cfg);
    cfg.videoID = videoID;
    cfg.settings.chan.profile = AL_PROFILE_AVC_HIGH;
    cfg.settings.chan.rc.frame_rate = 30;
    cfg.settings.chan.rc.clock_ratio = 1000;
    return cfg;
}

// One picture: a delimiter and a slice of `bytes` bytes in all, the slice ending the frame.
void add_picture(TestStream& s, size_t bytes, bool ends = true) {
    // The 11 bytes taken off cover the delimiter and what nal adds around its payload: 1250 bytes
    // in all asks for a payload of 1239. A size below 11 would wrap around, because size_t is
    // unsigned.
    s.add(avc_delimiter())
        .add(nal(0x41, bytes - 11), ends ? static_cast<uint32_t>(AL_SECTION_END_FRAME_FLAG) : 0u);
}

class OutputSinksTest : public ::testing::Test {
  protected:
    // The log goes into the test's own directory, where the writer error test reads it back.
    void SetUp() override { logger_instance().set_path(dir.path() + "/vaskolt.log"); }
    TempDir dir;
    FakeEncoderOutputs outputs;
};

TEST_F(OutputSinksTest, FirstPassGetsANullSinkAndNoFile) {
    ConfigFile cfg = channel();
    cfg.two_pass = 1;
    std::unique_ptr<IFrameSink> sink(CreateBitstreamWriter(dir.path() + "/Stream.bin", cfg));
    EXPECT_NE(dynamic_cast<NullFrameSink*>(sink.get()), nullptr);
    // This has to be checked before the second pass, which creates the same path.
    EXPECT_FALSE(dir.exists("Stream.bin"));
    cfg.two_pass = 2;
    sink.reset(CreateBitstreamWriter(dir.path() + "/Stream.bin", cfg));
    EXPECT_NE(dynamic_cast<BitstreamWriter*>(sink.get()), nullptr);
    EXPECT_TRUE(dir.exists("Stream.bin"));
}

TEST_F(OutputSinksTest, BitstreamWriterCountsPicturesHandsUnitsOnAndLeavesTheFileEmpty) {
    const ConfigFile cfg = channel(3);
    std::string console;
    {
        // The stream gets one byte less than the zeroed array, so the text stays terminated even
        // when the output fills it.
        char text[512] = {};
        FILE* out = fmemopen(text, sizeof text - 1, "w");
        SetConsoleOutput(out);
        const int verbosity = g_Verbosity;
        g_Verbosity = 10;
        {
            // The inner block destroys the writer while the console still points at the memory
            // stream.
            BitstreamWriter writer(dir.path() + "/Stream.bin", cfg);
            TestStream s;
            for (int i = 0; i < 3; ++i)
                add_picture(s, 1250);
            writer.ProcessFrame(s.get());
            writer.ProcessFrame(nullptr);
            EXPECT_EQ(writer.frames(), 3);
            EXPECT_EQ(writer.bytes(), 3750u);
            // Three pictures are counted but only two handed on, and the null frame doesn't
            // release the last one either. The 3 in the recorded name is the videoID of the
            // channel.
            EXPECT_EQ(outputs.callees(), (std::vector<std::string>{"record:3", "record:3"}));
        }
        g_Verbosity = verbosity;
        // The console must point away from the memory stream before that is closed, or later
        // output would go to a closed file.
        SetConsoleOutput(stdout);
        // Closing flushes the buffered text into the array, so the array can be read only
        // afterwards.
        std::fclose(out);
        console = text;
    }
    // The third picture arrived when the writer went: its last section ended a frame.
    EXPECT_EQ(outputs.callees(), (std::vector<std::string>{"record:3", "record:3", "record:3"}));
    EXPECT_EQ(dir.read("Stream.bin"), "");
    // 10,000 bits per picture at 30 pictures per second.
    EXPECT_NE(console.find("Achieved bitrate = 300.0000 Kbps"), std::string::npos) << console;
}

TEST_F(OutputSinksTest, BitstreamWriterSurvivesAWriterError) {
    ConfigFile cfg = channel(1);
    BitstreamWriter writer(dir.path() + "/Stream.bin", cfg);
    TestStream bad;
    // This filler unit ends in 0xFF instead of 0x80, so it is dropped with a log line.
    bad.add(avc_delimiter()).add({0, 0, 0, 1, 0x0C, 0xFF}, AL_SECTION_APP_FILLER_FLAG);
    writer.ProcessFrame(bad.get());
    TestStream good;
    add_picture(good, 40);
    add_picture(good, 40);
    writer.ProcessFrame(good.get());
    // Of the two good pictures only the first shows up here, since the writer is still alive and
    // holds the second.
    EXPECT_EQ(outputs.callees(), (std::vector<std::string>{"record:1"}));
    EXPECT_NE(dir.read("vaskolt.log").find("must end with 0x80; unit dropped"), std::string::npos);
}

// A relative output name lands below the device root: a folder that is not there fails the run.
TEST_F(OutputSinksTest, AnOutputFolderThatIsGoneFailsTheRun) {
    const std::string gone = dir.path() + "/gone";
    const std::string previous = host::device_root();
    host::set_device_root(gone);
    std::string message;
    try {
        BitstreamWriter writer("Stream.bin", channel());
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // Restored before the check, so that later tests see the previous root whatever the outcome.
    host::set_device_root(previous);
    EXPECT_EQ(message, "Can't open file for writing: '" + gone + "/Stream.bin'");
}

TEST_F(OutputSinksTest, BitrateWriterFile) {
    const std::string path = dir.path() + "/bitrate.json";
    {
        BitrateWriter writer(path, channel());
        TestStream s(1 << 20);
        add_picture(s, 4000);  // 32,000 bits
        add_picture(s, 1250);
        add_picture(s, 1250, false);  // held back until its end arrives
        writer.ProcessFrame(s.get());
        // The second picture has ended too, yet its line is not in the file. How a line ends
        // depends on what follows: a comma before another picture, a bracket after the last.
        EXPECT_EQ(read_file(path).size(),
                  0u + std::string("[{ \"line_type\" : \"header\", \"window size\" : 30, \"units\" "
                                   ": \"size in bytes, "
                                   "bitrate in Kbps\" },\n"
                                   "{ \"frame\" : 1, \"size \" : 4000, \"window bitrate\" : 960, "
                                   "\"bitrate alone\" : 960, "
                                   "\"total bitrate\" : 960},\n")
                           .size());
        TestStream t(1 << 20);
        // No delimiter comes first, so these 8 bytes join the picture held back from the other
        // buffer: 1250 + 8 = 1258.
        t.add({0, 0, 0, 1, 0x41, 1, 2, 3}, AL_SECTION_END_FRAME_FLAG);
        // With the three pictures above this makes 31, one more than the window of 30.
        for (int i = 0; i < 28; ++i)
            add_picture(t, 1250);
        writer.ProcessFrame(t.get());
    }
    const std::string text(reinterpret_cast<const char*>(read_file(path).data()),
                           read_file(path).size());
    // Until the window is full it averages what there is: (4000 + 1250) * 8 * 30 / 2 gives 630
    // Kbps for the second picture, and 6508 * 8 * 30 / 3 gives 520.64 for the third.
    const std::string golden_head =
        "[{ \"line_type\" : \"header\", \"window size\" : 30, \"units\" : \"size in bytes, "
        "bitrate in Kbps\" },\n"
        "{ \"frame\" : 1, \"size \" : 4000, \"window bitrate\" : 960, \"bitrate alone\" : 960, "
        "\"total bitrate\" : 960},\n"
        "{ \"frame\" : 2, \"size \" : 1250, \"window bitrate\" : 630, \"bitrate alone\" : 300, "
        "\"total bitrate\" : 630},\n"
        "{ \"frame\" : 3, \"size \" : 1258, \"window bitrate\" : 520.64, \"bitrate alone\" : "
        "301.92, \"total bitrate\" : 520.64},\n";
    EXPECT_EQ(text.substr(0, golden_head.size()), golden_head);
    // The 31st picture drops the first from the window: 29 pictures of 1250 and one of 1258.
    const std::string last =
        "{ \"frame\" : 31, \"size \" : 1250, \"window bitrate\" : 300.064, \"bitrate alone\" : "
        "300, \"total bitrate\" : 321.352}]\n";
    // The total rate still includes the first picture: 41,508 bytes * 8 * 30 / 31 is 321.352 Kbps.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
    // The search starts at 40 because the word in the first line ends before that position.
    EXPECT_EQ(text.find("header", 40), std::string::npos) << "one header";
}

TEST_F(OutputSinksTest, BitrateWriterWithoutPicturesCloses) {
    const std::string path = dir.path() + "/bitrate.json";
    { BitrateWriter writer(path, channel()); }
    // Without a picture the header isn't written either, so the closing bracket stands alone.
    EXPECT_EQ(dir.read("bitrate.json"), "]\n");
}

TEST_F(OutputSinksTest, RateControlStatistics) {
    EXPECT_THROW(SinkRateCtrlMeta(""), std::runtime_error);
    try {
        SinkRateCtrlMeta sink(dir.path() + "/none");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Output directory for stat does not exist");
    }
    auto sink = std::make_unique<SinkRateCtrlMeta>(dir.path());
    TestStream s;
    AL_TRateCtrlMetaData* meta = AL_RateCtrlMetaData_Create({64, 64}, 4, false);
    meta->uModeFlags = 1;
    meta->uNumBytes = 1234;
    meta->iMinQP = 20;
    meta->iMaxQP = 40;
    meta->uNumSkip = 3;
    meta->uNumIntra = 7;
    AL_Buffer_AddMetaData(s.get(), &meta->tMeta);
    sink->ProcessFrame(s.get());
    EXPECT_FALSE(dir.exists("motion_vectors.bin")) << "statistics alone open no vector file";
    // The same attached block is changed in place: the added bit asks for motion vectors, while
    // the null buffer below leaves none to write.
    meta->uModeFlags = 3;
    meta->pMVBuf = nullptr;
    sink->ProcessFrame(s.get());
    // The files are read only once the sink is gone, so that nothing is still waiting in its
    // buffers.
    sink.reset();
    const std::string line = "NumBytes: 1234, MinQP: 20, MaxQP: 40, NumSkip: 3, NumIntra: 7\n";
    EXPECT_EQ(dir.read("rate_ctrl_stats.txt"), line + line);
    EXPECT_EQ(dir.read("motion_vectors.bin"), "") << "no vector buffer, nothing written";
}

TEST_F(OutputSinksTest, Md5OfAPictureEqualsMd5sum) {
    const TFourCC nv12 = FOURCC('N', 'V', '1', '2');
    ConfigFile cfg = channel();
    cfg.rec_fourcc = nv12;
    AL_TBuffer* picture = AllocateDefaultYuvIOBuffer({64, 32}, nv12);
    ASSERT_NE(picture, nullptr);
    std::string bytes;
    for (int c = 0; c < AL_Buffer_GetChunkCount(picture); ++c) {
        uint8_t* data = AL_Buffer_GetDataChunk(picture, c);
        // The chunk number goes into the pattern, so chunks read in the wrong order would change
        // the digest.
        for (size_t i = 0; i < AL_Buffer_GetSizeChunk(picture, c); ++i)
            data[i] = static_cast<uint8_t>(i * 7 + c);
        bytes.append(reinterpret_cast<char*>(data), AL_Buffer_GetSizeChunk(picture, c));
    }
    {
        YuvMd5Calculator md5(dir.path() + "/rec.md5", cfg);
        md5.ProcessFrame(picture);
        // One digest runs over both pictures, which is why the expected value is taken from the
        // bytes written twice.
        md5.ProcessFrame(picture);
    }
    AL_Buffer_Destroy(picture);
    const std::string raw = dir.write("raw.yuv", bytes + bytes);
    // md5sum prints the file name after the digest; the first 32 characters are the digest in hex.
    const std::string expected = run_capture("md5sum '" + raw + "'").substr(0, 32);
    EXPECT_EQ(dir.read("rec.md5"), expected + "\n");
}

}  // namespace
