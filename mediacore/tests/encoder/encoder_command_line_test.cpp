// The encoder command line: the engine's seven words with its settings file, the option table,
// channel splitting, the settings-file-first rule and help inside the engine.
#include "mediacore/encoder/encoder_command_line.h"

#include <gtest/gtest.h>

#include <functional>

#include "mediacore/encoder/config/cfg_values.h"
#include "mediacore/encoder/vcu_config.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_rtos.h"

namespace {

using Words = std::vector<std::string>;

// One run's result. An empty error means that no std::runtime_error was thrown. The outcome keeps
// its initial kRun when parsing throws, so a check that expects success has to look at error as
// well.
struct Parsed {
    ConfigFile cfg;
    CommandLineOutcome outcome = CommandLineOutcome::kRun;
    std::string error, out, err;
};

// Runs the words through the defaults, ParseCommandLine and, for kRun only, CompleteEncoderConfig.
// After a help or version run the configuration therefore holds the parsed values without the
// completion step. Only std::runtime_error becomes text; another exception type would leave this
// function with the console capture still on.
Parsed parse(const Words& words) {
    Parsed p;
    SetEncoderConfigDefaults(p.cfg);
    CfgParser parser;
    // These pointers borrow the strings in words, which the caller keeps alive for the whole call.
    // There is no closing null pointer, so the count passed with them is the only bound.
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    // GoogleTest allows one capture per stream at a time. Both are collected behind the catch, so
    // a parse that throws also ends its capture and the next call can start a new one.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        p.outcome = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), p.cfg, parser);
        // Completion sits inside the try so that an error it raises is reported in the same field
        // as a parse error.
        if (p.outcome == CommandLineOutcome::kRun) CompleteEncoderConfig(p.cfg);
    } catch (const std::runtime_error& e) {
        p.error = e.what();
    }
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// Gives each test a sandbox in which vcu_config_data_init has prepared channel 3 as 1920x1080, 30
// frames per second and 8000 Kbits/s. The tests read that as /tmp/encode_3.cfg, and their expected
// defaults come from these numbers.
class EncoderCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        // g_Verbosity is global to the process, so its value is kept here and put back in
        // TearDown; otherwise the level set here would carry over into later tests.
        verbosity_ = g_Verbosity;
        g_Verbosity = 10;
        // Writing a placeholder makes the tmp folder exist before the settings are written into
        // it.
        root.write("tmp/.keep", "");
        ASSERT_TRUE(vcu_config_data_init(3, 1920, 1080, 30, 8000));
    }
    void TearDown() override { g_Verbosity = verbosity_; }
    testing_support::SandboxRoot root;
    int verbosity_ = 1;
};

