/*
 * Exchanges EDIDs and record formats with the mixer over the link and produces the text for an
 * input's format. An EDID read keeps one timing, which edid_get reports and edid_rewrite sends
 * back as a custom EDID. Record formats are built from the encode settings, printed, and sent as a
 * single payload.
 */
#include "panelui/mixer/board_status_link.h"

#include <cstdio>
#include <cstring>

#include "panelui/mixer/a53_link_handler.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/video/edid.h"
#include "panelui/video/input_format_text.h"
#include "panelui/video/record_formats.h"
#include "panelui/video/video_format.h"

namespace {

constexpr size_t kEdidPayload = kEdidSize + 1;

void edid_send(int port, uint8_t* payload) {
    // The payload length travels in the message as a low and a high byte, besides being passed as
    // the size.
    link_send_payload_a53(240, 12, static_cast<uint8_t>(port), kEdidPayload & 0xFF,
                          kEdidPayload >> 8, payload, kEdidPayload);
}

RecordChannelFormat channel_format(const EncodeChannelConfig& c) {
    return RecordChannelFormat{c.enabled != 0, c.width, c.height, c.rate};
}

}  // namespace

void edid_sync_read(int port) {
    link_request_a53(241, 12, static_cast<uint8_t>(port), 0, 0);
    const uint32_t length = link_answer_length();
    // With an empty answer the timing kept earlier stays, so edid_get then reports that older
    // timing.
    if (length > 0) edid_sync_store(link_answer_buffer(), length);
}

void edid_get(int port, int* width, int* height, int* rate) {
    edid_sync_read(port);
    const EdidTiming t = edid_stored();
    if (width) *width = t.width;
    if (height) *height = t.height;
    if (rate) *rate = t.rate;
    std::printf("get edid[%d] = %dx%d@%d\n", port, t.width, t.height, t.rate);
}

bool edid_custom_write(int port, int width, int height, int rate) {
    uint8_t payload[kEdidPayload];
    // Only a refusal stops the send; every other result of the build goes out.
    if (edid_custom_build(width, height, rate, payload) == EdidCustomResult::Refused) return false;
    edid_send(port, payload);
    return true;
}

bool edid_rewrite(int port) {
    // The kept timing is not tied to a port: it is the last one stored, so read the intended port
    // first.
    const EdidTiming t = edid_stored();
    return edid_custom_write(port, t.width, t.height, t.rate);
}

void ResetDefaultEDID(int port) {
    uint8_t payload[kEdidPayload];
    std::memcpy(payload, kEdidTemplate, kEdidSize);
    edid_send(port, payload);
    std::printf("ResetDefaultEDID port = %d\r\n", port);
}

void record_formats_send() {
    const UserSetting* s = settings_get();
    RecordChannelFormat inputs[kRecordInputChannels];
    // Entry 0 of encode is the programme and the inputs start at 1, hence the shift by one.
    for (int c = 1; c <= kRecordInputChannels; ++c)
        inputs[c - 1] = channel_format(s->encode[c]);
    RecordFormatEntry entries[kRecordFormatEntries];
    record_formats_build(channel_format(s->encode[0]), inputs, entries);
    record_formats_print(entries);
    uint8_t payload[kRecordFormatsPayload];
    record_formats_payload(entries, payload);
    link_send_payload_a53(240, 179, 0, kRecordFormatsPayload, 0, payload, kRecordFormatsPayload);
}

void inputFormatChange(int input) {
    std::printf("----%s---inport=%d\r\n", "inputFormatChange", input);
    mixer_hooks().page_pvw_input_format_refresh(input);
}

const char* input_format_text(int input) {
    // Returns before the slot is indexed, because an input outside the range has no entry in the
    // settings.
    if (input < 0 || input >= kVideoInputs) return input_format_text_of(input, 0, 0, 0, 0, nullptr);
    const InputFormatSlot& slot = settings_get()->inputs[input];
    // The name table ends at kFormatRows; an id beyond it passes a null name along with the slot's
    // size and rate.
    const char* name = slot.format_id < kFormatRows ? video_format_name(slot.format_id) : nullptr;
    return input_format_text_of(input, slot.format_id, slot.width, slot.height, slot.rate, name);
}
