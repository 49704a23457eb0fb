/*
 * Turns the decoder's command line into a `DecoderChannelConfig`. Options are bound to fields of
 * the configuration or to locals, the parser fills them, and the values that depend on several
 * options are worked out and checked afterwards. The preallocation text is read in that second
 * step by `PreallocReader`, since it needs the final codec. Bad input ends in a std::runtime_error
 * from `fail`, and the chosen verbosity goes to the global `g_Verbosity` whether or not parsing
 * succeeds.
 */
#include "mediacore/decoder/decoder_command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>

#include "mediacore/encoder/command_line_parser.h"
#include "mediacore/encoder/encoder_command_line.h"
#include "platform/vcu/kit_rtos.h"

namespace {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionPatch = 2;

// Being noreturn, it can end a function that returns a value, as in `parse_exit_condition`.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

struct ProfileName {
    const char* name;
    uint32_t value;
};

// Names are compared whole, so the order of rows does not matter, even where one name begins
// another. `parse_prealloc_args` compares the bits from 24 up with the codec; the three rows
// written as plain numbers have zero there and so match only a codec whose value is 0.
constexpr ProfileName kProfileNames[] = {
    {"HEVC_MONO10", AL_PROFILE_HEVC_MONO10},
    {"HEVC_MONO", AL_PROFILE_HEVC_MONO},
    {"HEVC_MAIN_444_STILL", AL_PROFILE_HEVC_MAIN_444_STILL},
    {"HEVC_MAIN_444_10_INTRA", AL_PROFILE_HEVC_MAIN_444_10_INTRA},
    {"HEVC_MAIN_444_INTRA", AL_PROFILE_HEVC_MAIN_444_INTRA},
    {"HEVC_MAIN_444_10", AL_PROFILE_HEVC_MAIN_444_10},
    {"HEVC_MAIN_444", AL_PROFILE_HEVC_MAIN_444},
    {"HEVC_MAIN_422_10_INTRA", AL_PROFILE_HEVC_MAIN_422_10_INTRA},
    {"HEVC_MAIN_422_10", AL_PROFILE_HEVC_MAIN_422_10},
    {"HEVC_MAIN_422_12", AL_PROFILE_HEVC_MAIN_422_12},
    {"HEVC_MAIN_444_12", AL_PROFILE_HEVC_MAIN_444_12},
    {"HEVC_MAIN_422", AL_PROFILE_HEVC_MAIN_422},
    {"HEVC_MAIN_INTRA", AL_PROFILE_HEVC_MAIN_INTRA},
    {"HEVC_MAIN_STILL", AL_PROFILE_HEVC_MAIN_STILL},
    {"HEVC_MAIN10_INTRA", AL_PROFILE_HEVC_MAIN10_INTRA},
    {"HEVC_MAIN10", AL_PROFILE_HEVC_MAIN10},
    {"HEVC_MAIN12", AL_PROFILE_HEVC_MAIN12},
    {"HEVC_MAIN", AL_PROFILE_HEVC_MAIN},
    {"AVC_BASELINE", AL_PROFILE_AVC_BASELINE},
    {"AVC_C_BASELINE", AL_PROFILE_AVC_C_BASELINE},
    {"AVC_MAIN", AL_PROFILE_AVC_MAIN},
    {"AVC_HIGH10_INTRA", AL_PROFILE_AVC_HIGH10_INTRA},
    {"AVC_HIGH10", AL_PROFILE_AVC_HIGH10},
    {"AVC_HIGH_422_INTRA", AL_PROFILE_AVC_HIGH_422_INTRA},
    {"AVC_HIGH_422", AL_PROFILE_AVC_HIGH_422},
    {"AVC_HIGH_INTRA", AL_PROFILE_AVC_HIGH_INTRA},
    {"AVC_HIGH", AL_PROFILE_AVC_HIGH},
    {"AVC_C_HIGH", AL_PROFILE_AVC_C_HIGH},
    {"AVC_PROG_HIGH", AL_PROFILE_AVC_PROG_HIGH},
    {"AVC_CAVLC_444_INTRA", 0x82C},
    {"AVC_HIGH_444_INTRA", 0x8F4},
    {"AVC_HIGH_444_PRED", 0xF4},
    {"XAVC_HIGH10_INTRA_CBG", AL_PROFILE_XAVC_HIGH10_INTRA_CBG},
    {"XAVC_HIGH10_INTRA_VBR", AL_PROFILE_XAVC_HIGH10_INTRA_VBR},
    {"XAVC_HIGH_422_INTRA_CBG", AL_PROFILE_XAVC_HIGH_422_INTRA_CBG},
    {"XAVC_HIGH_422_INTRA_VBR", AL_PROFILE_XAVC_HIGH_422_INTRA_VBR},
    {"XAVC_LONG_GOP_MAIN_MP4", AL_PROFILE_XAVC_LONG_GOP_MAIN_MP4},
    {"XAVC_LONG_GOP_HIGH_MP4", AL_PROFILE_XAVC_LONG_GOP_HIGH_MP4},
    {"XAVC_LONG_GOP_HIGH_MXF", AL_PROFILE_XAVC_LONG_GOP_HIGH_MXF},
    {"XAVC_LONG_GOP_HIGH_422_MXF", AL_PROFILE_XAVC_LONG_GOP_HIGH_422_MXF},
};
static_assert(sizeof(kProfileNames) / sizeof(kProfileNames[0]) == 40, "40 profile names");

struct NamedValue {
    const char* name;
    int32_t value;
};
// The numbers here and in `kVideoModes` are cast straight to the kit's enums, so they must stay
// equal to the enumerators.
constexpr NamedValue kChromaModes[] = {{"400", 0}, {"420", 1}, {"422", 2}, {"444", 3}};
constexpr NamedValue kVideoModes[] = {{"unkwn", 0}, {"progr", 1}, {"inter", 2}};
// Zero and the negative values stand for words, so they share one integer with the real depths 8,
// 10 and 12 without clashing.
constexpr NamedValue kBitDepthWords[] = {{"first", 0}, {"alloc", -1}, {"stream", -2}};

// Leaves `*value` untouched when no entry matches.
bool find_named(const NamedValue* begin, const NamedValue* end, const std::string& word,
                int32_t* value) {
    for (const NamedValue* entry = begin; entry != end; ++entry) {
        if (word == entry->name) {
            *value = entry->value;
            return true;
        }
    }
    return false;
}

// The preallocation text read left to right like a C++ input stream: characters skip blanks,
// integers take their base from their prefix, and a failed read fails every later one.
class PreallocReader {
  public:
    // Keeps a reference, not a copy: the text must outlive the reader.
    explicit PreallocReader(const std::string& text) : text_(text) {}

