/*
 * Turns the record settings of the programme and the inputs into four entries, and those into the
 * bytes for the mixer. The functions share no state: the caller owns the arrays and must run
 * record_formats_build before the payload or the print reads the entries.
 */
#include "panelui/video/record_formats.h"

#include <cstdio>

void record_formats_build(const RecordChannelFormat& programme,
                          const RecordChannelFormat inputs[kRecordInputChannels],
                          RecordFormatEntry entries[kRecordFormatEntries]) {
    // Defaults go in first, so entries that the loop below does not reach still hold a complete
    // format.
    for (int i = 0; i < kRecordFormatEntries; ++i)
        entries[i] = {1920, 1080, 60, 0};
    entries[0] = {programme.width, programme.height, programme.rate, kRecordSourceProgramme};
    int next = 1;
    // With inputs 2, 5 and 6 enabled, entries 1 to 3 get sources 1, 4 and 5; a fourth enabled
    // input is left out.
    for (int channel = 1; channel <= kRecordInputChannels && next < kRecordFormatEntries;
         ++channel) {
        const RecordChannelFormat& in = inputs[channel - 1];
        if (!in.enabled) continue;
        entries[next++] = {in.width, in.height, in.rate, static_cast<uint8_t>(channel - 1)};
    }
}

void record_formats_payload(const RecordFormatEntry entries[kRecordFormatEntries],
                            uint8_t payload[kRecordFormatsPayload]) {
    size_t n = 0;
    for (int i = 0; i < kRecordFormatEntries; ++i) {
        payload[n++] = static_cast<uint8_t>(entries[i].width & 0xFF);
        payload[n++] = static_cast<uint8_t>(entries[i].width >> 8);
        payload[n++] = static_cast<uint8_t>(entries[i].height & 0xFF);
        payload[n++] = static_cast<uint8_t>(entries[i].height >> 8);
        payload[n++] = entries[i].rate;
        payload[n++] = entries[i].source;
    }
    // n is 24 here, so the sum lands in the last byte.
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += payload[i];
    payload[n] = static_cast<uint8_t>(sum & 0xFF);
}

void record_formats_print(const RecordFormatEntry entries[kRecordFormatEntries]) {
    for (int i = 0; i < kRecordFormatEntries; ++i)
        std::printf("set record format [%d],width =%d,h=%d,f=%d,src_id=%d\r\n", i, entries[i].width,
                    entries[i].height, entries[i].rate, entries[i].source);
}
