/*
 * Turns one channel's argument words into its settings record and fills in what depends on the
 * whole set of words. ParseCommandLine first registers the options with handlers bound to the
 * record or to locals, then runs the parser over argv, so the words take effect during parse and
 * not at registration. Enumerated options borrow the settings language by parsing a one-key text
 * on a scratch record, while settings files, --set and --framerate parse straight into the real
 * one. Picture size and bit depth are derived after the last word. CompleteEncoderConfig is a
 * separate later step that fills gaps still open in the record.
 */
#include "mediacore/encoder/encoder_command_line.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "mediacore/encoder/codec_device.h"
#include "mediacore/encoder/command_line_parser.h"
#include "mediacore/encoder/config/cfg_file.h"
#include "mediacore/encoder/config/cfg_parser.h"
#include "mediacore/encoder/config/cfg_scaling_list.h"
#include "mediacore/encoder/config/cfg_values.h"
#include "platform/host_paths.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_rtos.h"

// These values belong to the process and not to a ConfigFile: a parse that names them changes them
// for the other channels too, and a parse that does not name them leaves the earlier value
// standing.
int32_t sourceStrideHeight = -1;
int32_t sourceStride = -1;
bool multiChunk = false;
bool consoleColorEnabled = true;

namespace {

constexpr const char* kNextChannel = "--next-chan";
constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionPatch = 84;
constexpr const char* kCopyright = "Copyright (C) 2026 Vaskolt. All rights reserved.";
// The largest depth that fits in four bits, because apply_bit_depth stores the depth in each half
// of the low byte.
constexpr uint32_t kMaxOutBitDepth = 15;

struct ChromaWord {
    const char* word;
    uint32_t mode;
};
// Two words share mode 0, so either spelling gives the same picture format word. The mode must fit
// in four bits, since --chroma-mode places it in bits 8 to 11.
const ChromaWord kChromaWords[] = {
    {"CHROMA_MONO", 0},  {"CHROMA_4_0_0", 0}, {"CHROMA_4_2_0", 1},
    {"CHROMA_4_2_2", 2}, {"CHROMA_4_4_4", 3},
};

// Has to list the same four spellings that ParseCommandLine registers for settings files. A
// spelling missing here would count as an ordinary option and make a later settings file fail the
// order check.
bool is_cfg_option(const std::string& word) {
    return word == "-cfg" || word == "-cfg-permissive" || word == "--cfg" ||
           word == "--cfg-permissive";
}

// A bit rate in Kbits/s as the codec's bits per second; refused when it does not fit.
uint32_t kbits_to_bits(const std::string& option, int kbits) {
    // Widened before the multiplication, because 3000000 Kbits/s is already 3000000000 and
    // overflows a 32-bit int. The largest accepted input is 4294967, giving 4294967000; 4294968 is
    // refused.
    const int64_t bits = static_cast<int64_t>(kbits) * 1000;
    if (bits < 0 || bits > static_cast<int64_t>(UINT32_MAX))
        throw std::runtime_error(option + " must be between 0 and " +
                                 std::to_string(UINT32_MAX / 1000) + " Kbits/s, got " +
                                 std::to_string(kbits));
    return static_cast<uint32_t>(bits);
}

// Compares only the bits that the masks keep. The first two tests need bit 16 set and ignore the
// rest of bits 8 to 23; the third ignores that whole range, so 0x01000003 and 0x01010003 both
// match. A match makes ParseCommandLine limit the run to one picture.
bool is_still_profile(uint32_t profile) {
    return (profile & 0xFF0100FFu) == 0x01010002u || (profile & 0xFF0100FFu) == 0x01010004u ||
           (profile & 0xFF0000FFu) == 0x01000003u;
}

// Takes the parser itself because the option list comes from what was registered on it; it has to
// be called after the registrations.
void print_help(const CommandLineParser& opt, const std::string& program) {
    std::cout << "Usage: " << program << " -cfg <configfile> [options]" << std::endl;
    std::cout << "Options:" << std::endl;
    opt.usage();
    std::cout << std::endl << "Examples:" << std::endl;
    std::cout << "  " << program
              << " -cfg test/config/encode_simple.cfg -r rec.yuv -o output.hevc -i input.yuv"
              << std::endl;
}

void print_version() {
    LogVerbose(1, "%s - %s v%d.%d.%d - %s\n", "VCU", "|AVC|HEVC| Encoder Application",
               kVersionMajor, kVersionMinor, kVersionPatch, kCopyright);
    // The colour is read before it is changed and put back afterwards, so that later console
    // output keeps the caller's colour.
    const EConColor previous = GetConsoleColor();
    SetConsoleColor(CC_YELLOW);
    LogVerbose(1, "%s\n\n", "Confidential material");
    SetConsoleColor(previous);
    LogVerbose(1, "Codec kit stand-in (software H.264/H.265), built %s %s\n", __DATE__, __TIME__);
}

// Step 7 of a parse: the encoded and source sizes from the largest input.
void apply_picture_size(ConfigFile& cfg) {
    // Width and height are maximised separately, so the result can be a size that no single input
    // has: 1920x1080 together with 1080x1920 gives 1920x1920.
    int32_t max_w = cfg.input_width, max_h = cfg.input_height;
    for (const DynamicInput& input : cfg.dynamic_inputs) {
        max_w = std::max(max_w, input.width);
        max_h = std::max(max_h, input.height);
    }
    AL_TEncChanParam& chan = cfg.settings.chan;
    chan.width = chan.src_width = static_cast<uint16_t>(max_w);
    chan.height = chan.src_height = static_cast<uint16_t>(max_h);
    // With cropping on, only the encoded size shrinks to the crop window. The source size set just
    // above stays at the full picture, which is what the source still delivers.
    if (chan.src_crop.enable) {
        chan.width = chan.src_crop.width;
        chan.height = chan.src_crop.height;
    }
}

// Step 8: the output bit depth into both nibbles; the source depth from the word.
void apply_bit_depth(ConfigFile& cfg, int out_bit_depth) {
    // A reference, so the change below lands in the channel settings and the depth calls at the
    // end read the updated word.
    uint32_t& word = cfg.settings.chan.pic_format;
    // -1 means that no depth option was given, and the depths already in the word stand. An
    // explicit negative value other than -1 is refused.
    if (out_bit_depth != -1) {
        if (out_bit_depth < 0 || static_cast<uint32_t>(out_bit_depth) > kMaxOutBitDepth)
            throw std::runtime_error("Unsupported output bit depth " +
                                     std::to_string(out_bit_depth) + ", use 0 to 15");
        const uint32_t depth = static_cast<uint32_t>(out_bit_depth);
        // Keeps bits 8 to 15, which hold the chroma mode among others, and replaces the low byte:
        // depth 10 turns 0x0188 into 0x01AA.
        word = (word & 0xFF00u) | (depth << 4) | depth;
    }
    // There is one source depth for both planes, so the deeper one decides: luma 8 with chroma 10
    // gives 10.
    cfg.src_bit_depth =
        static_cast<uint8_t>(std::max(AL_GetLumaBitDepth(word), AL_GetChromaBitDepth(word)));
}

}  // namespace