    bool failed() const { return failed_; }
    // Skips blanks first, so trailing blanks still count as the end.
    bool at_end() {
        skip_blanks();
        return pos_ >= text_.size();
    }

    bool read_char(char* c) {
        skip_blanks();
        if (failed_ || pos_ >= text_.size()) {
            failed_ = true;
            return false;
        }
        *c = text_[pos_++];
        return true;
    }

    // Also reports earlier failures: once a read has failed, `read_char` fails too and this
    // throws. That is why the caller need not test each number it reads.
    void expect_separator(char expected) {
        char c = 0;
        if (!read_char(&c) || c != expected) fail("wrong prealloc arguments separator");
    }

    // Returns 0 and marks the reader failed when there is no number or it overflows a long; the
    // position then stays put.
    int32_t read_int() {
        if (failed_) return 0;
        const char* start = text_.c_str() + pos_;
        char* end = nullptr;
        errno = 0;
        // Base 0 lets the prefix decide: "16", "0x10" and "020" all give 16. In "1920x1080" the
        // number stops at the 'x', but "0x1080" is taken whole as a hexadecimal number, leaving no
        // 'x' for the separator.
        const long value = std::strtol(start, &end, 0);
        if (end == start || errno == ERANGE) {
            failed_ = true;
            return 0;
        }
        pos_ += static_cast<size_t>(end - start);
        return static_cast<int32_t>(value);
    }

