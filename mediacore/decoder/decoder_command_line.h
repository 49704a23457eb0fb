// The decoder application's command line: one channel's argument vector into its configuration.
//
// `ParseCommandLine` runs on the caller's thread and keeps nothing; errors are std::runtime_error
// with the texts the decoder application prints behind "Exception caught: ". Help, JSON help and
// the version are printed here and never end the process: the caller sees the request in the
// configuration and returns 0. The console verbosity ("--quiet", "--verbosity") and colour
// ("--color", "--no-color") are process-wide and changed at once.
#pragma once

#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/vcu/dec_settings.h"

// What ends a run early: 0 the first warning, 1 errors only.
enum EDecErrorLevel : int32_t { DEC_WARNING = 0, DEC_ERROR = 1 };

constexpr const char* kDefaultDecodeDevice = "/dev/hwcodecDecodeIP";

struct DecoderChannelConfig {
    bool help = false;
    bool helpJson = false;  // printed by the parse: the run ends with 0
    bool version = false;   // printed by the parse: the run ends with 0
    int32_t chID = 0;
    int32_t fps = 30;
    std::string input;
    std::string output;
    std::string crcFile;
    AL_TDecSettings settings{};
    AL_TDecOutputSettings outputSettings{};
    int32_t deviceType = 1;
    int32_t schedulerType = 1;
    bool selectLowestLoad = false;
    int32_t outputBitDepth = -1;         // 8, 10, 12; 0 first, -1 alloc, -2 stream
    uint32_t outputFourCC = 0x4C4C554E;  // "NULL": automatic
    int32_t firstFrameToTrace = -1;
    int32_t framesToTrace = 0;
    bool writeYuv = true;
    uint32_t inputBufferCount = 2;
    uint64_t inputBufferSize = 32768;
    std::string md5File;
    std::string sizesFile;
    int32_t loops = 1;
    bool multiChunk = false;
    bool certificationCrc = false;  // no option sets it
    std::set<std::string> devices;
    int32_t timeoutSeconds = -1;
    int32_t maxFrames = std::numeric_limits<int32_t>::max();
    std::string seiFile;
    std::string hdrFile;
    bool preallocation = false;
    EDecErrorLevel exitCondition = DEC_ERROR;

    DecoderChannelConfig();
};

DecoderChannelConfig ParseCommandLine(int argc, char const* const* argv);

// Helpers of the option kinds, exposed for their tests.
uint32_t parseUint(const std::string& word);
std::string type_name_for_unsigned_int();  // "uint32_t, (AL_PADDR)"
int parse_clock_ratio(const std::string& word);
AL_TPosition parse_output_position(const std::string& word);
EDecErrorLevel parse_exit_condition(const std::string& word);
// The kit's profile value of a name, -1 when the name is unknown.
int64_t profile_from_name(const std::string& name);
// Reads "WxH:video:chroma:depth:profile:level[:further]" into the settings' stream settings;
// width and height aligned to 16 (AVC) or 8 (HEVC).
void parse_prealloc_args(const std::string& text, AL_TDecSettings& settings);

// The version banner the decoder application prints at start.
void print_decoder_banner(int level);
