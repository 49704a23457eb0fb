// The encoder application's command line: the argument vector of one run split into channel word
// lists, each parsed into that channel's settings record (`ConfigFile`) with the settings
// language doing the value conversions, and the record completed afterwards.
//
// In the engine every run gets seven words from its encode thread: "", "-cfg", the channel's
// settings file ("/tmp/encode_<video id>.cfg", resolved below the device root), "--chID", the
// channel index, "--videoID", the video id. The other options are the application's full
// command-line surface (see `encoder_cli parse --help`).
//
// One parse runs on the thread of the channel that runs the application; each channel has its own
// ConfigFile and CfgParser, which the caller owns. Errors leave as std::runtime_error with the
// texts the application prints; the ConfigFile keeps what was written before the error. The
// process-wide values below are written by whichever parse names them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mediacore/encoder/config/config_file.h"
#include "platform/vcu/enc_settings.h"

constexpr int kMaxEncoderChannels = 64;

// Source-buffer layout overrides (-1: automatic) and the separate-chunk switch, read by the
// channel's source-buffer set-up.
extern int32_t sourceStrideHeight;
extern int32_t sourceStride;
extern bool multiChunk;
// Console colour switch of "--color" / "--no-color".
extern bool consoleColorEnabled;

// Splits argv at every "--next-chan" into per-channel lists, each beginning with argv[0]; the
// index of the last list. "Too many channels" beyond 64 lists.
int SplitChannelArgs(std::vector<std::vector<std::string>>& lists, int argc,
                     char const* const* argv);

// What the caller does after a parse.
enum class CommandLineOutcome {
    kRun,      // encode with the settings
    kPrinted,  // help, JSON help or the version was printed: the run ends with status 0
};

// Parses one channel's words into `cfg` (set to its defaults by the caller). Help and version are
// printed here but never end the process: the caller decides (the engine's run returns 0,
// encoder_cli exits).
CommandLineOutcome ParseCommandLine(int argc, char const* const* argv, ConfigFile& cfg,
                                    CfgParser& parser);

// Completes the record once the codec kit has completed its settings: the default device, the
// input frame rate, the reconstructed format. "Reconstructed storage format can only be tiled if
// compressed."
void CompleteEncoderConfig(ConfigFile& cfg);

// The converter of an enumerated option: parses "<keyText>=<word>" strictly on a scratch record
// and returns what `getter` reads from it (so an unknown name fails with the language's error).
template <typename T>
std::function<T(std::string)> createCmdlineParsingFunc(CfgParser* parser, const char* keyText,
                                                       std::function<T(ConfigFile&)> getter);

std::function<unsigned int(std::string)> createParseInputFourCC(CfgParser* parser);
std::function<unsigned int(std::string)> createParseRecFourCC(CfgParser* parser);
std::function<AL_EProfile(std::string)> createParseProfile(CfgParser* parser);
std::function<AL_ERateCtrlMode(std::string)> createParseRCMode(CfgParser* parser);
std::function<AL_EGopCtrlMode(std::string)> createParseGopMode(CfgParser* parser);
