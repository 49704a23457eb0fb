// The decoder's command line: the system's vector, the preallocation grammar, the option kinds,
// the checks after parsing with their messages, and the help.
#include "mediacore/decoder/decoder_command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Puts an empty string in front, where a program name would stand, so the words begin at argv[1].
// The pointers refer to the strings held in words, which outlive the call.
DecoderChannelConfig parse(std::vector<std::string> words) {
    std::vector<const char*> argv{""};
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Returns the text of the std::runtime_error that parsing throws, or "" when the words are
// accepted, so one comparison covers both accepted and refused cases. An exception of another type
// passes through and fails the test.
std::string error_of(std::vector<std::string> words) {
    try {
        parse(words);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Builds the smallest command line that carries a preallocation text: the codec switch, an input,
// then the text.
std::vector<std::string> with_prealloc(const std::string& codec, const std::string& text) {
    return {codec, "-in", "test.h264", "--prealloc-args", text};
}

TEST(DecoderCommandLine, SystemVector) {
    const DecoderChannelConfig c =
        parse({"-avc", "-in", "test.h264", "--prealloc-args", "1920x1080:progr:420:8:AVC_HIGH:42",
               "--chID", "1", "--fps", "69"});
    EXPECT_EQ(c.settings.eCodec, AL_CODEC_AVC);
    EXPECT_EQ(c.input, "test.h264");
    EXPECT_EQ(c.output, "dec.yuv");
    EXPECT_TRUE(c.writeYuv);
    EXPECT_TRUE(c.preallocation);
    const AL_TStreamSettings& s = c.settings.tStream;
    EXPECT_EQ(s.tDim.iWidth, 1920);
    // The AVC height is rounded up to a multiple of 16: 1080 is 67.5 times 16, so it becomes 1088,
    // while 1920 already fits and stays.
    EXPECT_EQ(s.tDim.iHeight, 1088);
    EXPECT_EQ(s.eSequenceMode, AL_SM_PROGRESSIVE);
    EXPECT_EQ(s.eChroma, AL_CHROMA_4_2_0);
    EXPECT_EQ(s.iBitDepth, 8);
    EXPECT_EQ(s.eProfile, static_cast<uint32_t>(AL_PROFILE_AVC_HIGH));
    EXPECT_EQ(s.iLevel, 42);
    EXPECT_EQ(c.chID, 1);
    EXPECT_EQ(c.fps, 69);
    EXPECT_TRUE(c.settings.bForceFrameRate);
    // The rate is held in thousandths and divided by the clock ratio: 69000 / 1000 gives the 69
    // frames a second that were asked for.
    EXPECT_EQ(c.settings.uFrameRate, 69000u);
    EXPECT_EQ(c.settings.uClkRatio, 1000u);
    EXPECT_EQ(c.devices, std::set<std::string>{"/dev/hwcodecDecodeIP"});
}

// Each row must give exactly its message, so the table also fixes which check fires first.
// "progress" fails on its separator because the text goes on after "progr", while "intxx" has the
// expected five letters and gets as far as the format check. AVC levels are accepted at both ends,
// 10 and 62, and refused one step outside, at 9 and 63. An unknown profile name gives the same
// message as a profile of the other codec.
TEST(DecoderCommandLine, PreallocationGrammar) {
    const struct {
        const char* codec;
        const char* text;
        const char* error;  // "" when accepted
    } cases[] = {
        {"-avc", "1920x1080:progr:420:8:AVC_HIGH:42:3", ""},
        {"-avc", "1920x1080:progr:420:8:AVC_HIGH:42:3:5", "wrong prealloc arguments format"},
        {"-avc", "1920x1080:progress:420:8:AVC_HIGH:42", "wrong prealloc arguments separator"},
        {"-avc", "1920x1080:progr:420:8:AVC_HIGH:42:", ""},
        {"-avc", "1920x1080:progr:420:8:AVC_HIGH:42;", "wrong prealloc arguments separator"},
        {"-avc", "1920x1080:progr:420:8:100:40", ""},
        {"-hevc", "1280x720:progr:420:8:AVC_HIGH:31", "The profile does not match the codec"},
        {"-avc", "1280x720:progr:420:8:NOPE:31", "The profile does not match the codec"},
        {"-avc", "1280x720:progr:420:8:AVC_HIGH:9", "The level does not match the codec"},
        {"-avc", "1280x720:progr:420:8:AVC_HIGH:63", "The level does not match the codec"},
        {"-avc", "1280x720:progr:420:8:AVC_HIGH:10", ""},
        {"-avc", "1280x720:progr:420:8:AVC_HIGH:62", ""},
        {"-hevc", "1920x1080:progr:422:10:HEVC_MAIN:5", "The level does not match the codec"},
        {"-avc", "1280x720:progr:411:8:AVC_HIGH:31", "wrong prealloc chroma format"},
        {"-avc", "1280x720:intxx:420:8:AVC_HIGH:31", "wrong prealloc video format"},
        {"-avc", "1280:720:progr:420:8:AVC_HIGH:31", "wrong prealloc arguments separator"},
        {"-avc", "1280x720", "wrong prealloc arguments separator"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(with_prealloc(c.codec, c.text)), c.error) << c.text;

    // The seventh field, the reference count, is optional. A closing colon with nothing after it
    // is accepted and leaves the count at 0.
    EXPECT_EQ(parse(with_prealloc("-avc", "1920x1080:progr:420:8:AVC_HIGH:42:3"))
                  .settings.tStream.iMaxRef,
              3);
    EXPECT_EQ(
        parse(with_prealloc("-avc", "1920x1080:progr:420:8:AVC_HIGH:42:")).settings.tStream.iMaxRef,
        0);
    const AL_TStreamSettings numeric =
        parse(with_prealloc("-avc", "1920x1080:progr:420:8:100:40")).settings.tStream;
    // A profile given as a number is stored as it stands, without passing through the name table.
    EXPECT_EQ(numeric.eProfile, 100u);
    const AL_TStreamSettings hd =
        parse(with_prealloc("-avc", "1280x720:progr:420:8:AVC_HIGH:31")).settings.tStream;
    EXPECT_EQ(hd.tDim.iWidth, 1280);
    EXPECT_EQ(hd.tDim.iHeight, 720);
    const AL_TStreamSettings hevc =
        parse(with_prealloc("-hevc", "1924x1082:inter:444:8:HEVC_MAIN:41")).settings.tStream;
    // HEVC sizes are rounded up to a multiple of 8, not 16: 1924 becomes 1928, which is no
    // multiple of 16, and 1082 becomes 1088.
    EXPECT_EQ(hevc.tDim.iWidth, 1928);
    EXPECT_EQ(hevc.tDim.iHeight, 1088);
    // The top byte of a profile tells the codecs apart: 1 for HEVC, 0 for AVC.
    EXPECT_EQ(hevc.eProfile >> 24, 1u);
}

// The low byte of an AVC profile is the standard's profile number, 100 for High and 77 for Main.
// The higher bits can hold more, hence the mask. Names are case sensitive, and an unknown one
// gives -1.
TEST(DecoderCommandLine, Profiles) {
    EXPECT_EQ(profile_from_name("AVC_HIGH") & 0xFF, 100);
    EXPECT_EQ(profile_from_name("AVC_MAIN") & 0xFF, 77);
    EXPECT_EQ(profile_from_name("AVC_BASELINE"), profile_from_name("AVC_C_BASELINE"));
    EXPECT_EQ(profile_from_name("HEVC_MAIN_444") >> 24, 1);
    EXPECT_EQ(profile_from_name("XAVC_LONG_GOP_HIGH_422_MXF") >> 24, 0);
    EXPECT_EQ(profile_from_name("avc_high"), -1);
}

TEST(DecoderCommandLine, OptionKinds) {
    const std::vector<std::string> in = {"-in", "x.h264"};
    // Puts the input option before the words under test, since a command line without an input is
    // refused before its settings can be looked at.
    auto with = [&in](std::vector<std::string> more) {
        more.insert(more.begin(), in.begin(), in.end());
        return parse(more);
    };
    // The number is added to 1000: 1 gives 1001. Text that is no number adds nothing and raises no
    // error.
    EXPECT_EQ(with({"--clk", "1"}).settings.uClkRatio, 1001u);
    EXPECT_EQ(with({"--clk", "x"}).settings.uClkRatio, 1000u);
    // A single number sets both coordinates, while "3,7" sets them apart. The option is accepted
    // only together with preallocation, so this case brings its own full vector.
    const DecoderChannelConfig positioned =
        parse({"-avc", "-in", "x", "--prealloc-args", "1280x720:progr:420:8:AVC_HIGH:31",
               "--output-position", "64"});
    EXPECT_EQ(positioned.settings.tOutputPosition.iX, 64);
    EXPECT_EQ(positioned.settings.tOutputPosition.iY, 64);
    EXPECT_EQ(parse_output_position("3,7").iY, 7);
    EXPECT_EQ(error_of({"-in", "x", "--output-position", "64"}),
              " --output-position requires preallocation");
    EXPECT_EQ(with({"--exit-on", "WARNING"}).exitCondition, DEC_WARNING);
    EXPECT_EQ(with({"--exit-on", "e"}).exitCondition, DEC_ERROR);
    EXPECT_EQ(error_of({"-in", "x", "--exit-on", "often"}), "wrong exit condition");
    EXPECT_EQ(with({"--bitdepth", "10bits"}).outputBitDepth, 10);
    EXPECT_EQ(with({"--bitdepth", "stream"}).outputBitDepth, -2);
    EXPECT_EQ(error_of({"-in", "x", "--bitdepth", "9"}), "Unsupported output bitdepth");
    // The characters are packed with the first one in the lowest byte: 'Y' is 0x59 and '8' is
    // 0x38, giving 0x3859.
    EXPECT_EQ(with({"--output-format", "Y8"}).outputFourCC, 0x3859u);
    // The prefix chooses the base: 0x1e is 30, and the leading zero makes 010 octal, so 8. Unlike
    // --clk, this option refuses text with anything left after the number.
    EXPECT_EQ(with({"--conceal-max-fps", "0x1e"}).settings.uConcealMaxFps, 30);
    EXPECT_EQ(with({"--conceal-max-fps", "010"}).settings.uConcealMaxFps, 8);
    EXPECT_EQ(error_of({"-in", "x", "--conceal-max-fps", "30fps"}),
              "Expected an uint32_t, (AL_PADDR), got '30fps'");
    // --noyuv wins over an output name even when the name comes later, and the name is cleared.
    const DecoderChannelConfig noyuv = with({"--noyuv", "-o", "named.yuv"});
    EXPECT_FALSE(noyuv.writeYuv);
    EXPECT_EQ(noyuv.output, "");
    // A rate of 0 counts as no rate: the frame rate is not forced, fps falls back to 30 and the
    // stream settings keep their own default of 60000, that is 60 frames a second.
    const DecoderChannelConfig slow = with({"--fps", "0"});
    EXPECT_EQ(slow.fps, 30);
    EXPECT_FALSE(slow.settings.bForceFrameRate);
    EXPECT_EQ(slow.settings.uFrameRate, 60000u);
    EXPECT_EQ(with({"--fps", "25"}).settings.uFrameRate, 25000u);
    EXPECT_EQ(with({"--slicelat"}).settings.eDpbMode, AL_DPB_NO_REORDERING);
    EXPECT_EQ(error_of({"-in", "x", "--ff", "tiled"}), "Invalid buffer format");
    EXPECT_EQ(with({"--t", "0"}).framesToTrace, 1);
}

// Compares whole messages, including the leading space that some of them have. --split-from-sizes
// turns on splitting by itself, which is why it fails with the message of --split-input.
TEST(DecoderCommandLine, Errors) {
    const struct {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"-in", "x", "--bogus"}, "Unknown option: '--bogus', use --help to get help"},
        {{"-in"}, "Unexpected end of command line, use -h to get help"},
        {{"-in", "x", "--device", "/dev/a", "--select-device-with-lowest-available-resources"},
         "Cannot use both --device and --select-device-with-lowest-available-resources flags "
         "together"},
        {{"-in", "x", "--split-input"}, " --split-input requires preallocation"},
        {{"-in", "x", "--split-from-sizes", "sizes.txt"}, " --split-input requires preallocation"},
        {{"-avc"}, "No input file specified (use -h to get help)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(c.words), c.error) << c.words.back();
}

// Help, JSON help and version come back as flags in the result, without an input file and without
// an exception, so the caller decides how to end. GoogleTest allows one stdout capture at a time,
// so each one is closed before the next begins.
TEST(DecoderCommandLine, HelpVersionAndJsonReturnWithoutEndingTheProcess) {
    testing::internal::CaptureStdout();
    const DecoderChannelConfig help = parse({"-h"});
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(help.help);
    // rfind with position 0 can match only at the start, so the usage line must be the very first
    // output.
    EXPECT_EQ(text.rfind("Usage:  -in <bitstream_file> -out <yuv_file> [options]\nOptions:\n", 0),
              0u);
    EXPECT_NE(text.find("\n  --timeout <number>       Specify timeout in seconds\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n  [Run]\n"), std::string::npos);
    EXPECT_NE(text.find("\n\n  [Trace && Debug]\n"), std::string::npos);
    EXPECT_NE(text.find("\n\n  [Deprecated]\n  --lowref,-lowref"), std::string::npos);
    EXPECT_NE(text.find("  --device                 Path of the driver device(s) file(s) used to "
                        "talk with the IP. Default(s) are: /dev/hwcodecDecodeIP\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nExamples:\n   -avc  -in bitstream.264 -out decoded.yuv -bd 8 \n   "
                        "-hevc -in bitstream.265 -out decoded.yuv -bd 10\n\n"),
              std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(parse({"--help-json"}).helpJson);
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(parse({"--version"}).version);
    // The version text is not compared, but the call is still needed to end the capture and
    // restore stdout.
    testing::internal::GetCapturedStdout();
}

// The base follows the prefix, in either case of the x: 017 is 1 * 8 + 7 = 15. An empty string
// throws and does not read as 0. The type name is the one quoted in the error message for a
// malformed number.
TEST(DecoderCommandLine, UintParsing) {
    EXPECT_EQ(parseUint("0x10"), 16u);
    EXPECT_EQ(parseUint("0X10"), 16u);
    EXPECT_EQ(parseUint("017"), 15u);
    EXPECT_THROW(parseUint(""), std::runtime_error);
    EXPECT_EQ(type_name_for_unsigned_int(), "uint32_t, (AL_PADDR)");
}

}  // namespace
