/*
 * Lays out the bytes of a transport stream in layers. A frame goes through make_es_to_pes, which
 * puts a PES header in front, and then make_pes_to_ts, which cuts the result into 188-byte
 * packets; a table from make_pat_table or make_pmt_table goes through make_section_to_ts instead.
 * These five check arguments and output size before writing, report a refusal and return 0, so a
 * refused call leaves the continuity counter as it was. The caller keeps one counter per PID.
 */
#include "mediacore/outputs/ts/ts_packets.h"

#include <cstring>

#include "mediacore/outputs/ts/ts_crc.h"
#include "mediacore/outputs/ts/ts_messages.h"

namespace {
constexpr uint8_t kAccessUnitDelimiter[] = {0x00, 0x00, 0x00, 0x01, 0x09, 0x01};
constexpr uint32_t kPcrFieldSize = 8;  // length, flags and the 6-byte PCR

// The ADTS test comes first because audio has no start code. For video only the first unit counts:
// the low five bits of byte 4, so 0x65 gives 5, 0x67 gives 7, and 0x06 gives kTsFrameKindNone.
int frame_kind_of(const uint8_t* data, uint32_t length) {
    if (length >= 2 && data[0] == 0xFF && data[1] == 0xF1) return kTsFrameKindAdts;
    if (length < 5) return kTsFrameKindNone;
    const int type = data[4] & 0x1F;
    if (type == 1 || type == 5 || type == 7 || type == 8) return type;
    return kTsFrameKindNone;
}

bool carries_pcr(int frame_kind) {
    return frame_kind == 5 || frame_kind == 7 || frame_kind == 8;
}

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
}  // namespace

void ts_put_timestamp(uint8_t* out, uint8_t prefix, int64_t timestamp) {
    // Bits above 33 are dropped, so time wraps. The rest is split into 3, 15 and 15 bits, each
    // group followed by a marker bit: 3600 with prefix 3 becomes 31 00 01 1C 21.
    const uint64_t t = static_cast<uint64_t>(timestamp) & 0x1FFFFFFFFull;
    out[0] = static_cast<uint8_t>((prefix << 4) | ((t >> 29) & 0x0E) | 1);
    out[1] = static_cast<uint8_t>(t >> 22);
    out[2] = static_cast<uint8_t>(((t >> 14) & 0xFE) | 1);
    out[3] = static_cast<uint8_t>(t >> 7);
    out[4] = static_cast<uint8_t>(((t << 1) & 0xFE) | 1);
}

void ts_put_pcr(uint8_t* out, int64_t base, uint16_t extension) {
    const uint64_t b = static_cast<uint64_t>(base) & 0x1FFFFFFFFull;
    out[0] = static_cast<uint8_t>(b >> 25);
    out[1] = static_cast<uint8_t>(b >> 17);
    out[2] = static_cast<uint8_t>(b >> 9);
    out[3] = static_cast<uint8_t>(b >> 1);
    out[4] = static_cast<uint8_t>(((b & 1) << 7) | 0x7E | ((extension >> 8) & 1));
    out[5] = static_cast<uint8_t>(extension);
}

int make_pes_header(uint8_t* out, uint8_t stream_id, uint32_t payload_length, int64_t timestamp) {
    // The length field counts what follows it: 3 flag and size bytes, 10 timestamp bytes and the
    // payload. 1000 bytes give 1013, or 03 F5; 65522 is the largest payload that still gets a real
    // length.
    const uint32_t pes_length = payload_length + 13;
    out[0] = 0x00;
    out[1] = 0x00;
    out[2] = 0x01;
    out[3] = stream_id;
    const uint32_t field = pes_length > 65535 ? 0 : pes_length;
    out[4] = static_cast<uint8_t>(field >> 8);
    out[5] = static_cast<uint8_t>(field);
    out[6] = 0x80;
    // 0xC0 announces both PTS and DTS, which are the 10 bytes counted next. PTS is 40 ms (3600
    // ticks) after DTS.
    out[7] = 0xC0;
    out[8] = 10;
    ts_put_timestamp(out + 9, 0x3, timestamp + 3600);
    ts_put_timestamp(out + 14, 0x1, timestamp);
    return kTsPesHeaderSize;
}

