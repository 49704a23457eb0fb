/*
 * Turns transport-stream bytes into plain records and builds two constant table packets.
 * TsReadPacket copies a packet's adaptation field and payload into its record; TsReadPesHeader
 * hands out pointers into that record, so the record must outlive them. TsReadPat and TsReadPmt
 * take section bytes and share two first steps, pointer field and then section header, before
 * walking their own entries. The packet builders at the end run the other way and keep a counter
 * per table between calls.
 */
#include "mediacore/outputs/ts/ts_readers.h"

#include <cstring>

#include "mediacore/outputs/ts/ts_crc.h"

namespace {
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Section header common to PAT and PMT; `s` points at the table id, `avail` bytes follow.
// Returns the section's end (behind the CRC) or 0 when it does not fit.
size_t read_section_header(const uint8_t* s, size_t avail, TsSectionHeader* h) {
    if (avail < 8) return 0;
    h->table_id = s[0];
    h->syntax = s[1] >> 7;
    h->reserved = (s[1] >> 4) & 0x3;
    h->section_length = static_cast<uint16_t>(((s[1] & 0x0F) << 8) | s[2]);
    h->id = static_cast<uint16_t>((s[3] << 8) | s[4]);
    h->version = (s[5] >> 1) & 0x1F;
    h->current_next = s[5] & 1;
    h->section_number = s[6];
    h->last_section = s[7];
    // The length counts what follows its own field, hence the 3 bytes in front. It must cover at
    // least five more header bytes and the four of the CRC. A length of 21 gives an end of 24,
    // with the CRC at 20.
    const size_t end = 3 + static_cast<size_t>(h->section_length);
    if (h->section_length < 9 || end > avail) return 0;
    h->crc = be32(s + end - 4);
    return end;
}

// Skips the pointer field and the bytes it counts.
const uint8_t* section_start(const uint8_t* data, size_t size, size_t* avail) {
    if (!data || size < 1) return nullptr;
    // A pointer field of 0 skips just itself. At least one byte must remain behind the skipped
    // ones; avail is written only then.
    const size_t skip = 1 + static_cast<size_t>(data[0]);
    if (skip >= size) return nullptr;
    *avail = size - skip;
    return data + skip;
}
}  // namespace

int TsReadPacket(const uint8_t* data, size_t size, TsPacket* out) {
    if (!data || !out || size < 188) return -1;
    out->sync = data[0];
    out->transport_error = data[1] >> 7;
    out->start = (data[1] >> 6) & 1;
    out->priority = (data[1] >> 5) & 1;
    out->pid = static_cast<uint16_t>(((data[1] & 0x1F) << 8) | data[2]);
    out->scrambling = data[3] >> 6;
    out->adaptation_control = (data[3] >> 4) & 3;
    out->counter = data[3] & 0x0F;
    out->adaptation_length = 0;
    out->payload_length = 0;
    // Control 0 keeps both lengths at 0, so the copies below move nothing. With 3, a length byte
    // of 7 gives an adaptation field of 8 bytes and a payload of 176; 183 leaves no payload.
    switch (out->adaptation_control) {
        case 1:
            out->payload_length = 184;
            break;
        case 2:
            out->adaptation_length = 184;
            break;
        case 3:
            // Length byte and field must fit the packet.
            if (data[4] > 183) return -1;
            out->adaptation_length = data[4] + 1u;
            out->payload_length = 184 - out->adaptation_length;
            break;
        default:
            break;
    }
    std::memcpy(out->adaptation, data + 4, out->adaptation_length);
    std::memcpy(out->payload, data + 4 + out->adaptation_length, out->payload_length);
    return 0;
}