// For the words app -i a --next-chan -i b the lists are "app -i a" and "app -i b", and the result
// is 1. The result is an index, so the number of lists is one more. With argc 0 there is still one
// list, an empty one, and the result is 0.
int SplitChannelArgs(std::vector<std::vector<std::string>>& lists, int argc,
                     char const* const* argv) {
    lists.assign(1, {});
    int index = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        if (word != kNextChannel) {
            lists[static_cast<size_t>(index)].push_back(word);
            continue;
        }
        // Checked before the list is added: the separator that would open index 64 throws, which
        // leaves 0 to 63 as the possible indexes.
        if (++index > kMaxEncoderChannels - 1) throw std::runtime_error("Too many channels");
        // The new list starts with the program name, so that it has the shape of an ordinary argv
        // and can be parsed on its own.
        lists.push_back({argc > 0 ? argv[0] : ""});
    }
    return index;
}

// The returned function keeps the parser pointer, so the parser must outlive it. The key text is
// copied into a string and the getter is held by value, so neither needs to stay alive in the
// caller.
template <typename T>
std::function<T(std::string)> createCmdlineParsingFunc(CfgParser* parser, const char* keyText,
                                                       std::function<T(ConfigFile&)> getter) {
    const std::string key = keyText;
    return [parser, key, getter](std::string word) {
        // A fresh record for each call keeps the option from touching other settings: only the one
        // value read by the getter goes back to the caller.
        ConfigFile scratch;
        scratch.strict_mode = 1;
        // The key carries its section header and a line break, so the word NV12 for the input
        // format becomes the two-line text "[INPUT]" and "Format=NV12".
        cfg_parse_text(*parser, key + "=" + word, scratch, std::cerr, false);
        return getter(scratch);
    };
}

