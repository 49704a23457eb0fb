// Entry points of the fuzz targets for the encoder's text readers (commands files, QP tables,
// regions of interest, two-pass logs, HDR files). Each takes one input and runs the reader and
// what uses its result; the readers' runtime errors are normal outcomes. The libFuzzer programs
// fuzz_<name> call them, and the ctest text_readers_fuzz runs them over the seeds and generated
// inputs, so the same checks run without clang.
//
// Files go to one private folder below /tmp per process, removed at exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mediacore/encoder/dynamic_commands.h"
#include "mediacore/encoder/recording_commands_sender.h"

namespace encoder_text_fuzz {

inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        char path[] = "/tmp/encoder-text-fuzz-XXXXXX";
        const char* made = mkdtemp(path);
        if (!made) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return std::string(made);
    }();
    return folder;
}

inline std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

// Commands file: byte 0 is the look-ahead (0 to 15), byte 1 the long-term frequency; the rest is
// the file, run over 300 pictures.
inline int Dyncmd(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::istringstream file(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    try {
        DynamicCommandsReader reader(file, data[0] & 15, data[1]);
        RecordingCommandsSender sender;
        for (int p = 0; p < 300; ++p) {
            reader.ProcessPicture(sender, p);
            if (sender.calls.size() > 4096) sender.calls.clear();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}

}  // namespace encoder_text_fuzz
