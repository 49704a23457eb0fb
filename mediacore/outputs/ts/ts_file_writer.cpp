/*
 * Cuts encoded frames into 188-byte transport stream packets and writes them to a file, with PAT
 * and PMT repeated among them. The calls go TsFileOpen, TsFileSetStreams, TsFileWriteFrame for
 * each frame, then TsFileClose. Packets are built one at a time in the writer's packet buffer,
 * started by begin_packet and written by flush_packet. unit_done records the end of each whole
 * unit in whole_end, and write_failed, once set, stops all further writing, so TsFileClose knows
 * where to cut the file back.
 */
#include "mediacore/outputs/ts/ts_file_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mediacore/outputs/ts/ts_crc.h"
#include "mediacore/outputs/ts/ts_packets.h"
#include "mediacore/runtime/file_cut_back.h"
#include "platform/device_open.h"

namespace {
// What differs between the kinds in a PES header; TsFileWriteFrame picks the row by the frame's
// kind.
struct PesPrefix {
    uint8_t stream_id;
    const uint8_t* tail;  // bytes behind the PTS: the access unit delimiter of video
    uint32_t tail_length;
};
// A start code and a delimiter NAL unit, placed before each video frame: type 9 for H.264, and for
// H.265 type 35, as 0x46 >> 1 = 35.
constexpr uint8_t kH264Delimiter[] = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0};
constexpr uint8_t kH265Delimiter[] = {0x00, 0x00, 0x00, 0x01, 0x46, 0x01, 0x50};

// Indexed by TsFileKind.
constexpr PesPrefix kPesPrefixes[] = {
    {0, nullptr, 0},
    {0xC0, nullptr, 0},
    {0xE0, kH264Delimiter, sizeof kH264Delimiter},
    {0xE0, kH265Delimiter, sizeof kH265Delimiter},
};

constexpr uint32_t kPcrAdaptationSize = 8;  // length, flags, PCR
// Longest stretch of stream time without PAT and PMT (100 ms in 90 kHz ticks).
constexpr int64_t kTableRepeatTicks = 9000;

// Clears the buffer and writes the 4-byte header. PID 0x1000 with start set gives 0x50 0x00.
// Control 0x1 means payload only, 0x3 an adaptation field before it. The counter is used first and
// then advanced, wrapping from 15 to 0, so one call must stand for exactly one packet of that PID.
void begin_packet(TsFileWriter* w, uint16_t pid, bool start, uint8_t control, uint8_t* counter) {
    std::memset(w->packet, 0, sizeof w->packet);
    w->packet[0] = 0x47;
    w->packet[1] = static_cast<uint8_t>((start ? 0x40 : 0) | ((pid >> 8) & 0x1F));
    w->packet[2] = static_cast<uint8_t>(pid);
    uint8_t cc = 0;
    if (counter) {
        cc = *counter;
        *counter = static_cast<uint8_t>((*counter + 1) & 0x0F);
    }
    w->packet[3] = static_cast<uint8_t>((control << 4) | cc);
    w->position = 4;
}

// Nothing goes after a failed write: a frame behind a gap would not read.
bool flush_packet(TsFileWriter* w) {
    if (w->write_failed) return false;
    if (std::fwrite(w->packet, 1, sizeof w->packet, w->file) != sizeof w->packet) {
        w->write_failed = true;
        return false;
    }
    // Counts bytes given to stdio, which may still sit in its buffer; unit_done flushes before it
    // relies on the number.
    w->written += sizeof w->packet;
    return true;
}

// The end of a frame or of the tables: its bytes go to the file, where they are now whole.
bool unit_done(TsFileWriter* w) {
    if (w->write_failed || std::fflush(w->file) != 0) {
        w->write_failed = true;
        return false;
    }
    w->whole_end = w->written;
    return true;
}

// A section behind pointer field 0, padded with 0xFF; each table PID counts on its own.
bool write_table(TsFileWriter* w, uint16_t pid, const uint8_t* section, uint32_t length) {
    // The section must fit one packet: 183 bytes are free behind the pointer field, and the
    // longest PMT here takes 12 + 2 * 5 + 4 = 26.
    begin_packet(w, pid, true, 0x1, pid == 0 ? &w->pat_counter : &w->pmt_counter);
    std::memset(w->packet + 4, 0xFF, sizeof w->packet - 4);
    w->packet[4] = 0x00;
    std::memcpy(w->packet + 5, section, length);
    return flush_packet(w);
}

// Appends the CRC, high byte first, and returns the new length; the buffer needs four spare bytes.
// The PAT's 12 bytes become 16 and fill its array exactly.
uint32_t put_crc(uint8_t* section, uint32_t length) {
    const uint32_t crc = ts_crc32_mpeg2(section, length);
    section[length] = static_cast<uint8_t>(crc >> 24);
    section[length + 1] = static_cast<uint8_t>(crc >> 16);
    section[length + 2] = static_cast<uint8_t>(crc >> 8);
    section[length + 3] = static_cast<uint8_t>(crc);
    return length + 4;
}

