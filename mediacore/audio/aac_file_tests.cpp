/*
 * Runs a file through one of the buffered codec classes and writes the result to a second file.
 * Both tests open the pair of files, set up the codec, push the input in small pieces and, after
 * each piece, pop and write what is ready. Popping each time keeps the codec's queue short, and a
 * failed read or write ends the test with -1.
 */
#include "mediacore/audio/aac_file_tests.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/regular_file.h"
#include "mediacore/audio/aac_codec_classes.h"
#include "mediacore/runtime/helpers.h"
#include "platform/device_open.h"

namespace {

// Smaller than the 4096 bytes of PCM in a 16-bit stereo AAC-LC frame, so the codec classes have to
// join pieces into frames.
constexpr int kPiece = 1024;
// The ADTS header without the optional CRC.
constexpr int kAdtsHeader = 7;

// The input is a regular file reached without a link (of any size: it is read in pieces); the
// output is made or emptied, never through a link.
int open_input(const std::string& path) {
    RegularFileResult result;
    return regular_file_open(path, UINT64_MAX, &result);
}

int open_output(const std::string& path) {
    return host::device_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

// write may accept fewer bytes than asked for, so the loop goes on from where it stopped.
bool write_all(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads the input in pieces of kPiece bytes and hands each to `take`; false when a write of the
// output failed.
template <typename Take>
bool for_each_piece(int fd, Take take) {
    uint8_t piece[kPiece];
    for (;;) {
        const ssize_t n = read(fd, piece, sizeof(piece));
        // read returns 0 at the end of the file, which counts as success; a negative result is a
        // read error and gives false.
        if (n <= 0) return n == 0;
        if (!take(piece, static_cast<int>(n))) return false;
    }
}

// Input and output of one test, closed however it ends.
struct Files {
    // -1 marks a file that is not open. If the output cannot be opened, the destructor still
    // closes the input.
    int in = -1, out = -1;
    ~Files() {
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
    bool open(const std::string& input, const std::string& output) {
        in = open_input(input);
        if (in < 0) {
            std::printf("cannot open %s\n", input.c_str());
            return false;
        }
        out = open_output(output);
        if (out < 0) {
            std::printf("cannot open %s\n", output.c_str());
            return false;
        }
        return true;
    }
};

}  // namespace

int pcm_to_aac_file_test(const std::string& pcm_path) {
    Files files;
    if (!files.open(pcm_path, pcm_path + ".aac")) return -1;
    PcmToAac encoder(1 << 20, 1024);
    if (encoder.Init(2, 48000, 16) != 0) return -1;
    auto drain = [&] {
        for (std::string frame = encoder.PopAac(); !frame.empty(); frame = encoder.PopAac()) {
            uint8_t header[kAdtsHeader];
            // The length in an ADTS header includes the header itself, so a 300-byte frame is
            // announced as 307.
            adts_header_fill(header, static_cast<int>(frame.size()) + kAdtsHeader);
            if (!write_all(files.out, header, sizeof(header)) ||
                !write_all(files.out, frame.data(), frame.size()))
                return false;
        }
        return true;
    };
    // The first false from drain, after a failed write, stops the reading.
    const bool ok = for_each_piece(files.in, [&](const uint8_t* piece, int size) {
        encoder.PushPcm(piece, size);
        return drain();
    });
    return ok ? 0 : -1;
}

int aac_to_pcm_file_test(const std::string& aac_path) {
    Files files;
    if (!files.open(aac_path, aac_path + ".pcm")) return -1;
    AacToPcm decoder(102400);
    if (decoder.Open() != 0) return -1;
    const bool ok = for_each_piece(files.in, [&](const uint8_t* piece, int size) {
        // The result is not checked, because PushAac also returns -1 when the piece has not yet
        // completed a frame.
        decoder.PushAac(piece, size);
        for (std::string pcm = decoder.PopPcm(); !pcm.empty(); pcm = decoder.PopPcm())
            if (!write_all(files.out, pcm.data(), pcm.size())) return false;
        return true;
    });
    return ok ? 0 : -1;
}
