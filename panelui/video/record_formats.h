// The record formats that the mixer is told about: the programme and at most three enabled input
// record channels, each with its size, rate and source.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kRecordFormatEntries = 4;
constexpr int kRecordInputChannels = 6;
// 24 entry bytes and their sum.
constexpr size_t kRecordFormatsPayload = 25;
constexpr uint8_t kRecordSourceProgramme = 15;

// What an encode channel's settings give for its record format.
struct RecordChannelFormat {
    bool enabled;
    uint16_t width;
    uint16_t height;
    uint8_t rate;
};

struct RecordFormatEntry {
    uint16_t width;
    uint16_t height;
    uint8_t rate;
    uint8_t source;
};

// Entry 0: the programme (source 15); entries 1-3: the first three enabled input channels 1-6 in
// channel order (source = channel - 1); unused entries stay 1920 x 1080 at 60 from source 0.
void record_formats_build(const RecordChannelFormat& programme,
                          const RecordChannelFormat inputs[kRecordInputChannels],
                          RecordFormatEntry entries[kRecordFormatEntries]);

// The payload: each entry as width and height (16-bit little-endian), rate and source, then the
// sum of the 24 bytes.
void record_formats_payload(const RecordFormatEntry entries[kRecordFormatEntries],
                            uint8_t payload[kRecordFormatsPayload]);

// Prints one line per entry.
void record_formats_print(const RecordFormatEntry entries[kRecordFormatEntries]);