// The template body is in this source file and the header only declares it, so other sources can
// link only against the types instantiated here. An option with a new value type needs its own
// line.
template std::function<unsigned int(std::string)> createCmdlineParsingFunc<unsigned int>(
    CfgParser*, const char*, std::function<unsigned int(ConfigFile&)>);
template std::function<AL_EProfile(std::string)> createCmdlineParsingFunc<AL_EProfile>(
    CfgParser*, const char*, std::function<AL_EProfile(ConfigFile&)>);
template std::function<AL_ERateCtrlMode(std::string)> createCmdlineParsingFunc<AL_ERateCtrlMode>(
    CfgParser*, const char*, std::function<AL_ERateCtrlMode(ConfigFile&)>);
template std::function<AL_EGopCtrlMode(std::string)> createCmdlineParsingFunc<AL_EGopCtrlMode>(
    CfgParser*, const char*, std::function<AL_EGopCtrlMode(ConfigFile&)>);

std::function<unsigned int(std::string)> createParseInputFourCC(CfgParser* parser) {
    return createCmdlineParsingFunc<unsigned int>(parser, "[INPUT]\nFormat",
                                                  [](ConfigFile& c) { return c.input_fourcc; });
}
// The key is called Format here as well; only the section in front of it separates the
// reconstructed format from the input format.
std::function<unsigned int(std::string)> createParseRecFourCC(CfgParser* parser) {
    return createCmdlineParsingFunc<unsigned int>(parser, "[OUTPUT]\nFormat",
                                                  [](ConfigFile& c) { return c.rec_fourcc; });
}
std::function<AL_EProfile(std::string)> createParseProfile(CfgParser* parser) {
    return createCmdlineParsingFunc<AL_EProfile>(
        parser, "[SETTINGS]\nProfile", [](ConfigFile& c) { return c.settings.chan.profile; });
}
std::function<AL_ERateCtrlMode(std::string)> createParseRCMode(CfgParser* parser) {
    return createCmdlineParsingFunc<AL_ERateCtrlMode>(
        parser, "[RATE_CONTROL]\nRateCtrlMode",
        [](ConfigFile& c) { return c.settings.chan.rc.mode; });
}
std::function<AL_EGopCtrlMode(std::string)> createParseGopMode(CfgParser* parser) {
    return createCmdlineParsingFunc<AL_EGopCtrlMode>(
        parser, "[GOP]\nGopCtrlMode", [](ConfigFile& c) { return c.settings.chan.gop.mode; });
}