    // Blanks between characters are dropped, so "4 20" reads as "420". If the text ends early, the
    // short result comes back and the reader is marked failed.
    std::string read_chars(int count) {
        std::string out;
        char c = 0;
        for (int i = 0; i < count && read_char(&c); ++i)
            out += c;
        return out;
    }

    // Tells a numeric profile from a named one without consuming it. A sign is not a digit, so
    // "-1" is treated as a name.
    bool next_is_digit() {
        skip_blanks();
        return pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]));
    }

    // Up to and without the next ':', which is consumed.
    std::string read_until_colon() {
        // Blanks inside the name are kept, so "HEVC_MAIN :" yields a name with a trailing blank
        // that is not in the table. A name that runs to the end of the text is accepted without
        // its colon; the level read after it then finds nothing and gives 0.
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != ':')
            out += text_[pos_++];
        if (pos_ < text_.size())
            ++pos_;
        else
            failed_ = out.empty();
        return out;
    }

  private:
    void skip_blanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }

    const std::string& text_;
    size_t pos_ = 0;
    bool failed_ = false;
};

int align_up(int value, int step) {
    // Integer division drops the remainder after the step less one is added: 1080 with step 16
    // gives 1095 / 16 = 68, then 1088. A value already on a multiple is unchanged.
    return (value + step - 1) / step * step;
}

const char* const kDeviceDescription =
    "Path of the driver device(s) file(s) used to talk with the IP. Default(s) are: ";

}  // namespace

// The kit's defaults go in before any option is bound, so options that are not given leave them
// standing.
DecoderChannelConfig::DecoderChannelConfig() {
    AL_DecSettings_SetDefaults(&settings);
    AL_DecOutputSettings_SetDefaults(&outputSettings);
}

std::string type_name_for_unsigned_int() {
    // The same table the int type name comes from; the second text of uint32_t joins the first.
    std::map<std::string, std::string> names;
    const std::pair<const char*, const char*> entries[] = {
        {"int8", "int8_t,"},     {"uint8", "uint8_t,"},     {"int16", "int16_t,"},
        {"uint16", "uint16_t,"}, {"int32", "int32_t,"},     {"uint32", "uint32_t,"},
        {"int64", "AL_64S"},     {"uint64", "AL_64U"},      {"float", "float"},
        {"double", "double"},    {"uint8*", " (AL_VADDR)"}, {"uint32", " (AL_PADDR)"},
    };
    // Appending rather than assigning is what joins the two uint32 rows, in table order, into
    // "uint32_t, (AL_PADDR)".
    for (const auto& entry : entries)
        names[entry.first] += entry.second;
    const auto found = names.find("uint32");
    if (found == names.end()) fail("Missing typename for: unsigned int");
    return found->second;
}

// Accepts a word only if all of it is a number that fits 32 bits. "0x1F" gives 31 and "010" gives
// 8, as base 0 reads a leading zero as octal. "12a", a bare "0x" and an empty word are refused.
uint32_t parseUint(const std::string& word) {
    const bool hex = word.compare(0, 2, "0x") == 0;
    const char* start = word.c_str() + (hex ? 2 : 0);
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(start, &end, hex ? 16 : 0);
    if (end == start || *end != '\0' || errno == ERANGE || value > 0xFFFFFFFFul)
        fail("Expected an " + type_name_for_unsigned_int() + ", got '" + word + "'");
    return static_cast<uint32_t>(value);
}

// Maps 0 to 1000 and 1 to 1001. A word that does not start with a number counts as 0 and so gives
// 1000.
int parse_clock_ratio(const std::string& word) {
    return std::atoi(word.c_str()) + 1000;
}