int TsReadPesHeader(const TsPacket& packet, int stream_type, TsPesHeader* out) {
    if (!out || packet.payload_length > sizeof packet.payload) return -1;
    const uint8_t* p = packet.payload;
    const uint32_t n = packet.payload_length;
    out->pts = -1;
    out->skipped = 0;
    // A packet that continues a PES packet has no header: its whole payload is data, and the
    // stream id, flags and header lengths in the record keep their earlier values.
    if (!packet.start) {
        out->data = p;
        out->data_length = n;
        return 0;
    }
    if (n < 9 || p[0] != 0 || p[1] != 0 || p[2] != 1) return -1;
    out->stream_id = p[3];
    out->packet_length = static_cast<uint16_t>((p[4] << 8) | p[5]);
    out->flags1 = p[6];
    out->flags2 = p[7];
    out->header_data_length = p[8];
    // The header may claim up to 255 more bytes, beyond what a payload holds. This bound also
    // keeps the timestamp reads and the later n - pos in range.
    uint32_t pos = 9u + out->header_data_length;
    if (pos > n) return -1;
    const uint8_t pts_flags = out->flags2 & 0xC0;
    if ((pts_flags == 0x80 || pts_flags == 0xC0) && (out->flags2 & 0x3F) == 0 &&
        out->header_data_length >= 5) {
        const uint8_t* t = p + 9;
        // The 33 bits lie in pieces of 3, 8, 7, 8 and 7; the marker bits between them are dropped
        // unchecked. The bytes 21 00 05 BF 21 give 2 << 15, 191 << 7 and 16, together 90000.
        out->pts = (static_cast<int64_t>((t[0] >> 1) & 0x07) << 30) |
                   (static_cast<int64_t>(t[1]) << 22) | (static_cast<int64_t>(t[2] >> 1) << 15) |
                   (static_cast<int64_t>(t[3]) << 7) | (t[4] >> 1);
    }
    static const uint8_t kH264Aud[] = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0};
    static const uint8_t kH265Aud[] = {0x00, 0x00, 0x00, 0x01, 0x46, 0x01, 0x50};
    const uint8_t* aud = stream_type == 27 ? kH264Aud : stream_type == 36 ? kH265Aud : nullptr;
    const uint32_t aud_length = stream_type == 27 ? sizeof kH264Aud : sizeof kH265Aud;
    if (aud && n - pos >= aud_length && std::memcmp(p + pos, aud, aud_length) == 0) {
        pos += aud_length;
        out->skipped = aud_length;
    }
    out->data = p + pos;
    out->data_length = n - pos;
    return 0;
}

int TsReadAdaptationField(const uint8_t* field, size_t size, TsAdaptationField* out) {
    if (!field || !out || size < 1) return -1;
    out->length = field[0];
    if (size >= 2 && field[0] >= 1) {
        if (field[1] == 0x50) out->pcr_flag = 1;
        if (field[1] == 0x40) out->pcr_flag = 0;
    }
    return 0;
}

int TsReadPat(const uint8_t* data, size_t size, TsPat* out) {
    if (!out) return -1;
    size_t avail = 0;
    const uint8_t* s = section_start(data, size, &avail);
    if (!s) return -1;
    const size_t end = read_section_header(s, avail, &out->header);
    if (!end) return -1;
    out->programs.clear();
    // Nine bytes of the length are not entries: five of header and four of CRC. A length of 21
    // leaves 12 bytes, so three entries; a remainder under four bytes is ignored.
    const size_t entries = (out->header.section_length - 9u) / 4;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = s + 8 + i * 4;
        const uint16_t number = static_cast<uint16_t>((e[0] << 8) | e[1]);
        const uint16_t pid = static_cast<uint16_t>(((e[2] & 0x1F) << 8) | e[3]);
        // Program number 0 carries the network PID instead of a PMT PID; without such an entry
        // network_pid keeps its former value.
        if (number == 0)
            out->network_pid = pid;
        else
            out->programs.push_back(TsPatEntry{number, pid});
    }
    return 0;
}

int TsReadPmt(const uint8_t* data, size_t size, TsPmt* out) {
    if (!out) return -1;
    size_t avail = 0;
    const uint8_t* s = section_start(data, size, &avail);
    if (!s) return -1;
    const size_t end = read_section_header(s, avail, &out->header);
    if (!end || end < 16) return -1;
    out->pcr_pid = static_cast<uint16_t>(((s[8] & 0x1F) << 8) | s[9]);
    out->program_info_length = static_cast<uint16_t>(((s[10] & 0x0F) << 8) | s[11]);
    out->streams.clear();
    size_t pos = 12 + static_cast<size_t>(out->program_info_length);
    const size_t crc_at = end - 4;
    if (pos > crc_at) return -1;
    while (pos < crc_at) {
        // pos never passes crc_at, so the subtraction cannot wrap. Streams appended before a
        // failure stay in the list.
        if (crc_at - pos < 5) return -1;
        TsPmtEntry e;
        e.stream_type = s[pos];
        e.pid = static_cast<uint16_t>(((s[pos + 1] & 0x1F) << 8) | s[pos + 2]);
        e.es_info_length = static_cast<uint16_t>(((s[pos + 3] & 0x0F) << 8) | s[pos + 4]);
        pos += 5;
        if (e.es_info_length > crc_at - pos) return -1;
        // Older bytes shift out at the top, leaving the last four: 05 04 41 43 2D 33 6A 01 00 ends
        // as 0x336A0100.
        for (size_t i = 0; i < e.es_info_length; ++i)
            e.es_info = (e.es_info << 8) | s[pos + i];
        pos += e.es_info_length;
        out->streams.push_back(e);
    }
    return 0;
}