bool write_pat(TsFileWriter* w) {
    // The length 0x0D counts what follows it: 5 header bytes, 4 for program 1 and its PMT PID, and
    // 4 of CRC.
    uint8_t s[16] = {0x00,
                     0xB0,
                     0x0D,
                     0x00,
                     0x01,
                     0xC1,
                     0x00,
                     0x00,
                     0x00,
                     0x01,
                     static_cast<uint8_t>(0xE0 | (kTsFilePmtPid >> 8)),
                     static_cast<uint8_t>(kTsFilePmtPid & 0xFF)};
    return write_table(w, 0x0000, s, put_crc(s, 12));
}

// Returns the section length, or -1 when the write fails.
int write_pmt(TsFileWriter* w) {
    // The 0xE1 0x00 pair names PID 0x100 as the PCR's carrier, so a stream must sit on that PID.
    // The section length in byte 2 is filled in below.
    uint8_t s[40] = {0x02, 0xB0, 0, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00};
    uint32_t n = 12;
    auto add = [&](uint8_t type, uint16_t pid) {
        s[n++] = type;
        s[n++] = static_cast<uint8_t>(0xE0 | (pid >> 8));
        s[n++] = static_cast<uint8_t>(pid);
        s[n++] = 0xF0;
        s[n++] = 0x00;
    };
    if (w->video_type) add(w->video_type, w->video_pid);
    if (w->audio_type) add(w->audio_type, w->audio_pid);
    // Adds the 4 CRC bytes and leaves out the first 3, which the field does not count: with both
    // streams n is 22 and the length 23.
    const int section_length = static_cast<int>(n + 4 - 3);
    s[2] = static_cast<uint8_t>(section_length);
    return write_table(w, kTsFilePmtPid, s, put_crc(s, n)) ? section_length : -1;
}

bool write_tables(TsFileWriter* w) {
    if (!write_pat(w) || write_pmt(w) < 0) return false;
    w->frames_since_tables = 0;
    return true;
}

// Tables go again before a video key frame, and before the frame after which, at the pace the
// frames come, more than 100 ms of stream time would pass without them (a time that steps back
// counts as due).
bool tables_due(const TsFileWriter* w, int64_t timestamp, bool video_key) {
    // Tables just written are not repeated, so a key frame straight after TsFileSetStreams gets no
    // second set.
    if (!w->tables_set || w->frames_since_tables == 0) return false;
    if (video_key) return true;
    if (!w->tables_timed) return false;
    const int64_t since = timestamp - w->tables_time;
    // The last gap between frames predicts the next. With tables at 0 and frames 3600 ticks apart,
    // 3600 + 3600 stays within 9000, but at 7200 the sum is 10800 and the tables go first.
    const int64_t step = std::max<int64_t>(0, timestamp - w->last_frame_time);
    return since < 0 || since + step > kTableRepeatTicks;
}

// The first packet's adaptation field: PCR of the frame's timestamp, stuffed by `stuffing`.
void put_pcr_field(TsFileWriter* w, int64_t timestamp, uint32_t stuffing) {
    uint8_t* p = w->packet + w->position;
    // The length byte does not count itself, so the 8-byte field without stuffing says 7.
    p[0] = static_cast<uint8_t>(7 + stuffing);
    p[1] = 0x50;  // random access, PCR
    ts_put_pcr(p + 2, timestamp, 0);
    std::memset(p + kPcrAdaptationSize, 0xFF, stuffing);
    w->position += static_cast<int>(kPcrAdaptationSize + stuffing);
}

// A packet whose adaptation field stuffs `payload` bytes to the packet's end.
bool write_stuffed(TsFileWriter* w, uint16_t pid, uint8_t* counter, const uint8_t* payload,
                   uint32_t n) {
    begin_packet(w, pid, false, 0x3, counter);
    // What remains behind the 4-byte header and the length byte. For n = 100 the field is 83, one
    // flags byte and 82 of 0xFF, and the payload starts at 88.
    const uint32_t field = 183 - n;
    w->packet[4] = static_cast<uint8_t>(field);
    if (field > 0) {
        w->packet[5] = 0x00;
        std::memset(w->packet + 6, 0xFF, field - 1);
    }
    std::memcpy(w->packet + 188 - n, payload, n);
    return flush_packet(w);
}
}  // namespace

TsFileWriter* TsFileOpen(const char* path) {
    // A longer path would not fit the writer's name field; refuse it rather than cut it.
    if (!path || !*path || std::strlen(path) > kTsFilePathMax) return nullptr;
    auto* w = new (std::nothrow) TsFileWriter;
    if (!w) return nullptr;
    w->file = host::device_fopen(path, "wb+");
    if (!w->file) {
        delete w;
        return nullptr;
    }
    // Kept because TsFileClose cuts the file by path, after the handle is closed.
    std::snprintf(w->path, sizeof w->path, "%s", path);
    return w;
}

int TsFileClose(TsFileWriter* w) {
    if (!w) return 0;
    bool failed = w->write_failed;
    // fclose writes out what stdio still holds, so it can be the first call to meet a full disk.
    // It must come before the cut, which works on the closed file.
    if (w->file && std::fclose(w->file) != 0) failed = true;
    if (failed) {
        const uint64_t whole = w->whole_end;
        cut_back_to_whole_units(w->path, "frame", [whole](uint64_t size, const FileReadAt&) {
            return whole < size ? whole : size;
        });
    }
    delete w;
    return failed ? -1 : 0;
}

