// Settings-language benchmark: parse and check of one settings file, for the file the encoder
// channel writes for channel 0 and for a file of 1,000 keys. Google Benchmark; run it with
// --benchmark_repetitions=N for spread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "mediacore/encoder/config/cfg_file.h"
#include "mediacore/encoder/config/config_file.h"
#include "platform/vcu/enc_settings.h"

namespace {

// Small case: one pass over each section, so fixed costs such as opening the file weigh more here
// than in the large file.
const char kChannelZeroFile[] =
    "[INPUT]\nYUVFile=2160p60.yuv\nWidth=3840\nHeight=2160\nFormat=NV12\n"
    "[RATE_CONTROL]\nRateCtrlMode=CBR\nFrameRate=60\nBitRate=16384\nMaxBitRate=16384\n"
    "SliceQP=30\nCPBSize=1.0\nInitialDelay=1.0\n"
    "[GOP]\nGopCtrlMode=DEFAULT_GOP\nGop.Length=60\nGop.NumB=0\nGop.FreqIDR=60\n"
    "[SETTINGS]\nProfile=AVC_HIGH\nLevel=5\nChromaMode=CHROMA_4_2_0\nBitDepth=8\nNumSlices=4\n"
    "QPCtrlMode=UNIFORM_QP\nScalingList=FLAT\nEntropyMode=MODE_CABAC\nLoopFilter=ENABLE\n"
    "CacheLevel2=1400\n"
    "[RUN]\nLoop=TRUE\nFirstPicture=0\n";

// 1,000 statements: the channel file's keys again and again, with varying numbers.
std::string thousand_key_file() {
    std::ostringstream text;
    int keys = 0;
    // The numbers vary by round so that the repeated sections are not identical: widths cycle from
    // 1920 to 2032 in steps of 16 and frame rates from 25 to 60.
    for (int round = 0; keys < 1000; ++round) {
        text << "[INPUT]\nWidth=" << 1920 + 16 * (round % 8) << "\nHeight=1080\nFormat=NV12\n"
             << "[RATE_CONTROL]\nRateCtrlMode=CBR\nFrameRate=" << 25 + round % 36
             << "\nBitRate=" << 4000 + round << "\nMaxBitRate=" << 8000 + round
             << "\nSliceQP=30\nCPBSize=1.0\nInitialDelay=1.0\n"
             << "[GOP]\nGopCtrlMode=DEFAULT_GOP\nGop.Length=60\nGop.NumB=0\nGop.FreqIDR=60\n"
             << "[SETTINGS]\nProfile=AVC_HIGH\nLevel=5\nChromaMode=CHROMA_4_2_0\n"
             << "BitDepth=8\nNumSlices=4\nQPCtrlMode=UNIFORM_QP\nScalingList=FLAT\n"
             << "EntropyMode=MODE_CABAC\nLoopFilter=ENABLE\nCacheLevel2=1400\n";
        keys += 23;
    }
    return text.str();
}

std::string write_file(const std::string& name, const std::string& text) {
    // The process id keeps benchmark runs at the same time from overwriting each other's file; the
    // caller removes it.
    const std::string path = "/tmp/cfg_parse_bench_" + std::to_string(getpid()) + "_" + name;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Writes the text once outside the timed loop, then times defaults, parsing from the path and the
// validity check together. The text's size is part of the file name.
void parse_and_check(benchmark::State& state, const std::string& text) {
    const std::string path = write_file(std::to_string(text.size()) + ".cfg", text);
    std::ostringstream sink;
    FILE* devnull = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        // Settings and parser are new in each iteration, so no pass starts from values an earlier
        // one parsed; building them is part of the measured time.
        ConfigFile cfg;
        SetEncoderConfigDefaults(cfg);
        cfg.strict_mode = 1;
        CfgParser parser;
        cfg_parse_file(parser, path, cfg, sink, false);
        const int errors = AL_Settings_CheckValidity(&cfg.settings, &cfg.settings.chan, devnull);
        // Keeps the compiler from discarding the otherwise unused result.
        benchmark::DoNotOptimize(errors);
    }
    std::fclose(devnull);
    std::remove(path.c_str());
}

void BM_ChannelZeroFile(benchmark::State& state) {
    parse_and_check(state, kChannelZeroFile);
}
BENCHMARK(BM_ChannelZeroFile)->Unit(benchmark::kMicrosecond);

void BM_ThousandKeyFile(benchmark::State& state) {
    // The text is built before parse_and_check enters its loop, so generating it is not timed.
    parse_and_check(state, thousand_key_file());
}
BENCHMARK(BM_ThousandKeyFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
