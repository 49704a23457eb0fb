/*
 * Turns pictures into checksums and SEI messages into text. `CSCrcCalculator::ProcessFrame` runs
 * `plane_crc` over each plane and writes one line to the file that `Create` opened. `plane_crc`
 * takes its lookup table from `crc_table`, whose tables are shared by the whole process.
 * `SinkFilter` only forwards pictures, and `DumpSei` keeps no state and writes to the caller's
 * stream.
 */
#include "mediacore/decoder/frame_checks.h"

#include <cstdio>
#include <ios>
#include <mutex>
#include <vector>

#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"

void SinkFilter::ProcessFrame(AL_TBuffer* buffer) {
    // Pictures of this stand-in carry no output-type record: they are all of type 1.
    const int type = 1;
    // A filter for type 1 passes every picture, and one for another type passes none.
    if (type == outputType && sink) sink->ProcessFrame(buffer);
}

namespace {

// One table per symbol width, made once.
const std::vector<uint32_t>& crc_table(int bits) {
    // `bits` must lie between 1 and 16: it indexes both arrays, and 0 would make the shift below
    // 32 bits wide.
    static std::vector<uint32_t> tables[17];
    static std::once_flag made[17];
    std::call_once(made[bits], [bits] {
        std::vector<uint32_t>& t = tables[bits];
        t.resize(size_t{1} << bits);
        for (uint32_t v = 0; v < t.size(); ++v) {
            // The symbol starts in the top bits and is shifted out one bit at a time. For 8 bits,
            // entry 1 ends up as the polynomial itself, 0x04C11DB7.
            uint32_t crc = v << (32 - bits);
            for (int i = 0; i < bits; ++i)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            t[v] = crc;
        }
    });
    return tables[bits];
}

}  // namespace

uint32_t plane_crc(const uint8_t* plane, int width, int height, int pitch, int bit_depth) {
    const bool wide = bit_depth > 8;
    const int bits = wide ? bit_depth : 8;
    const std::vector<uint32_t>& table = crc_table(bits);
    const uint32_t mask = (1u << bits) - 1;
    uint32_t crc = 0xFFFFFFFFu;
    for (int row = 0; row < height; ++row) {
        // `pitch` is in bytes, and padding behind the picture width stays out of the CRC.
        const uint8_t* line = plane + static_cast<size_t>(row) * pitch;
        for (int col = 0; col < width; ++col) {
            // Wide samples are read low byte first and masked to their depth: bytes 34 12 at 10
            // bits give 0x234.
            const uint32_t sample =
                wide ? (line[2 * col] | line[2 * col + 1] << 8) & mask : line[col];
            crc = (crc << bits) ^ table[((crc >> (32 - bits)) ^ sample) & mask];
        }
    }
    return crc;
}

std::unique_ptr<CSCrcCalculator> CSCrcCalculator::Create(const std::string& file_name) {
    auto sink = std::make_unique<CSCrcCalculator>();
    // A file that does not open is no error here; `ProcessFrame` then writes nothing.
    if (!file_name.empty()) sink->file_.open(file_name);
    sink->file_ << std::uppercase << std::hex;
    return sink;
}

void CSCrcCalculator::ProcessFrame(AL_TBuffer* buffer) {
    if (!buffer || !file_.is_open()) return;
    const TFourCC fourcc = AL_PixMapBuffer_GetFourCC(buffer);
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(buffer);
    const int depth = AL_GetBitDepth(fourcc);
    // A plane that is absent, as in 4:0:0 pictures, keeps this start value and prints as FFFFFFFF.
    uint32_t crc[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    crc[0] = plane_crc(AL_PixMapBuffer_GetPlaneAddress(buffer, AL_PLANE_Y), dim.iWidth, dim.iHeight,
                       AL_PixMapBuffer_GetPlanePitch(buffer, AL_PLANE_Y), depth);
    const AL_EChromaMode chroma = AL_GetChromaModeOfFourCC(fourcc);
    if (chroma != AL_CHROMA_4_0_0) {
        // Odd sizes round up: 1919x1079 in 4:2:0 has chroma planes of 960x540.
        const int cw = chroma == AL_CHROMA_4_4_4 ? dim.iWidth : (dim.iWidth + 1) / 2;
        const int ch = chroma == AL_CHROMA_4_2_0 ? (dim.iHeight + 1) / 2 : dim.iHeight;
        const AL_EPlaneId planes[2] = {AL_PLANE_U, AL_PLANE_V};
        for (int i = 0; i < 2; ++i) {
            const uint8_t* p = AL_PixMapBuffer_GetPlaneAddress(buffer, planes[i]);
            if (p)
                crc[i + 1] =
                    plane_crc(p, cw, ch, AL_PixMapBuffer_GetPlanePitch(buffer, planes[i]), depth);
        }
    }
    char line[40];
    std::snprintf(line, sizeof line, "%08X : %08X : %08X", crc[0], crc[1], crc[2]);
    file_ << line << '\n';
}

void DumpSei(bool prefix, int payload_type, const uint8_t* payload, int payload_size,
             std::ostream& out, int picture_number) {
    if (picture_number != -1) out << "Num Frame: " << picture_number << std::endl;
    out << "is_prefix: " << std::boolalpha << prefix << std::endl;
    out << "sei_payload_type: " << payload_type << std::endl;
    out << "sei_payload_size: " << payload_size << std::endl;
    out << "raw:" << std::endl;
    char hex[4];
    for (int i = 0; i < payload_size; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", payload[i]);
        out << hex;
        // Eight bytes per line, with no separator after the last byte because the line ends below.
        if (i + 1 < payload_size) out << (((i + 1) % 8 == 0) ? '\n' : ' ');
    }
    out << '\n' << '\n';
    out << std::dec << std::boolalpha;
}