// "8,16" gives x 8 and y 16; a single number such as "8" is used for both. Text that is not a
// number counts as 0.
AL_TPosition parse_output_position(const std::string& word) {
    const size_t comma = word.find(',');
    if (comma == std::string::npos) {
        const int32_t both = std::atoi(word.c_str());
        return {both, both};
    }
    return {std::atoi(word.substr(0, comma).c_str()), std::atoi(word.c_str() + comma + 1)};
}

EDecErrorLevel parse_exit_condition(const std::string& word) {
    std::string lower;
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char c : word)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "w" || lower == "warning") return DEC_WARNING;
    if (lower == "e" || lower == "error") return DEC_ERROR;
    fail("wrong exit condition");
}

// Returns -1 for an unknown name; the 64-bit result keeps that apart from the whole uint32_t
// range. The table is filled once under `call_once` and only read afterwards, so threads may look
// names up at the same time.
int64_t profile_from_name(const std::string& name) {
    static std::map<std::string, uint32_t> table;
    static std::once_flag made;
    std::call_once(made, [] {
        for (const ProfileName& entry : kProfileNames)
            table.emplace(entry.name, entry.value);
    });
    const auto found = table.find(name);
    return found == table.end() ? -1 : static_cast<int64_t>(found->second);
}

// Reads width 'x' height, video mode, chroma mode, bit depth, profile and level, separated by ':',
// with an optional last number for `iMaxRef`; "1920x1080:progr:420:8:HEVC_MAIN:51" is one such
// text. `settings.eCodec` must already be final, as it decides the profile check, the level range
// and the alignment. Fields are stored as they are read, so an exception leaves `settings` partly
// changed.
void parse_prealloc_args(const std::string& text, AL_TDecSettings& settings) {
    AL_TStreamSettings& stream = settings.tStream;
    const uint32_t codec = static_cast<uint32_t>(settings.eCodec);
    PreallocReader in(text);
    stream.tDim.iWidth = in.read_int();
    in.expect_separator('x');
    stream.tDim.iHeight = in.read_int();
    in.expect_separator(':');
    const std::string video = in.read_chars(5);
    in.expect_separator(':');
    const std::string chroma = in.read_chars(3);
    in.expect_separator(':');
    stream.iBitDepth = in.read_int();
    in.expect_separator(':');
    if (in.next_is_digit()) {
        // A numeric profile is given without its codec, which is added from bit 24 up: with a
        // codec value of 1, 77 becomes 0x0100004D.
        stream.eProfile = static_cast<uint32_t>(in.read_int()) | codec << 24;
        in.expect_separator(':');
    } else {
        const int64_t profile = profile_from_name(in.read_until_colon());
        // An unknown name arrives as -1, which becomes 0xFFFFFFFF with 0xFF on top, so it normally
        // ends in this same error instead of one of its own.
        if ((static_cast<uint32_t>(profile) >> 24) != codec)
            fail("The profile does not match the codec");
        stream.eProfile = static_cast<uint32_t>(profile);
        if (in.failed()) fail("wrong prealloc arguments separator");
    }
    stream.iLevel = in.read_int();
    // Zero stays when the text ends after the level.
    stream.iMaxRef = 0;
    if (!in.failed() && !in.at_end()) {
        in.expect_separator(':');
        const int32_t further = in.read_int();
        stream.iMaxRef = in.failed() ? 0 : further;
    }
    // The level is written without a point: 51 passes, 5 does not. A level that could not be read
    // is 0 and is refused here as well.
    if ((settings.eCodec == AL_CODEC_AVC || settings.eCodec == AL_CODEC_HEVC) &&
        (stream.iLevel < 10 || stream.iLevel > 62))
        fail("The level does not match the codec");
    int32_t value = 0;
    // The mode words are looked up only now, so a text with both a bad level and a bad chroma word
    // reports the level.
    if (!find_named(std::begin(kChromaModes), std::end(kChromaModes), chroma, &value))
        fail("wrong prealloc chroma format");
    stream.eChroma = static_cast<AL_EChromaMode>(value);
    if (!find_named(std::begin(kVideoModes), std::end(kVideoModes), video, &value))
        fail("wrong prealloc video format");
    stream.eSequenceMode = static_cast<AL_ESequenceMode>(value);
    if (!in.failed() && !in.at_end()) fail("wrong prealloc arguments format");
    // AVC codes pictures in 16x16 macroblocks, HEVC in blocks that are multiples of 8. A height of
    // 1080 therefore becomes 1088 for AVC and stays 1080 for HEVC.
    const int step = settings.eCodec == AL_CODEC_AVC ? 16 : 8;
    stream.tDim.iWidth = align_up(stream.tDim.iWidth, step);
    stream.tDim.iHeight = align_up(stream.tDim.iHeight, step);
}