CommandLineOutcome ParseCommandLine(int argc, char const* const* argv, ConfigFile& cfg,
                                    CfgParser& parser) {
    bool help = false, help_json = false, version = false, next_channel = false;
    // Kept apart from the record until parsing is over, so the option wins over a depth that a
    // settings text puts into the format word, wherever it stands on the line.
    int out_bit_depth = -1;
    // Starts from the current process-wide level, so a command line without -q or --verbosity
    // writes the same level back.
    int verbosity = g_Verbosity.load();
    // Warnings from settings files are collected because the level is not final yet: in "-cfg
    // a.cfg -q" the file is read before the word that silences it.
    std::ostringstream warnings;
    bool has_other_option = false;
    // Enforces that settings files come first, since a file read later would overwrite values
    // already set by options. "-cfg a.cfg -cfg b.cfg -i in.yuv" passes; "-i in.yuv -cfg a.cfg"
    // throws at -cfg.
    CommandLineParser opt([&has_other_option](std::string word) {
        if (!is_cfg_option(word)) {
            has_other_option = true;
        } else if (has_other_option) {
            throw std::runtime_error(
                "Configuration files should be specified first, use -h to get help");
        }
    });
    AL_TEncChanParam& chan = cfg.settings.chan;
    // Builds the handler for both kinds of settings file option. The strict choice is copied into
    // the handler because it is a parameter that ends with this call; the rest is captured by
    // reference and lives until the parse is done.
    auto read_cfg = [&](bool strict) {
        return [&opt, &cfg, &parser, &warnings, strict](std::string) {
            const std::string path = host::device_path(opt.popWord());
            if (strict) cfg.strict_mode = 1;
            cfg_parse_file(parser, path, cfg, warnings, false);
        };
    };

    opt.addFlag("--help,-h", &help, "Show this help", true);
    opt.addFlag("--help-json", &help_json, "Show this help (json)", true);
    opt.addFlag("--version", &version, "Show version", true);
    opt.addInt("--chID", &cfg.chID, "Mixer Layer ID");
    opt.addInt("--videoID", &cfg.videoID, "Video ID");
    opt.addCustom("--cfg,-cfg", read_cfg(true), "Specify configuration file", "string");
    opt.addCustom("--cfg-permissive,-cfg-permissive", read_cfg(false),
                  "Use it instead of -cfg. Errors in the configuration file will be ignored",
                  "string");
    // Writes into the real record, so a single --set can change whichever key its text names. It
    // hands over std::cerr instead of the collected warnings, so text written there is not held
    // back by -q.
    opt.addCustom(
        "--set",
        [&](std::string) {
            const std::string text = opt.popWord();
            CfgSourceName named(parser, "--set");
            cfg_parse_text(parser, text, cfg, std::cerr, false);
        },
        "Use the same syntax as in the cfg to specify a parameter. For instance: \"--set "
        "[INPUT]Width=512\", \"--set [GOP]Gop.Length=30\", ..",
        "string");
    opt.addString("--input,-i", &cfg.yuv_file, "YUV input file");
    opt.addString("--map,-m", &cfg.map_file, "Map file of a compressed input");
    opt.addString("--output,-o", &cfg.bitstream_file, "Compressed output file");
    opt.addFlag("--no-output", &cfg.disable_bitstream_output, "No compressed output", true);
    opt.addString("--output-rec,-r", &cfg.rec_file, "Output reconstructed YUV file");
    opt.addString(
        "--md5-rec", &cfg.md5RecFile,
        "Write the MD5 of the reconstructed pictures to a file (\"stdout\": the console)");
    opt.addString("--md5-stream", &cfg.md5StreamFile, "Write the MD5 of the stream to a file");
    opt.addInt("--input-width", &cfg.input_width, "Specifies YUV input width");
    opt.addInt("--input-height", &cfg.input_height, "Specifies YUV input height");
    opt.setCustom_<unsigned int>(
        "--input-format", &cfg.input_fourcc, createParseInputFourCC(&parser),
        "Specifies YUV input format (I420, IYUV, YV12, NV12, Y800, Y010, P010, I0AL ...)", "enum");
    opt.setCustom_<unsigned int>("--rec-format", &cfg.rec_fourcc, createParseRecFourCC(&parser),
                                 "Specifies output format", "enum");
    opt.addInt("--level", &chan.level, "Specifies the level we want to encode with (10 to 62)");
    opt.setCustom_<AL_EProfile>(
        "--profile", &chan.profile, createParseProfile(&parser),
        std::string("Specifies the profile we want to encode with (examples: ") + "HEVC_MAIN, " +
            "AVC_MAIN, " + "..)",
        "enum");
    opt.addCustom(
        "--chroma-mode",
        [&](std::string) {
            const std::string word = opt.popWord();
            const auto found =
                std::find_if(std::begin(kChromaWords), std::end(kChromaWords),
                             [&word](const ChromaWord& c) { return word == c.word; });
            if (found == std::end(kChromaWords))
                throw std::runtime_error("Unknown chroma mode: \"" + word + "\"");
            // Clears bits 8 to 11 and puts the mode there, leaving the depths in the low byte:
            // CHROMA_4_2_2 turns 0x0188 into 0x0288.
            chan.pic_format = (chan.pic_format & 0xF0FFu) | (found->mode << 8);
        },
        std::string("Specify chroma-mode (CHROMA_MONO, CHROMA_4_0_0") + ", CHROMA_4_2_0" +
            ", CHROMA_4_2_2" + ")",
        "enum");
    opt.addInt("--out-bitdepth", &out_bit_depth,
               std::string("Specifies bitdepth of output stream (8") + ", 10" + ")");
    opt.addInt("--num-slices", &chan.num_slices, "Specifies the number of slices to use");
    // This flag and --framelat store opposite values in one field, so they are two ends of a
    // single switch and not independent settings.
    opt.addFlag("--slicelat", &chan.subframe_latency, "Enable subframe latency", true);
    opt.addFlag("--framelat", &chan.subframe_latency, "Disable subframe latency", false);

    opt.startSection("Rate Control && GOP");
    opt.setCustom_<AL_ERateCtrlMode>(
        "--ratectrl-mode", &chan.rc.mode, createParseRCMode(&parser),
        "Specifies rate control mode (CONST_QP, CBR, VBR, LOW_LATENCY)", "enum");
    opt.addCustom(
        "--bitrate",
        [&](std::string) { chan.rc.target_bit_rate = kbits_to_bits("--bitrate", opt.popInt()); },
        "Specifies bitrate in Kbits/s", "number");
    opt.addCustom(
        "--max-bitrate",
        [&](std::string) { chan.rc.max_bit_rate = kbits_to_bits("--max-bitrate", opt.popInt()); },
        "Specifies max bitrate in Kbits/s", "number");
    // Goes through the settings language on the real record instead of a scratch one, so whatever
    // the FrameRate key sets is set exactly as from a settings file.
    opt.addCustom(
        "--framerate",
        [&](std::string) {
            cfg_parse_text(parser, "[RATE_CONTROL]\nFrameRate=" + opt.popWord(), cfg, std::cerr,
                           false);
        },
        "Specifies the frame rate used for encoding", "number");
    opt.addInt("--sliceQP", &chan.rc.initial_qp, "Specifies the initial slice QP");
    opt.setCustom_<AL_EGopCtrlMode>("--gop-mode", &chan.gop.mode, createParseGopMode(&parser),
                                    "Specifies gop control mode (DEFAULT_GOP, LOW_DELAY_P)",
                                    "enum");
    opt.addInt("--gop-length", &chan.gop.length, "Specifies the GOP length, 0 means I slice only");
    opt.addInt("--gop-numB", &chan.gop.num_b,
               "Number of consecutive B frame (0 .. 4) in the GOP (DEFAULT_GOP)");

    opt.startSection("Run");
    opt.addInt("--first-picture", &cfg.first_picture, "first picture encoded (skip those before)");
    opt.addInt("--max-picture", &cfg.max_picture, "Maximum number of pictures encoded");
    opt.addFlag("--loop", &cfg.loop, "loop at the end of the yuv file", true);
    opt.addFlag(kNextChannel, &next_channel, "Start the configuration of a new encoding channel.",
                true);
    opt.addInt("--input-sleep", &cfg.input_sleep,
               "Time period in ms between two consecutive pictures of the input");

    opt.startSection("Traces && Debug");
    // These three options write the process-wide values directly and not this channel's record.
    opt.addInt("--stride-height", &sourceStrideHeight, "Chroma offset (vertical stride)");
    opt.addInt("--stride", &sourceStride, "Luma stride");
    opt.addFlag("--multi-chunk", &multiChunk,
                "Allocate source luma and chroma on different memory chunks", true);
    opt.addInt("--num-core", &chan.num_core, "Number of encoder cores to use (0: automatic)");
    opt.addInt("--stream-buf-size", &cfg.force_stream_buf_size,
               "Size of each stream buffer in bytes (0: automatic)");
    opt.addFlag("--non-realtime", &cfg.non_realtime, "Encode without real-time constraints", true);
    opt.addFlag("--print-picture-type", &cfg.printPictureType,
                "Print the type of each encoded picture", true);
    // Appends, so repeating the option lists several devices. The default named in the help text
    // is added by CompleteEncoderConfig, and only when the list is still empty.
    opt.addCustom(
        "--device", [&](std::string) { cfg.devices.push_back(opt.popWord()); },
        std::string("Path of the driver device(s) file(s) used to talk with the IP. Default(s) "
                    "are: ") +
            kDefaultCodecDevice,
        "");

    opt.startSection("Misc");
    opt.addCustom(
        "--color", [](std::string) { consoleColorEnabled = true; },
        "Enable the display of command line color (Default: Auto)", "");
    opt.addCustom(
        "--no-color", [](std::string) { consoleColorEnabled = false; },
        "Disable the display of command line color", "");
    // A flag that stores 0 in the same variable as --verbosity, which is why quiet is simply level
    // 0 in the checks further down.
    opt.addFlag("--quiet,-q", &verbosity, "Do not print anything", 0);
    opt.addInt("--verbosity", &verbosity,
               "Choose the verbosity level (-q is equivalent to --verbosity 0)");

    opt.startDeprecatedSection();
    opt.addString("--md5", &cfg.md5RecFile, "Use --md5-rec instead");
    // Shares its variable with --out-bitdepth, so both spellings get the same range check in
    // apply_bit_depth.
    opt.addInt("--ip-bitdepth", &out_bit_depth, "Use --out-bitdepth instead");
    opt.addFlag("--diagnostic", &cfg.diagnostic,
                "Additional checks meant for debugging. Not to be used on real usecases, might "
                "slow down encoding.",
                true);

    bool deprecated = false;
    try {
        deprecated = opt.parse(argc, argv);
    } catch (...) {
        // The level read so far is published even when parsing fails, so that logging after the
        // error already follows a -q or --verbosity that came before it.
        g_Verbosity = verbosity;
        throw;
    }
    g_Verbosity = verbosity;
    // Runs after the last word, when the settings it depends on are final, and before the warnings
    // are printed, so that its own are included.
    apply_scaling_list_file(parser, cfg, warnings);

    const std::string program = argc > 0 ? argv[0] : "";
    // The printing options are looked at only after a complete parse, so a bad word elsewhere on
    // the line still throws. If several are given, help comes before JSON help and JSON help
    // before the version.
    if (help) {
        print_help(opt, program);
        return CommandLineOutcome::kPrinted;
    }
    if (help_json) {
        opt.usageJson();
        return CommandLineOutcome::kPrinted;
    }
    if (version) {
        print_version();
        return CommandLineOutcome::kPrinted;
    }
    if (deprecated && verbosity != 0) opt.warnDeprecated();
    if (verbosity != 0) std::cerr << warnings.str();

    // From here on the derived values are computed. They have to wait for the last word, because
    // sizes, crop and format may come from a file, from --set or from an option.
    apply_picture_size(cfg);
    apply_bit_depth(cfg, out_bit_depth);
    // Overrides a --max-picture given on the line, since a still picture stream holds one picture.
    if (is_still_profile(chan.profile)) cfg.max_picture = 1;
    return CommandLineOutcome::kRun;
}