int make_es_to_pes(const TsEsFrame& frame, int kind, uint8_t* out, uint32_t out_size,
                   int* frame_kind) {
    if (!frame.data || frame.length == 0 || !out || out_size == 0 || kind < 0 || kind > 2) {
        ts_report(kTsPesParamsIllegal);
        return 0;
    }
    const uint32_t prefix = kind == kTsPesH264WithAud ? sizeof kAccessUnitDelimiter : 0;
    if (static_cast<uint64_t>(kTsPesHeaderSize) + prefix + frame.length > out_size) {
        ts_report(kTsPesBufferTooSmall);
        return 0;
    }
    const uint8_t stream_id = kind == kTsPesAudio ? 0xC0 : 0xE0;
    uint8_t* p = out + make_pes_header(out, stream_id, frame.length + prefix, frame.timestamp);
    std::memcpy(p, kAccessUnitDelimiter, prefix);
    std::memcpy(p + prefix, frame.data, frame.length);
    // Taken from the frame, not from out, where the added delimiter would hide the real unit type.
    if (frame_kind) *frame_kind = frame_kind_of(frame.data, frame.length);
    return static_cast<int>(kTsPesHeaderSize + prefix + frame.length);
}

int make_ts_header(uint8_t* out, uint16_t pid, uint8_t* counter, bool start) {
    // PID 0x335 with start set and counter 5 gives 47 43 35 15. Callers that need an adaptation
    // field set bit 0x20 afterwards.
    out[0] = 0x47;
    out[1] = static_cast<uint8_t>((start ? 0x40 : 0x00) | ((pid >> 8) & 0x1F));
    out[2] = static_cast<uint8_t>(pid);
    out[3] = static_cast<uint8_t>(0x10 | (*counter & 0x0F));
    *counter = static_cast<uint8_t>((*counter + 1) & 0x0F);
    return 4;
}

uint32_t make_pes_to_ts(uint16_t pid, const uint8_t* pes, uint32_t pes_length, int frame_kind,
                        int64_t pcr_base, uint8_t* counter, uint8_t* out, uint32_t out_size) {
    const bool pcr = carries_pcr(frame_kind);
    const uint64_t carried = static_cast<uint64_t>(pes_length) + (pcr ? kPcrFieldSize : 0);
    // 184 bytes a packet, rounded up: a 1000-byte PES with PCR is 1008 bytes, so 6 packets or 1128
    // bytes. PID 0x1FFF is reserved for null packets and refused below.
    const uint64_t packets = carried == 0 ? 1 : (carried + 183) / 184;
    if (!out || !pes || out_size < kTsPacketSize || pid == 0x1FFF ||
        packets * kTsPacketSize > out_size) {
        ts_report(kTsPesToTsParamsIllegal);
        return 0;
    }
    uint32_t done = 0;
    uint32_t written = 0;
    bool first = true;
    while (first || done < pes_length) {
        uint8_t* pkt = out + written;
        std::memset(pkt, 0xFF, kTsPacketSize);
        make_ts_header(pkt, pid, counter, first);
        const uint32_t left = pes_length - done;
        if (first && pcr) {
            // The PCR rides in the adaptation field; a short PES is pushed to the packet's end by
            // stuffing after the PCR so that no 0xFF fill is taken as payload.
            const uint32_t room = kTsPacketSize - 4 - kPcrFieldSize;
            const uint32_t n = left < room ? left : room;
            pkt[3] = static_cast<uint8_t>(pkt[3] | 0x20);
            // Flags and PCR take 7 bytes, the rest is stuffing: a 100-byte PES gives 7 + 76 = 83,
            // and 4 + 1 + 83 + 100 = 188.
            pkt[4] = static_cast<uint8_t>(7 + (room - n));
            pkt[5] = 0x10;
            ts_put_pcr(pkt + 6, pcr_base & 0xFFFFFFFFll, 0xFF);
            std::memcpy(pkt + kTsPacketSize - n, pes + done, n);
            done += n;
        } else if (left >= 184) {
            std::memcpy(pkt + 4, pes + done, 184);
            done += 184;
        } else {
            pkt[3] = static_cast<uint8_t>(pkt[3] | 0x20);
            // The last piece is moved to the packet's end by an adaptation field: 100 bytes left
            // give length 83. With 183 left the length is 0 and byte 5 is already payload, so no
            // flags byte is written.
            pkt[4] = static_cast<uint8_t>(183 - left);
            if (left < 183) pkt[5] = 0x00;
            std::memcpy(pkt + kTsPacketSize - left, pes + done, left);
            done += left;
        }
        written += kTsPacketSize;
        first = false;
    }
    return written;
}

