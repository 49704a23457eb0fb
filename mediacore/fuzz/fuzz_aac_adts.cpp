// An AAC file as the file test and the decoders read it: ADTS frames found and decoded by
// `AacToPcm` in pieces (the first byte picks the piece size) and by `AAC2PCM` whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mediacore/audio/aac_codec_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] * 8u;
    ++data;
    --size;
    AacToPcm decoder(102400);
    if (decoder.Open() == 0) {
        for (size_t at = 0; at < size; at += piece) {
            const size_t n = size - at < piece ? size - at : piece;
            decoder.PushAac(data + at, static_cast<int>(n));
            while (!decoder.PopPcm().empty()) {
            }
        }
    }
    AAC2PCM whole;
    if (whole.Open(2, 48000) == 0 && whole.Probe(data, static_cast<int>(size)) == 0) {
        std::vector<uint8_t> out(8192);
        int out_len = 0;
        whole.DecodeAll(data, static_cast<int>(size), out.data(), &out_len,
                        static_cast<int>(out.size()));
    }
    return 0;
}
