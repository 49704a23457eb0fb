// Reads arbitrary bytes as a raw picture file of a chosen size and FourCC into picture buffers,
// looping or not, including buffers smaller than the file's pictures.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/host_paths.h"
#include "platform/vcu/app_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Four bytes choose the format, size, looping and buffer width; the rest becomes the file,
    // which is empty when size is exactly 4.
    if (size < 4) return 0;
    static const TFourCC kFormats[] = {
        FOURCC('I', '4', '2', '0'), FOURCC('N', 'V', '1', '2'), FOURCC('Y', 'V', '1', '2'),
        FOURCC('Y', '8', '0', '0'), FOURCC('P', '0', '1', '0'), FOURCC('I', '4', '2', '2'),
        FOURCC('Y', 'U', 'Y', '2'), FOURCC('X', 'V', '1', '5'), FOURCC('A', 'B', 'C', 'D'),
    };
    const TFourCC fourcc = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const int width = 1 + data[1] % 48, height = 1 + data[2] % 48;
    const bool loop = data[3] & 1;
    // A width of 48 gives a buffer 25 wide, narrower than the file's pictures; widths 1 and 2 come
    // out unchanged.
    const int buffer_width = (data[3] & 2) ? width / 2 + 1 : width;

    // Built once per process; the process id keeps parallel runs from overwriting each other's
    // file.
    static const std::string path =
        host::device_path("/tmp") + "/fuzz_raw_frame_reader_" + std::to_string(getpid());
    {
        // The inner scope closes and flushes the stream before the file is read, and trunc drops
        // the previous input's bytes.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 4), static_cast<std::streamsize>(size - 4));
    }
    std::ifstream in;
    open_input_file(in, path);
    const TYuvFileInfo info{width, height, fourcc, 30};
    auto reader = CreateUncompressedFrameReader(in, info, loop);
    AL_TBuffer* picture = AllocateDefaultYuvIOBuffer({buffer_width, height}, fourcc);
    if (picture) {
        // The cap of eight ends the loop even if a looping reader keeps succeeding.
        for (int i = 0; i < 8 && reader->ReadFrame(picture); ++i) {
        }
        reader->GoToFrame(1);
        reader->ReadFrame(picture);
        AL_Buffer_Destroy(picture);
    }
    return 0;
}