TEST_F(EncoderCommandLine, TheEnginesSevenWords) {
    // The empty first word takes the place of the program name, which is why seven words carry
    // only three options.
    const Parsed p = parse({"", "-cfg", "/tmp/encode_3.cfg", "--chID", "1", "--videoID", "3"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.outcome, CommandLineOutcome::kRun);
    EXPECT_EQ(p.out + p.err, "") << "no console output";
    EXPECT_EQ(p.cfg.chID, 1);
    EXPECT_EQ(p.cfg.videoID, 3);
    EXPECT_EQ(p.cfg.strict_mode, 1);
    // The command line names /tmp, but the folder comes back below the sandbox root: file paths
    // are resolved against that root.
    EXPECT_EQ(p.cfg.settings_folder, root.path() + "/tmp");
    const AL_TEncChanParam& chan = p.cfg.settings.chan;
    EXPECT_EQ(chan.width, 1920);
    EXPECT_EQ(chan.height, 1080);
    EXPECT_EQ(chan.src_width, 1920);
    EXPECT_EQ(chan.src_height, 1080);
    // The settings carry Kbits/s and the channel bits/s: 8000 x 1000 = 8000000.
    EXPECT_EQ(chan.rc.target_bit_rate, 8000000u);
    EXPECT_EQ(chan.rc.max_bit_rate, 8000000u);
    EXPECT_EQ(chan.rc.cpb_size, 90000u);
    EXPECT_EQ(chan.rc.initial_removal_delay, 90000u);
    EXPECT_EQ(chan.profile, AL_PROFILE_AVC_HIGH);
    EXPECT_EQ(p.cfg.devices, (std::vector<std::string>{"/dev/hwcodecIP"}));
    EXPECT_EQ(p.cfg.input_frame_rate, 30u) << "taken from the rate control";
    EXPECT_EQ(p.cfg.max_picture, 0x7FFFFFFF);
    EXPECT_EQ(p.cfg.src_bit_depth, 8);
    EXPECT_EQ(p.cfg.rec_fourcc, cfg_fourcc_from_name("NV12"));
    EXPECT_EQ(p.cfg.bitstream_file, "Stream.bin");
}

// The same faulty file is read in two ways. With -cfg the error is thrown; with -cfg-permissive it
// is only written to stderr, and the options behind the file, here --chID 2, still apply.
TEST_F(EncoderCommandLine, AnErrorInTheSettingsFileIsFatal) {
    root.write("tmp/encode_4.cfg", "[INPUT]\nWidth=oops\n");
    const Parsed p = parse({"", "-cfg", "/tmp/encode_4.cfg", "--chID", "0"});
    EXPECT_NE(p.error, "");
    const Parsed q = parse({"", "-cfg-permissive", "/tmp/encode_4.cfg", "--chID", "2"});
    EXPECT_EQ(q.error, "");
    EXPECT_EQ(q.cfg.chID, 2);
    EXPECT_NE(q.err.find("Error: "), std::string::npos) << q.err;
}

// One row of the option table: the extra words and the check that receives the result of parsing
// them.
struct OptionCase {
    const char* name;
    Words words;  // behind "-cfg /tmp/encode_3.cfg"
    std::function<void(const Parsed&)> check;
};

// Each row is parsed from fresh defaults and the same settings file, so a value differs from the
// file only through the row's own words.
TEST_F(EncoderCommandLine, OptionTable) {
    const std::vector<OptionCase> cases = {
        {"bitrate",
         {"--bitrate", "8000", "--max-bitrate", "9000"},
         [](const Parsed& p) {
             EXPECT_EQ(p.cfg.settings.chan.rc.target_bit_rate, 8000000u);
             EXPECT_EQ(p.cfg.settings.chan.rc.max_bit_rate, 9000000u);
         }},
        {"largest bitrate",
         {"--bitrate", "4294967"},
         [](const Parsed& p) { EXPECT_EQ(p.cfg.settings.chan.rc.target_bit_rate, 4294967000u); }},
        {"bitrate too large",
         {"--bitrate", "4294968"},
         [](const Parsed& p) {
             // The limit comes from the 32-bit bits/s field: 4294967 x 1000 = 4294967000 still
             // fits below 4294967295, while 4294968 x 1000 = 4294968000 does not.
             EXPECT_EQ(p.error, "--bitrate must be between 0 and 4294967 Kbits/s, got 4294968");
         }},
        {"negative max bitrate",
         {"--max-bitrate", "-1"},
         [](const Parsed& p) {
             EXPECT_NE(p.error.find("--max-bitrate must be"), std::string::npos);
         }},
        {"framerate as the settings line",
         {"--framerate", "25"},
         [](const Parsed& p) {
             EXPECT_EQ(p.cfg.settings.chan.rc.frame_rate, 25);
             // The input rate follows the overridden rate control value and not the 30 from the
             // settings file.
             EXPECT_EQ(p.cfg.input_frame_rate, 25u);
         }},
        {"chroma 4:2:2",
         {"--chroma-mode", "CHROMA_4_2_2"},
         [](const Parsed& p) { EXPECT_EQ(p.cfg.settings.chan.pic_format, 0x0288u); }},
        {"chroma unknown",
         {"--chroma-mode", "YUV"},
         [](const Parsed& p) { EXPECT_EQ(p.error, "Unknown chroma mode: \"YUV\""); }},
        {"out bit depth 10",
         {"--out-bitdepth", "10"},
         [](const Parsed& p) {
             // The mask leaves out the chroma part. The low byte holds the depth twice, one hex
             // digit each, so 10 gives 0xAA just as 8 gives the 0x88 in the 4:2:2 row.
             EXPECT_EQ(p.cfg.settings.chan.pic_format & 0xFFu, 0xAAu);
             EXPECT_EQ(p.cfg.src_bit_depth, 10);
         }},
        {"out bit depth 16",
         {"--out-bitdepth", "16"},
         [](const Parsed& p) {
             // A depth has four bits in the format, so 15 is the largest value that fits; 16 would
             // spill into the neighbouring digit.
             EXPECT_EQ(p.error, "Unsupported output bit depth 16, use 0 to 15");
         }},
        {"HEVC still picture",
         {"--max-picture", "5", "--profile", "HEVC_MAIN_STILL"},
         [](const Parsed& p) { EXPECT_EQ(p.cfg.max_picture, 1); }},
        {"profile unknown",
         {"--profile", "AVC_NOPE"},
         [](const Parsed& p) { EXPECT_NE(p.error, ""); }},
        {"devices in order",
         {"--device", "/dev/a", "--device", "/dev/b"},
         [](const Parsed& p) {
             // Repeated --device words add up in their order, and the default /dev/hwcodecIP is no
             // longer in the list once a device is named.
             EXPECT_EQ(p.cfg.devices, (std::vector<std::string>{"/dev/a", "/dev/b"}));
         }},
        {"set",
         {"--set", "[INPUT]Width=512"},
         [](const Parsed& p) {
             EXPECT_EQ(p.cfg.input_width, 512);
             EXPECT_EQ(p.cfg.settings.chan.width, 512);
         }},
        {"a larger dynamic input",
         {"--set", "[DYNAMIC_INPUT]\nYUVFile=d.yuv\nWidth=2048\nHeight=1152"},
         [](const Parsed& p) {
             // The dynamic input's 2048x1152 exceeds the main input's 1920x1080, and the channel
             // has to be set up for the larger size.
             EXPECT_EQ(p.cfg.settings.chan.width, 2048);
             EXPECT_EQ(p.cfg.settings.chan.src_height, 1152);
         }},
        {"md5 deprecated",
         {"--md5", "rec.md5"},
         [](const Parsed& p) {
             EXPECT_EQ(p.cfg.md5RecFile, "rec.md5");
             EXPECT_NE(p.out.find("deprecated options"), std::string::npos) << p.out;
         }},
        {"md5 deprecated, quiet",
         {"--md5", "rec.md5", "-q"},
         [](const Parsed& p) {
             EXPECT_EQ(p.cfg.md5RecFile, "rec.md5");
             // -q comes after --md5 and still silences the notice, so the order of the two words
             // does not matter.
             EXPECT_EQ(p.out, "");
         }},
        {"switches and numbers",
         {"--no-output", "--loop", "--slicelat", "--sliceQP", "-5", "--gop-length", "30",
          "--gop-numB", "2", "--level", "300", "--input-sleep", "-1", "--rec-format", "I420"},
         [](const Parsed& p) {
             EXPECT_TRUE(p.cfg.disable_bitstream_output);
             EXPECT_TRUE(p.cfg.loop);
             EXPECT_TRUE(p.cfg.settings.chan.subframe_latency);
             // A value may begin with a dash: -5 is taken as the argument of --sliceQP and not as
             // another option.
             EXPECT_EQ(p.cfg.settings.chan.rc.initial_qp, -5);
             EXPECT_EQ(p.cfg.settings.chan.gop.length, 30);
             EXPECT_EQ(p.cfg.settings.chan.gop.num_b, 2);
             // 300 - 256 = 44; the excess is dropped without an error.
             EXPECT_EQ(p.cfg.settings.chan.level, 44) << "300 kept to 8 bits";
             // -1 wraps round to the largest unsigned 64-bit number.
             EXPECT_EQ(p.cfg.input_sleep, UINT64_MAX);
             EXPECT_EQ(p.cfg.rec_fourcc, cfg_fourcc_from_name("I420"));
         }},
        {"gop mode unknown",
         {"--gop-mode", "NOPE"},
         [](const Parsed& p) { EXPECT_NE(p.error, ""); }},
        {"a --set error after the settings file names --set, not the file",
         {"--set", "[RATE_CONTROL]\nMaxPictureSize.I=5000000"},
         [](const Parsed& p) {
             // The value is scaled by 1000 before the range check: 5000000 becomes 5000000000,
             // above 4294967295. Searching with rfind from position 0 tests the beginning only, so
             // the message may go on after it.
             EXPECT_EQ(p.error.rfind("--set: while parsing identifier MaxPictureSize.I: value "
                                     "5000000000 does not fit 32-bit unsigned",
                                     0),
                       0u)
                 << p.error;
         }},
        {"value missing",
         {"--set"},
         [](const Parsed& p) {
             EXPECT_EQ(p.error, "Unexpected end of command line, use -h to get help");
         }},
        {"settings file after another option",
         {"--chID", "1", "-cfg", "/tmp/encode_3.cfg"},
         [](const Parsed& p) {
             // The loop below has already put a settings file first, so this is a second one, and
             // it is refused because --chID stands before it.
             EXPECT_EQ(p.error,
                       "Configuration files should be specified first, use -h to get help");
         }},
        {"help after everything applied",
         {"--videoID", "5", "--help"},
         [](const Parsed& p) {
             EXPECT_EQ(p.error, "");
             EXPECT_EQ(p.outcome, CommandLineOutcome::kPrinted);
             EXPECT_EQ(p.cfg.videoID, 5);
             EXPECT_EQ(p.out.rfind("Usage: prog -cfg <configfile> [options]\nOptions:\n", 0), 0u);
             EXPECT_NE(p.out.find("  [Rate Control && GOP]"), std::string::npos);
             EXPECT_NE(p.out.find("\nExamples:\n  prog -cfg test/config/encode_simple.cfg"),
                       std::string::npos);
         }},
        {"help with a bad option",
         {"--help", "--nope"},
         [](const Parsed& p) {
             // The bad word comes after --help and still wins: no usage text is printed until the
             // whole line has parsed.
             EXPECT_NE(p.error, "");
             EXPECT_EQ(p.out, "");
         }},
        {"json help",
         {"--help-json"},
         [](const Parsed& p) {
             EXPECT_EQ(p.outcome, CommandLineOutcome::kPrinted);
             EXPECT_NE(p.out.find("\"name\":\"--bitrate\""), std::string::npos);
         }},
        {"version",
         {"--version"},
         [](const Parsed& p) {
             EXPECT_EQ(p.outcome, CommandLineOutcome::kPrinted);
             EXPECT_NE(p.out.find("VCU - |AVC|HEVC| Encoder Application v1.0.84"),
                       std::string::npos);
         }},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The name given here is the one the help rows expect in the usage line and the examples.
        Words words = {"prog", "-cfg", "/tmp/encode_3.cfg"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        c.check(parse(words));
        // A row such as the quiet one may change the global level, which must not silence the
        // output a later row looks for.
        g_Verbosity = 10;
    }
}

TEST(SplitChannelArgs, ListsPerChannel) {
    std::vector<std::vector<std::string>> lists;
    const char* argv[] = {"app", "-cfg", "a.cfg", "--next-chan", "-cfg", "b.cfg"};
    // The result is the index of the last list, one less than the number of lists. Each list
    // starts with the program name, so it can be parsed as a command line of its own.
    EXPECT_EQ(SplitChannelArgs(lists, 6, argv), 1);
    EXPECT_EQ(lists[0], (std::vector<std::string>{"app", "-cfg", "a.cfg"}));
    EXPECT_EQ(lists[1], (std::vector<std::string>{"app", "-cfg", "b.cfg"}));

    std::vector<const char*> many{"app"};
    for (int i = 0; i < 63; ++i)
        many.push_back("--next-chan");
    // 63 separators give the 64 lists that are allowed. The vector still holds the two lists from
    // above, so the size of 64 also shows that old content is replaced and not added to.
    EXPECT_EQ(SplitChannelArgs(lists, static_cast<int>(many.size()), many.data()), 63);
    EXPECT_EQ(lists.size(), 64u);
    many.push_back("--next-chan");
    try {
        SplitChannelArgs(lists, static_cast<int>(many.size()), many.data());
        // Reached only if the 64th separator, which would open a 65th list, is accepted without an
        // exception.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Too many channels");
    }
}

}  // namespace
