// Builders of the MPEG-TS muxer: PES headers and packets, 188-byte transport packets, PAT and PMT
// sections. Pure functions over caller buffers, except for the continuity counters they advance
// (owned by the caller). Program 1: H.264 on PID 0x335 (PCR), AAC on 0x336, PMT on 0x337.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kTsMuxVideoPid = 0x335;
constexpr uint16_t kTsMuxAudioPid = 0x336;
constexpr uint16_t kTsMuxPmtPid = 0x337;
constexpr uint32_t kTsPacketSize = 188;
constexpr uint32_t kTsPesHeaderSize = 19;

// One frame handed to the converters. A timestamp of -1 asks for one computed from the index.
struct TsEsFrame {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t index = 0;
    uint32_t rate = 0;     // frames per second (video) or sample rate (audio)
    uint32_t samples = 0;  // samples per audio frame
    int64_t timestamp = -1;
    bool reset = false;  // restart the continuity counters of this kind
};

enum TsPesKind : int { kTsPesH264WithAud = 0, kTsPesAudio = 1, kTsPesVideo = 2 };

// Frame kinds that decide the PCR: key kinds 5, 7 and 8 carry one.
constexpr int kTsFrameKindNone = -1;
constexpr int kTsFrameKindAdts = 0xFFF1;

struct TsPatProgram {
    uint16_t number;
    uint16_t pmt_pid;
};
struct TsPmtStream {
    uint8_t type;
    uint16_t pid;
};

// 19-byte PES header: PTS = timestamp + 3600, DTS = timestamp, length 0 above 65535.
int make_pes_header(uint8_t* out, uint8_t stream_id, uint32_t payload_length, int64_t timestamp);
// PES of one frame into `out`; the PES length, or 0 (reported). `frame_kind` gets the kind.
int make_es_to_pes(const TsEsFrame& frame, int kind, uint8_t* out, uint32_t out_size,
                   int* frame_kind);
// 4-byte packet header with payload only; the counter is used, then advanced (4 bits).
int make_ts_header(uint8_t* out, uint16_t pid, uint8_t* counter, bool start);
// Transport packets of one PES; bytes written (a multiple of 188) or 0 (reported). Key kinds get
// a PCR of `pcr_base` in their first packet.
uint32_t make_pes_to_ts(uint16_t pid, const uint8_t* pes, uint32_t pes_length, int frame_kind,
                        int64_t pcr_base, uint8_t* counter, uint8_t* out, uint32_t out_size);
// Transport packets of one table section behind a pointer field 0; bytes written or 0.
uint32_t make_section_to_ts(uint16_t pid, const uint8_t* section, uint32_t length, uint8_t* counter,
                            uint8_t* out, uint32_t out_size);
// PAT / PMT sections with their CRC; the section bytes or 0 (reported).
int make_pat_table(const TsPatProgram* programs, int count, uint8_t* out, uint32_t out_size);
int make_pmt_table(uint16_t program, uint16_t pcr_pid, const TsPmtStream* streams, int count,
                   uint8_t* out, uint32_t out_size);

// Writes the 33-bit timestamp in the five-byte PES form with a 4-bit prefix and marker bits.
void ts_put_timestamp(uint8_t* out, uint8_t prefix, int64_t timestamp);
// Writes a 6-byte PCR field: base (33 bits), six reserved 1 bits, extension (9 bits).
void ts_put_pcr(uint8_t* out, int64_t base, uint16_t extension);