void CompleteEncoderConfig(ConfigFile& cfg) {
    if (cfg.devices.empty()) cfg.devices.push_back(kDefaultCodecDevice);
    const AL_TEncChanParam& chan = cfg.settings.chan;
    // 0 stands for a rate that was not set; the input is then taken to run at the encoding rate.
    if (cfg.input_frame_rate == 0) cfg.input_frame_rate = chan.rc.frame_rate;
    // The code for "NULL" marks a reconstructed format that nobody chose. It is derived from the
    // input format, adjusted to what the encoder really produces.
    if (cfg.rec_fourcc == cfg_fourcc_from_name("NULL")) {
        AL_TPicFormat format{};
        if (AL_GetPicFormat(cfg.input_fourcc, &format)) {
            // Formats with component order 8 or 13 keep the chroma mode of the input; the others
            // take the mode of the encoded stream.
            if (format.eComponentOrder != 8 && format.eComponentOrder != 13)
                format.eChromaMode = static_cast<AL_EChromaMode>(AL_GetChromaMode(chan.pic_format));
            format.uBitDepth = static_cast<uint8_t>(std::max(
                AL_GetLumaBitDepth(chan.pic_format), AL_GetChromaBitDepth(chan.pic_format)));
            // A monochrome picture has no chroma planes to order, so the order is reset before the
            // format is turned back into a code.
            if (format.eChromaMode == AL_CHROMA_MONO) format.eChromaOrder = AL_C_ORDER_NO_CHROMA;
            cfg.rec_fourcc = AL_GetFourCC(format);
        } else {
            cfg.rec_fourcc = cfg.input_fourcc;
        }
    }
    // Checked last, so that it covers a derived format as well as a chosen one. It applies only
    // when a reconstructed file is named and the format is known: raster passes, and a tiled
    // format passes only if compressed.
    AL_TPicFormat rec{};
    if (AL_GetPicFormat(cfg.rec_fourcc, &rec) && !cfg.rec_file.empty() &&
        rec.eStorageMode != AL_FB_RASTER && !rec.bCompressed)
        throw std::runtime_error("Reconstructed storage format can only be tiled if compressed.");
}
