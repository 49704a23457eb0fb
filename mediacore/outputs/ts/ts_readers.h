// Readers that take an MPEG transport stream apart: one 188-byte packet, the PES header of its
// payload, its adaptation field, and PAT / PMT sections. They read outside bytes: every length is
// bounded by the packet or the section, and a malformed input answers -1 with the record left
// partly filled. Neither the sync byte nor the CRC is verified. Pure functions.
//
// Also the two fixed table packets of the old muxer (program 82), written to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct TsPacket {
    uint8_t sync = 0;
    uint8_t transport_error = 0, start = 0, priority = 0;
    uint16_t pid = 0;
    uint8_t scrambling = 0, adaptation_control = 0, counter = 0;
    uint8_t adaptation[184] = {};
    uint32_t adaptation_length = 0;  // bytes of the field, its length byte included
    uint8_t payload[184] = {};
    uint32_t payload_length = 0;
};

struct TsPesHeader {
    uint8_t stream_id = 0;
    uint16_t packet_length = 0;
    uint8_t flags1 = 0, flags2 = 0, header_data_length = 0;
    int64_t pts = -1;               // -1 when the header carries none that was read
    uint32_t skipped = 0;           // access unit delimiter bytes skipped in front of the data
    const uint8_t* data = nullptr;  // elementary-stream bytes inside the packet record
    uint32_t data_length = 0;
};

struct TsAdaptationField {
    uint8_t length = 0;
    uint8_t pcr_flag = 0;
};

struct TsSectionHeader {
    uint8_t table_id = 0;
    uint8_t syntax = 0, reserved = 0;
    uint16_t section_length = 0;
    uint16_t id = 0;  // transport stream id (PAT) or program number (PMT)
    uint8_t version = 0, current_next = 0, section_number = 0, last_section = 0;
    uint32_t crc = 0;
};

struct TsPatEntry {
    uint16_t program = 0;
    uint16_t pmt_pid = 0;
};

struct TsPat {
    TsSectionHeader header;
    uint16_t network_pid = 0;
    std::vector<TsPatEntry> programs;
};

struct TsPmtEntry {
    uint8_t stream_type = 0;
    uint16_t pid = 0;
    uint16_t es_info_length = 0;
    uint32_t es_info = 0;  // the descriptors' last four bytes, big-endian
};

struct TsPmt {
    TsSectionHeader header;
    uint16_t pcr_pid = 0;
    uint16_t program_info_length = 0;
    std::vector<TsPmtEntry> streams;
};

// `data` holds at least 188 bytes; 0, or -1 when shorter or the adaptation field overflows.
int TsReadPacket(const uint8_t* data, size_t size, TsPacket* out);
// The PES header of a packet's payload (stream type 27 or 36 skips the delimiter our writer puts
// first). 0, or -1 when a start packet does not begin with 00 00 01 or its header overruns.
int TsReadPesHeader(const TsPacket& packet, int stream_type, TsPesHeader* out);
// 0, or -1 for an empty field.
int TsReadAdaptationField(const uint8_t* field, size_t size, TsAdaptationField* out);
// A section behind its pointer field (the pointer field first). 0, or -1 when malformed.
int TsReadPat(const uint8_t* data, size_t size, TsPat* out);
int TsReadPmt(const uint8_t* data, size_t size, TsPmt* out);

// One fixed PAT / PMT packet each; 188, or -1 when the write fails.
int TsWriteFixedPat(FILE* file);
int TsWriteFixedPmt(FILE* file);
// The same packets into a 188-byte buffer (tests and tools), advancing the same counters.
void ts_fixed_pat_packet(uint8_t* out);
void ts_fixed_pmt_packet(uint8_t* out);