int TsFileSetStreams(TsFileWriter* w, int audio, int video, int repeat_interval) {
    if (!w || !w->file || w->write_failed) return -1;
    if (video == kTsFileH264) w->video_type = 27;
    if (video == kTsFileH265) w->video_type = 36;
    if (audio == 1) w->audio_type = 15;
    w->repeat_interval = repeat_interval;
    w->video_pid = kTsFileFirstPid;
    // The first stream present takes PID 0x100, the one the PMT names for the PCR; audio moves up
    // by one when there is video.
    w->audio_pid = w->video_type ? kTsFileFirstPid + 1 : kTsFileFirstPid;
    if (!write_pat(w)) return -1;
    const int pmt = write_pmt(w);
    if (pmt < 0 || !unit_done(w)) return -1;
    w->tables_set = true;
    w->tables_timed = false;  // the first frame's time starts the 100 ms
    w->frames_since_tables = 0;
    return pmt;
}

int TsFileWriteFrame(TsFileWriter* w, const uint8_t* data, uint32_t length, int64_t timestamp,
                     int key_frame, int kind) {
    if (!w || !w->file || !data || length == 0 || kind < kTsFileAudio || kind > kTsFileH265 ||
        w->write_failed)
        return -1;
    // Tables written here get no unit_done of their own: they count as whole together with the
    // frame behind them, and are cut off with it if it fails.
    if (tables_due(w, timestamp, kind != kTsFileAudio && key_frame)) {
        if (!write_tables(w)) return -1;
        w->tables_time = timestamp;
    }
    if (!w->tables_timed) {
        w->tables_timed = true;
        w->tables_time = timestamp;
    }
    w->frames_since_tables += 1;
    w->last_frame_time = timestamp;
    // The check of kind at the top keeps this index within the table.
    const PesPrefix& prefix = kPesPrefixes[kind];
    const uint16_t pid = kind == kTsFileAudio ? w->audio_pid : w->video_pid;
    uint8_t* counter = kind == kTsFileAudio ? &w->audio_counter : &w->video_counter;

    uint8_t pes[32];
    pes[0] = 0x00;
    pes[1] = 0x00;
    pes[2] = 0x01;
    pes[3] = prefix.stream_id;
    // The 8 are the three bytes after the length field and the five of the PTS. Audio up to 65527
    // bytes states its length; video and longer audio write 0, which leaves it open.
    const uint32_t pes_length = kind == kTsFileAudio && length + 8 <= 65535 ? length + 8 : 0;
    pes[4] = static_cast<uint8_t>(pes_length >> 8);
    pes[5] = static_cast<uint8_t>(pes_length);
    pes[6] = 0x80;
    pes[7] = 0x80;
    pes[8] = 0x05;
    ts_put_timestamp(pes + 9, 0x2, timestamp);
    if (prefix.tail_length) std::memcpy(pes + 14, prefix.tail, prefix.tail_length);
    const uint32_t header = 14 + prefix.tail_length;
    // Frame bytes that fit the first packet: 162 for audio, 156 for H.264 and 155 for H.265.
    const uint32_t room = 188 - 4 - kPcrAdaptationSize - header;

    begin_packet(w, pid, true, 0x3, counter);
    // Stuffing fills the gap: 100 bytes of audio leave 62, and 4 + 8 + 62 + 14 + 100 = 188. A
    // frame of exactly room bytes takes the path below and ends with rest 0.
    if (length < room) {
        put_pcr_field(w, timestamp, room - length);
        std::memcpy(w->packet + w->position, pes, header);
        std::memcpy(w->packet + w->position + header, data, length);
        return flush_packet(w) && unit_done(w) ? static_cast<int>(header) : -1;
    }
    put_pcr_field(w, timestamp, 0);
    std::memcpy(w->packet + w->position, pes, header);
    std::memcpy(w->packet + w->position + header, data, room);
    bool ok = flush_packet(w);
    uint32_t done = room;
    // Full packets carry 184 bytes. An H.264 frame of 1000 leaves 844 after the first packet, so
    // four follow here and 108 bytes go to the stuffed last one.
    while (ok && length - done >= 184) {
        begin_packet(w, pid, false, 0x1, counter);
        std::memcpy(w->packet + 4, data + done, 184);
        ok = flush_packet(w);
        done += 184;
    }
    const uint32_t rest = length - done;
    // 183 bytes would leave space for the length byte alone, without flags; splitting them into
    // 182 and 1 gives both packets a field with its flags byte.
    if (ok && rest == 183) {
        ok = write_stuffed(w, pid, counter, data + done, 182) &&
             write_stuffed(w, pid, counter, data + done + 182, 1);
    } else if (ok && rest > 0) {
        ok = write_stuffed(w, pid, counter, data + done, rest);
    }
    return ok && unit_done(w) ? 4 : -1;
}