void print_decoder_banner(int level) {
    LogVerbose(level, "%s - %s v%d.%d.%d\n", "VCU", "|AVC|HEVC| Decoder Application", kVersionMajor,
               kVersionMinor, kVersionPatch);
}

namespace {

void print_help(const CommandLineParser& opt, const std::string& program) {
    std::cout << "Usage: " << program << " -in <bitstream_file> -out <yuv_file> [options]"
              << std::endl;
    std::cout << "Options:" << std::endl;
    opt.usage();
    std::cout << std::endl << "Examples:" << std::endl;
    std::cout << "  " << program << " -avc  -in bitstream.264 -out decoded.yuv -bd 8 " << std::endl;
    std::cout << "  " << program << " -hevc -in bitstream.265 -out decoded.yuv -bd 10" << std::endl;
    std::cout << std::endl;
}

}  // namespace

// Builds the configuration in three stages: binding the options, parsing, then resolving what
// depends on more than one option. Help and version requests return between the last two, so they
// work without an input file. Throws on the first problem found.
DecoderChannelConfig ParseCommandLine(int argc, char const* const* argv) {
    DecoderChannelConfig cfg;
    // The parser holds addresses inside `cfg` and some callbacks capture `s` by reference, so
    // neither may move or go away before `parse` has returned.
    AL_TDecSettings& s = cfg.settings;
    bool nextChan = false;
    int verbosity = g_Verbosity;
    int32_t fps = 0;
    // These are kept as text until parsing is over; an empty string means the option was not
    // given, just as 0 does for `fps`.
    std::string bitDepth, outputFormat, prealloc;

    CommandLineParser opt;
    opt.addFlag("--help,-h", &cfg.help, "Shows this help", true);
    opt.addFlag("--help-json", &cfg.helpJson, "Show this help (json)", true);
    opt.addFlag("--version", &cfg.version, "Show version", true);
    opt.addInt("--chID", &cfg.chID, "Mixer Layer ID");
    opt.addString("--input,--in,-in,--i,-i", &cfg.input, "Input bitstream");
    opt.addString("--output,--out,-out,--o,-o", &cfg.output, "Output YUV");
    opt.addFlag("--avc,-avc", &s.eCodec, "Specify the input bitstream codec (default: HEVC)",
                AL_CODEC_AVC);
    opt.addFlag("--hevc,-hevc", &s.eCodec, "Specify the input bitstream codec (default: HEVC)",
                AL_CODEC_HEVC);
    opt.addInt("--framerate,--fps,-fps", &fps, "force framerate");
    opt.setCustom_<uint32_t>(
        "--clock,--clk,-clk", &s.uClkRatio,
        [](std::string w) { return static_cast<uint32_t>(parse_clock_ratio(w)); },
        "Set clock ratio, (0 for 1000, 1 for 1001)", "number");
    opt.addString("--bitdepth,--bd,-bd", &bitDepth,
                  "Output YUV bitdepth (8, 10, 12, alloc : force prealloc if present, if not "
                  "fallback to first, stream: use current frame bitdepth, first: always use "
                  "bitdepth of the first decoded frame)");
    opt.addString("--output-format", &outputFormat, "Output format FourCC (default: auto)");
    opt.addFlag("--sync-i-frames", &s.bUseIFramesAsSyncPoint,
                "Allow decoder to sync on I frames if configurations' nals are presents", true);
    opt.addFlag("--wavefront-parallel-processing,--wpp,-wpp", &s.bParallelWPP,
                "Wavefront parallelization processing activation", true);
    opt.addFlag("--low-latency-decoding,--lowlat,-lowlat", &s.bLowLat,
                "Low latency decoding activation", true);
    // A custom option because it sets two fields: it also turns picture reordering off.
    // `--frame-latency` writes only `eDecUnit` and leaves `eDpbMode` as it is.
    opt.addCustom(
        "--slice-latency,--slicelat,-slicelat",
        [&s](std::string) {
            s.eDecUnit = AL_VCL_NAL_UNIT;
            s.eDpbMode = AL_DPB_NO_REORDERING;
        },
        "Specify decoder latency (default: Frame Latency)", "");
    opt.addFlag("--frame-latency,--framelat,-framelat", &s.eDecUnit,
                "Specify decoder latency (default: Frame Latency)", AL_AU_UNIT);
    opt.addFlag("--no-reordering", &s.eDpbMode,
                "Indicates to decoder that the stream doesn't contain B-frame & reference must be "
                "at best 1",
                AL_DPB_NO_REORDERING);
    // The callback takes the next word from the parser itself. "raster" is the only accepted
    // value, and it also switches frame buffer compression off.
    opt.addCustom(
        "--fbuf-format,--ff,-ff",
        [&opt, &s](std::string) {
            if (opt.popWord() != "raster") fail("Invalid buffer format");
            s.eFBStorageMode = AL_FB_RASTER;
            s.bFrameBufferCompression = false;
        },
        std::string("Specify the format of the decoded frame buffers (") + "raster" + ")", "");
    opt.addFlag("--split-input", &s.eInputMode, "Send stream by decoding unit", AL_DEC_SPLIT_INPUT);
    opt.addString("--split-from-sizes", &cfg.sizesFile,
                  "Split stream according to frame sizes specified in file. One frame size by "
                  "line. Requires preallocation.");
    opt.addString("--sei-file", &cfg.seiFile,
                  "File in which the SEI decoded by the decoder will be dumped");
    opt.addString("--hdr-file", &cfg.hdrFile, "Parse and dump HDR data in the specified file");
    opt.addString("--prealloc-args", &prealloc,
                  "Specify stream's parameters: 'widthxheight:video-mode:chroma-mode:bit-depth:"
                  "profile:level' for example '1920x1080:progr:422:10:HEVC_MAIN:5'. video-mode "
                  "values are: unkwn, progr or inter. Be careful cast is important.");
    opt.setCustom_<AL_TPosition>(
        "--output-position", &s.tOutputPosition,
        [](std::string w) { return parse_output_position(w); },
        "Specify the position of the decoded frame in frame buffer", "");
    opt.addFlag("--decode-intraonly", &s.tStream.bDecodeIntraOnly, "Decode Only I Frames", true);

    opt.startSection("Run");
    opt.addInt("--max-frames", &cfg.maxFrames,
               "Abort after max number of decoded frames (approximative abort)");
    opt.addInt("--loop,-loop", &cfg.loops, "Number of Decoding loop (optional)");
    opt.addInt("--timeout", &cfg.timeoutSeconds, "Specify timeout in seconds");
    opt.addFlag("--next-chan", &nextChan,
                "Start the configuration of a new decoding channel. The options that are applied "
                "on all channels must be specified in the first channel.",
                true);
    opt.setCustom_<EDecErrorLevel>(
        "--exit-on", &cfg.exitCondition, [](std::string w) { return parse_exit_condition(w); },
        "Specifify early exit condition (e/error, w/warning)", "");

    opt.startSection("Trace && Debug");
    opt.addFlag("--multi-chunk", &cfg.multiChunk,
                "Allocate luma and chroma of decoded frames on different memory chunks", true);
    opt.addInt("--input-buffer-count,--nbuf,-nbuf", &cfg.inputBufferCount,
               "Specify the number of input feeder buffer");
    opt.addInt("--input-buffer-size,--nsize,-nsize", &cfg.inputBufferSize,
               "Specify the size (in bytes) of input feeder buffer");
    opt.addInt("--circular-buffer-size,-stream-buf-size", &s.iStreamBufSize,
               "Specify the size (in bytes) of internal circular buffer size (0 = default)");
    opt.addString("--crc_ip,-crc_ip", &cfg.crcFile, "Output crc file");
    opt.addCustom(
        "--first-frame-to-trace,--t,-t",
        [&opt, &cfg](std::string) {
            cfg.firstFrameToTrace = opt.popInt();
            if (cfg.firstFrameToTrace <= 0) cfg.framesToTrace = 1;
        },
        "First frame to trace (optional)", "number");
    // A first frame that is still negative when the count is read is raised to 0; one already at 0
    // or above is kept.
    opt.addCustom(
        "--frame-to-trace-count,--num,-num",
        [&opt, &cfg](std::string) {
            cfg.framesToTrace = opt.popInt();
            if (cfg.firstFrameToTrace < 0) cfg.firstFrameToTrace = 0;
        },
        "Number of frames to trace", "number");
    opt.addFlag("--use-early-callback", &s.bUseEarlyCallback,
                "Low latency phase 2. Call end decoding at decoding launch. This only makes sense "
                "with special support for hardware synchronization. Requires --lowlat. ",
                true);
    opt.addInt("--core,-core", &s.uNumCore, "Number of decoder cores");
    opt.addFlag("--non-realtime", &s.bNonRealtime,
                "Specifies that the channel is a non-realtime channel", true);
    opt.addInt("--ddrwidth,-ddrwidth", &s.uDDRWidth,
               "Width of DDR requests (16, 32, 64) (default: 32)");
    opt.addFlag("--nocache,-nocache", &s.bDisableCache, "Inactivate the cache", true);
    // May be repeated: each path joins a set, so naming a device twice has no further effect.
    opt.addCustom(
        "--device", [&opt, &cfg](std::string) { cfg.devices.insert(opt.popWord()); },
        std::string(kDeviceDescription) + kDefaultDecodeDevice, "");
    opt.addFlag("--select-device-with-lowest-available-resources", &cfg.selectLowestLoad,
                "Select the device with the lowest available resources. This flag is not "
                "applicable without multiple devices. It should be use with caution!",
                true);
    // Works the other way round from most flags here: giving it stores false in `writeYuv`.
    opt.addFlag("--noyuv,-noyuv", &cfg.writeYuv, "Disable writing output YUV file", false);
    opt.addString("--md5", &cfg.md5File, "Filename to the output MD5 of the YUV file");

    opt.startSection("Misc");
    opt.addCustom(
        "--color", [](std::string) { consoleColorEnabled = true; }, "Enable color (Default: Auto)",
        "");
    opt.addCustom(
        "--no-color", [](std::string) { consoleColorEnabled = false; }, "Disable color", "");
    // `--quiet` and `--verbosity` write the same local, which reaches `g_Verbosity` only after
    // parsing.
    opt.addFlag("--quiet,-q", &verbosity, "Do not print anything", 0);
    opt.addInt("--verbosity", &verbosity,
               "Choose the verbosity level (-q is equivalent to --verbosity 0)");

    opt.startDeprecatedSection();
    opt.addFlag("--lowref,-lowref", &s.eDpbMode, "Use --no-reordering instead",
                AL_DPB_NO_REORDERING);
    opt.addCustom(
        "--conceal-max-fps",
        [&opt, &s](std::string) {
            s.uConcealMaxFps = static_cast<uint16_t>(parseUint(opt.popWord()));
        },
        "Maximum fps to conceal invalid or corrupted stream header; 0 = no concealment", "number");

    bool deprecated = false;
    // The verbosity is applied on failure too, so whoever handles the exception already prints at
    // the level read so far.
    try {
        deprecated = opt.parse(argc, argv);
    } catch (...) {
        g_Verbosity = verbosity;
        throw;
    }
    g_Verbosity = verbosity;

    // argv[0] may be absent or null, in which case the usage text shows an empty name.
    const std::string program = argc > 0 && argv[0] ? argv[0] : "";
    if (cfg.help) {
        print_help(opt, program);
        return cfg;
    }
    if (cfg.helpJson) {
        opt.usageJson();
        return cfg;
    }
    if (cfg.version) {
        print_decoder_banner(1);
        LogVerbose(1, "Codec kit stand-in (software H.264/H.265 decoding), built %s %s\n", __DATE__,
                   __TIME__);
        return cfg;
    }
    if (deprecated && g_Verbosity != 0) opt.warnDeprecated();

    // `--noyuv` wins over a given output path, which is cleared. Otherwise a missing path falls
    // back to a default name.
    if (!cfg.writeYuv)
        cfg.output.clear();
    else if (cfg.output.empty())
        cfg.output = "dec.yuv";

    // The conflict is tested only when the user named a device. Were the default path inserted
    // first, `--select-device-with-lowest-available-resources` alone would be refused.
    if (cfg.devices.empty())
        cfg.devices.insert(kDefaultDecodeDevice);
    else if (cfg.selectLowestLoad)
        fail(
            "Cannot use both --device and --select-device-with-lowest-available-resources "
            "flags together");

    // The kit's rate is in thousandths of a frame per second: 30 becomes 30000. Zero or a negative
    // number leaves the frame rate unforced.
    if (fps > 0) {
        cfg.fps = fps;
        s.bForceFrameRate = true;
        s.uFrameRate = static_cast<uint32_t>(fps) * 1000;
    }
    // A sizes file implies split input. This must come before the preallocation check below, which
    // then covers this option too.
    if (!cfg.sizesFile.empty()) s.eInputMode = AL_DEC_SPLIT_INPUT;

    if (!bitDepth.empty()) {
        int32_t depth = 0;
        // The words are tried first; anything else must be 8, 10 or 12. Text that is no number
        // becomes 0 through atoi and is refused, so it cannot pass for "first".
        if (!find_named(std::begin(kBitDepthWords), std::end(kBitDepthWords), bitDepth, &depth)) {
            depth = std::atoi(bitDepth.c_str());
            if (depth != 8 && depth != 10 && depth != 12) fail("Unsupported output bitdepth");
        }
        cfg.outputBitDepth = depth;
    }
    if (!outputFormat.empty()) {
        uint32_t fourcc = 0;
        // The first character goes into the lowest byte: "I420" becomes 0x30323449. Shorter names
        // leave the upper bytes zero, and characters after the fourth are ignored.
        for (size_t i = 0; i < 4 && i < outputFormat.size(); ++i)
            fourcc |= static_cast<uint32_t>(static_cast<uint8_t>(outputFormat[i])) << (8 * i);
        cfg.outputFourCC = fourcc;
    }
    // Parsed here rather than in an option callback, so that a codec flag placed after
    // `--prealloc-args` still counts.
    if (!prealloc.empty()) {
        parse_prealloc_args(prealloc, s);
        cfg.preallocation = true;
    } else if (s.eInputMode == AL_DEC_SPLIT_INPUT) {
        fail(" --split-input requires preallocation");
    }
    // Must follow the block above, which sets `preallocation`. An explicit position of 0,0 is the
    // same as none and passes.
    if ((s.tOutputPosition.iX != 0 || s.tOutputPosition.iY != 0) && !cfg.preallocation)
        fail(" --output-position requires preallocation");
    // Checked last, so a mistake in another option is reported before a missing input.
    if (cfg.input.empty()) fail("No input file specified (use -h to get help)");
    return cfg;
}
