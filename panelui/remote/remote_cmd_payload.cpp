#include "panelui/remote/remote_cmd_payload.h"

#include <cstdio>
#include <cstring>

#include "panelui/devices/board_link.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"

namespace {

uint8_t g_payload[kRemotePayloadSize + 1];
uint32_t g_upload_total = 0;
uint32_t g_upload_last_block = 0;

uint32_t announced_length() {
    return remote_request().d2 + 256u * remote_request().d3;
}

uint8_t bytes_sum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

// Reads an announced payload into g_payload: its byte count, or -1 when it does not fit (the
// bytes are then read and dropped, so that they are not taken for frames).
long payload_read(uint32_t length, int tries) {
    if (length <= kRemotePayloadSize)
        return static_cast<long>(channel_read(g_payload, length, tries));
    std::printf("payload of %u bytes refused\r\n", length);
    uint8_t sink[256];
    uint32_t left = length;
    while (left > 0) {
        const size_t want = left < sizeof sink ? left : sizeof sink;
        const size_t got = channel_read(sink, want, tries);
        left -= static_cast<uint32_t>(got);
        if (got < want) break;
    }
    return -1;
}

bool payload_complete(long got, uint32_t length) {
    return got >= 0 &&
           (static_cast<uint32_t>(got) == length || static_cast<uint32_t>(got) + 1 == length);
}

void answer_status() {
    if (remote_hooks().mcu_update_stream_status() != 0)
        answer_error();
    else
        answer_ok();
}

void feed_block(uint32_t n) {
    if (n == g_upload_last_block) return;
    remote_hooks().mcu_update_stream_feed(g_payload, kFirmwareBlockSize);
    g_upload_last_block = n;
}

void firmware_block() {
    const uint32_t n = remote_request().d2 + 256u * remote_request().d3;
    const size_t got = channel_read(g_payload, kFirmwareBlockSize + 1, kFirmwareBlockTries);
    if (got < kFirmwareBlockSize) {
        answer_error();
        char message[64];
        const int len = std::snprintf(message, sizeof message, "<F:receive  %d data from pc fail>",
                                      static_cast<int>(got));
        std::printf("%s\r\n", message);
        channel_send(reinterpret_cast<const uint8_t*>(message), static_cast<size_t>(len));
        return;
    }
    // A block is fed only when its sum byte came and matches.
    if (got != kFirmwareBlockSize + 1 ||
        g_payload[kFirmwareBlockSize] != bytes_sum(g_payload, kFirmwareBlockSize)) {
        std::printf("firmware block %u: sum error\r\n", n);
        answer_error();
        return;
    }
    if (n == 0) {
        g_upload_last_block = 0;
        g_upload_total = static_cast<uint32_t>(g_payload[48]) << 24 |
                         static_cast<uint32_t>(g_payload[49]) << 16 |
                         static_cast<uint32_t>(g_payload[50]) << 8 | g_payload[51];
        remote_hooks().mcu_update_stream_reset();
        remote_hooks().mcu_update_stream_feed(g_payload, kFirmwareBlockSize);
        answer_status();
        return;
    }
    if (static_cast<uint64_t>(n) * kFirmwareBlockSize <
        static_cast<uint64_t>(g_upload_total) + 128) {
        answer_status();
        feed_block(n);
        return;
    }
    feed_block(n);
    answer_status();
}

}  // namespace

void remote_board_firmware_cmd() {
    const LinkFrame& r = remote_request();
    LinkFrame& a = remote_answer();
    switch (r.d0) {
        case 0x10:
            a.d1 = a.d2 = a.d3 = 0;
            answer_send();
            return;
        case 0x20:
            answer_ok();
            return;
        case 0xA0:
        case 0xA2:
            firmware_block();
            return;
        case 0xA1:
        case 0xA3:
        case 0xA9:
            a.d2 = 4;
            a.d3 = 0;
            answer_send();
            return;
        case 0xA8:
            return;
        case 0xB1: {
            bool have = true;
            uint32_t v = 0;
            if (r.d1 == 0 || r.d1 == 20) {
                v = 0x2702;
            } else if (r.d1 == 1) {
                v = uart_fw_version_read(0, 0xE0);
                std::printf("input vesion = 0x%x\r\n", v);
            } else if (r.d1 >= 10 && r.d1 <= 13) {
                v = uart_fw_version_read(1, r.d1);
                std::printf("input 2 vesion = 0x%x\r\n", v);
            } else {
                have = false;
            }
            if (have) {
                a.d2 = static_cast<uint8_t>(v);
                a.d3 = static_cast<uint8_t>(v >> 8);
            }
            answer_send();
            return;
        }
        case 0xB3:
            if (r.d1 == 81 || r.d1 == 82) {
                const uint32_t v = uart_fw_version2_read(1);
                std::printf("input 1 vesion = 0x%x\r\n", v);
                a.d2 = static_cast<uint8_t>(v);
                a.d3 = static_cast<uint8_t>(v >> 8);
            }
            answer_send();
            return;
        default:
            answer_error();
            return;
    }
}

void process_zel_json_msg() {
    const uint32_t length = announced_length();
    std::printf("------dbg %s, recv buf len:%d --\n", "process_zel_json_msg",
                static_cast<int>(length) - 1);
    size_t text_length = 0;
    g_payload[0] = 0;
    if (length > 1) {
        const long got = payload_read(length, kJsonPayloadTries);
        if (!payload_complete(got, length)) {
            answer_error();
            return;
        }
        text_length = length - 1;
        g_payload[text_length] = 0;
    }
    const char* text = reinterpret_cast<const char*>(g_payload);
    if (remote_request().cmd == 0xE0)
        remote_hooks().process_zel_json_write(text, text_length);
    else
        remote_hooks().zel_json_get_device_info(text, text_length);
}

void remote_serial_write() {
    const uint32_t length = announced_length();
    const long got = payload_read(length, kJsonPayloadTries);
    if (!payload_complete(got, length)) {
        answer_error();
        return;
    }
    if (remote_request().d0 != 0x44) return;
    if (length <= kSerialLength) {
        answer_error();
        return;
    }
    devInfo* info = dev_info_get();
    std::memcpy(info->serial, g_payload, kSerialLength);
    info->serial_end = 0;
    uint8_t to_mixer[kSerialLength + 1];
    std::memcpy(to_mixer, info->serial, kSerialLength);
    link_send_payload_a53(240, 68, 0, sizeof to_mixer, 0, to_mixer, sizeof to_mixer);
    dev_info_save();
    answer_ok();
}

void remote_serial_read() {
    LinkFrame& a = remote_answer();
    a.d0 = 0x44;
    a.d1 = remote_request().d1;
    a.d2 = kSerialLength + 1;
    a.d3 = 0;
    answer_send();
    uint8_t payload[kSerialLength + 1];
    std::memcpy(payload, dev_info_get()->serial, kSerialLength);
    payload[kSerialLength] = bytes_sum(payload, kSerialLength);
    channel_send(payload, sizeof payload);
}

void remote_firmware_upload_reset() {
    g_upload_total = 0;
    g_upload_last_block = 0;
}