uint32_t make_section_to_ts(uint16_t pid, const uint8_t* section, uint32_t length, uint8_t* counter,
                            uint8_t* out, uint32_t out_size) {
    // The extra 1 is the pointer field: 183 section bytes fit one packet, 184 need two.
    const uint64_t packets = (static_cast<uint64_t>(length) + 1 + 183) / 184;
    if (!out || !section || length == 0 || out_size < kTsPacketSize || pid == 0x1FFF ||
        packets * kTsPacketSize > out_size) {
        ts_report(kTsSectionParamsIllegal);
        return 0;
    }
    uint32_t done = 0;
    uint32_t written = 0;
    bool first = true;
    while (done < length) {
        uint8_t* pkt = out + written;
        // The fill stays behind the section's end, where 0xFF is the stuffing allowed after a
        // section, so no adaptation field is needed.
        std::memset(pkt, 0xFF, kTsPacketSize);
        make_ts_header(pkt, pid, counter, first);
        uint32_t pos = 4;
        if (first) pkt[pos++] = 0x00;  // pointer field
        uint32_t n = kTsPacketSize - pos;
        if (n > length - done) n = length - done;
        std::memcpy(pkt + pos, section + done, n);
        done += n;
        written += kTsPacketSize;
        first = false;
    }
    return written;
}

int make_pat_table(const TsPatProgram* programs, int count, uint8_t* out, uint32_t out_size) {
    // 8 header bytes, 4 per program and 4 of CRC: one program makes 16, and section_length is 13
    // because it leaves out the first three bytes. A negative count is taken as 0, so it cannot
    // become a huge size.
    const uint32_t total = 4u * static_cast<uint32_t>(count > 0 ? count : 0) + 12;
    if (!programs || count <= 0 || !out || out_size < total) {
        ts_report(kTsPatParamsErr);
        return 0;
    }
    const uint32_t section_length = total - 3;
    out[0] = 0x00;
    out[1] = static_cast<uint8_t>(0x80 | ((section_length >> 8) & 0x0F));
    out[2] = static_cast<uint8_t>(section_length);
    out[3] = 0x00;
    out[4] = 0x00;
    out[5] = 0x01;
    out[6] = 0x00;
    out[7] = 0x00;
    uint8_t* p = out + 8;
    for (int i = 0; i < count; ++i) {
        *p++ = static_cast<uint8_t>(programs[i].number >> 8);
        *p++ = static_cast<uint8_t>(programs[i].number);
        *p++ = static_cast<uint8_t>((programs[i].pmt_pid >> 8) & 0x1F);
        *p++ = static_cast<uint8_t>(programs[i].pmt_pid);
    }
    put_be32(p, ts_crc32_mpeg2(out, static_cast<size_t>(p - out)));
    return static_cast<int>(total);
}

int make_pmt_table(uint16_t program, uint16_t pcr_pid, const TsPmtStream* streams, int count,
                   uint8_t* out, uint32_t out_size) {
    // 12 header bytes, 5 per stream and 4 of CRC: two streams make 26 bytes and a section_length
    // of 23.
    const uint32_t total = 5u * static_cast<uint32_t>(count > 0 ? count : 0) + 16;
    if (!streams || count <= 0 || !out || out_size < total) {
        ts_report(kTsPmtParamsErr);
        return 0;
    }
    const uint32_t section_length = total - 3;
    out[0] = 0x02;
    out[1] = static_cast<uint8_t>(0x80 | ((section_length >> 8) & 0x0F));
    out[2] = static_cast<uint8_t>(section_length);
    out[3] = static_cast<uint8_t>(program >> 8);
    out[4] = static_cast<uint8_t>(program);
    out[5] = 0x01;
    out[6] = 0x00;
    out[7] = 0x00;
    out[8] = static_cast<uint8_t>((pcr_pid >> 8) & 0x1F);
    out[9] = static_cast<uint8_t>(pcr_pid);
    out[10] = 0x00;
    out[11] = 0x00;
    uint8_t* p = out + 12;
    for (int i = 0; i < count; ++i) {
        *p++ = streams[i].type;
        *p++ = static_cast<uint8_t>((streams[i].pid >> 8) & 0x1F);
        *p++ = static_cast<uint8_t>(streams[i].pid);
        *p++ = 0x00;
        *p++ = 0x00;
    }
    // The CRC covers everything from the table id on, so it has to be computed after the last
    // entry is written.
    put_be32(p, ts_crc32_mpeg2(out, static_cast<size_t>(p - out)));
    return static_cast<int>(total);
}