namespace {
// Program 82 on PMT PID 0x334, programs 83 and 85 beside it.
constexpr uint8_t kFixedPatSection[] = {0x00, 0xB0, 0x15, 0x00, 0x01, 0xC9, 0x00, 0x00, 0x00, 0x52,
                                        0xE3, 0x34, 0x00, 0x53, 0xE3, 0x3E, 0x00, 0x55, 0xE3, 0x52};
// The PMT of program 82: H.264 with its descriptors, two AC-3 streams, subtitles and a data
// carousel.
constexpr uint8_t kFixedPmtSection[] = {
    0x02, 0xB0, 0x75, 0x00, 0x52, 0xCB, 0x00, 0x00, 0xE3, 0x35, 0xF0, 0x00,
    // H.264: STD, AVC video, AVC timing and HRD descriptors
    0x1B, 0xE3, 0x35, 0xF0, 0x12, 0x11, 0x01, 0xFF, 0x28, 0x04, 0x4D, 0x40, 0x03, 0x3F, 0x2A, 0x07,
    0xEF, 0xFF, 0x00, 0x10, 0x7A, 0xC0, 0xFF,
    // AC-3 twice: registration "AC-3" and AC-3 descriptor
    0x06, 0xE3, 0x36, 0xF0, 0x09, 0x05, 0x04, 0x41, 0x43, 0x2D, 0x33, 0x6A, 0x01, 0x00, 0x06, 0xE3,
    0x37, 0xF0, 0x09, 0x05, 0x04, 0x41, 0x43, 0x2D, 0x33, 0x6A, 0x01, 0x00,
    // subtitling
    0x06, 0xE3, 0x39, 0xF0, 0x0A, 0x59, 0x08, 0x43, 0x48, 0x49, 0x10, 0x00, 0x01, 0x00, 0x01,
    // data carousel: stream identifier, association tag, data broadcast id, carousel id
    0x0B, 0xE3, 0xE9, 0xF0, 0x21, 0x52, 0x01, 0x0B, 0x14, 0x0D, 0x00, 0x0B, 0x00, 0x00, 0x08, 0x80,
    0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0x06, 0x01, 0x06, 0x01, 0x01, 0x00, 0x00, 0x13,
    0x05, 0x00, 0x00, 0x00, 0x01, 0x00};

// Continuity is counted per PID, so each table has its own counter.
uint8_t fixed_pat_counter = 0;
uint8_t fixed_pmt_counter = 0;

// Lays header, zero pointer field, section and CRC over 0xFF stuffing. The section comes without
// its CRC although its length field counts it: 20 PAT bytes and 4 of CRC match 3 + 21. It may be
// at most 179 bytes long, 188 less 5 in front and 4 behind.
void fixed_packet(uint8_t* out, uint8_t pid_high, uint8_t pid_low, uint8_t* counter,
                  const uint8_t* section, size_t length) {
    std::memset(out, 0xFF, 188);
    *counter = static_cast<uint8_t>((*counter + 1) & 0x0F);
    out[0] = 0x47;
    out[1] = pid_high;
    out[2] = pid_low;
    // Payload only, no adaptation field. The counter moves before it is used, so the first packet
    // carries 1, and 15 is followed by 0.
    out[3] = static_cast<uint8_t>(0x10 | *counter);
    out[4] = 0x00;
    std::memcpy(out + 5, section, length);
    const uint32_t crc = ts_crc32_mpeg2(section, length);
    out[5 + length] = static_cast<uint8_t>(crc >> 24);
    out[6 + length] = static_cast<uint8_t>(crc >> 16);
    out[7 + length] = static_cast<uint8_t>(crc >> 8);
    out[8 + length] = static_cast<uint8_t>(crc);
}

int write_packet(FILE* file, const uint8_t* packet) {
    if (!file) return -1;
    return std::fwrite(packet, 1, 188, file) == 188 ? 188 : -1;
}
}  // namespace

void ts_fixed_pat_packet(uint8_t* out) {
    fixed_packet(out, 0x40, 0x00, &fixed_pat_counter, kFixedPatSection, sizeof kFixedPatSection);
}

void ts_fixed_pmt_packet(uint8_t* out) {
    // 0x43 and 0x34 hold the payload start bit and PID 0x334, the one the fixed PAT names for
    // program 82.
    fixed_packet(out, 0x43, 0x34, &fixed_pmt_counter, kFixedPmtSection, sizeof kFixedPmtSection);
}

int TsWriteFixedPat(FILE* file) {
    uint8_t packet[188];
    // The packet is built before the file is tested, so the counter advances even when the write
    // fails.
    ts_fixed_pat_packet(packet);
    return write_packet(file, packet);
}

int TsWriteFixedPmt(FILE* file) {
    uint8_t packet[188];
    ts_fixed_pmt_packet(packet);
    return write_packet(file, packet);
}
