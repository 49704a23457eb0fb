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
#include "mediacore/encoder/hdr_file.h"
#include "mediacore/encoder/qp_table_file.h"
#include "mediacore/encoder/recording_commands_sender.h"
#include "mediacore/encoder/roi_qp_table.h"
#include "mediacore/encoder/two_pass_manager.h"
#include "platform/vcu/kit_buffer.h"

namespace encoder_text_fuzz {

// Kept for the life of the process (the exit handler still needs it).
inline const std::string& ScratchFolder() {
    static const std::string* const folder = [] {
        char path[] = "/tmp/encoder-text-fuzz-XXXXXX";
        const char* made = mkdtemp(path);
        if (!made) std::abort();
        auto* name = new std::string(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return name;
    }();
    return *folder;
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

// QP table file: byte 0 the block columns, byte 1 the rows (1 to 64 each); the rest is "QPs.hex",
// loaded twice into one buffer (the second time with the sections' chunks already there).
inline int QpTable(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int16_t cols = static_cast<int16_t>(1 + data[0] % 64);
    const int16_t rows = static_cast<int16_t>(1 + data[1] % 64);
    WriteScratch("QPs.hex", data + 2, size - 2);
    const size_t bytes = kQpTableHeaderSize + (static_cast<size_t>(cols) * rows + 127) / 128 * 128;
    AL_TBuffer* table = AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), bytes, nullptr);
    LoadQpTableFile(1, cols, rows, ScratchFolder(), 0, table);
    LoadQpTableFile(1, cols, rows, ScratchFolder(), 0, table);
    AL_Buffer_Destroy(table);
    return 0;
}

// ROI file: byte 0 the picture number; the rest is the file, read for that picture and the next
// at three picture and block sizes.
inline int Roi(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string path = WriteScratch("roi.txt", data + 1, size - 1);
    struct Size {
        int width, height;
        uint8_t log2;
    };
    for (const Size s : {Size{64, 64, 4}, Size{200, 90, 5}, Size{1920, 1080, 6}}) {
        RoiContext* ctx = CreateRoiContext(s.width, s.height, AL_PROFILE_AVC_HIGH, s.log2, 0, 1);
        if (!ctx) std::abort();
        std::string table((static_cast<size_t>(ctx->blocks) + 127) / 128 * 128, '\0');
        auto* t = reinterpret_cast<uint8_t*>(&table[0]);
        try {
            LoadRoiQpTable(ctx, path, ctx->columns, ctx->rows, data[0], t);
            LoadRoiQpTable(ctx, path, ctx->columns, ctx->rows, data[0] + 1, t);
        } catch (const std::runtime_error&) {
        }
        DestroyRoiContext(ctx);
    }
    return 0;
}

// Two-pass log: byte 0 the GOP length, byte 1 the frame rate, bytes 2 and 3 the CPB and initial
// levels; the rest is the log, filled into pictures until it runs out (at most 3000).
inline int TwoPassLog(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::string path = WriteScratch("twopass.log", data + 4, size - 4);
    TwoPassManager pass2(path, 2, data[0], data[2] * 10, data[3] * 10, data[1]);
    AL_TLookAheadMetaData picture{};
    try {
        for (int i = 0; i < 3000; ++i)
            pass2.FillFrame(&picture);
    } catch (const std::runtime_error&) {
    }
    return 0;
}

// HDR file: byte 0 the record index (0 to 3); the rest is the file, read in the JSON and the text
// forms, and every record read is written out and read again.
inline int Hdr(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string path = WriteScratch("hdr.json", data + 1, size - 1);
    const std::string out = ScratchFolder() + "/written.json";
    std::remove(out.c_str());
    HDRSEIs record;
    {
        HDRWriter writer(out);
        if (ReadHDR(path, record, data[0] % 4)) writer.Write(9, 16, 9, record);
        if (ReadHDRFromText(path, record)) writer.Write(1, 1, 1, record);
        JsonValue root;
        if (ParseJsonText(std::string(reinterpret_cast<const char*>(data + 1), size - 1), root))
            root.Format(0);
    }
    ReadHDR(out, record, 1);
    return 0;
}

}  // namespace encoder_text_fuzz
