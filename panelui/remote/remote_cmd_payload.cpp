/*
 * Runs the commands whose frame is followed by raw payload bytes, and the serial number read,
 * without holding up the main loop. payload_expect stores the request, its source and a finish
 * function in the current channel's record; remote_cmd_poll then passes bytes and idle calls on to
 * it. Once the payload is complete or late, pending_finish puts request, answer and source back,
 * since other commands may have used that shared state meanwhile, and calls the finish function,
 * which answers. Firmware blocks also share the upload's length and last block number, which block
 * 0 sets anew.
 */
#include "panelui/remote/remote_cmd_payload.h"

#include <cstdio>
#include <cstring>

#include "common/appliance_story.h"
#include "common/frame_payload.h"
#include "common/time_util.h"
#include "panelui/devices/board_link.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/remote/zel_commands.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "platform/repeat_limit.h"

namespace {

using PendingPayload = RemotePayload;

static_assert(kRemotePayloadSize == kFramePayloadSize, "a record keeps the largest payload");

// One record per channel, so a channel waits for one payload at a time while the others go on.
PendingPayload g_pending_payloads[kCommandChannelCount];
// Taken from block 0 and used for the later blocks. The upload state is shared by all channels,
// not kept per channel.
uint32_t g_upload_total = 0;
// Number of the block fed last, by which feed_block knows a repeat.
uint32_t g_upload_last_block = 0;

uint32_t announced_length() {
    // Low byte first: 4096 comes as d2 = 0 and d3 = 16. It reads the shared request, so a finish
    // function may call it only because pending_finish has put its own request back.
    return remote_request().d2 + 256u * remote_request().d3;
}

// Runs the command of a complete or timed-out payload as the request it belongs to.
void pending_finish(int index, FramePayload& payload) {
    PendingPayload& p = g_pending_payloads[index];
    remote_request() = payload.request;
    // The answer still belongs to whichever frame was dispatched last, so it starts again as a
    // copy of this request, with its address, serial number and cmd.
    std::memcpy(&remote_answer(), &payload.request, sizeof(LinkFrame));
    command_request_source_set(index, p.source);
    // got may be less than the announced length when time ran out, so each finish function has to
    // check it before using the bytes.
    p.finish(payload.bytes, payload.got);
}

const PayloadPolicy kPolicy{ClockSetBack::Elapsed, pending_finish, true};

// Arms the current channel's payload record for the request being executed.
void payload_expect(uint32_t length, int tries, CommandFinish finish) {
    PendingPayload& p = g_pending_payloads[command_channel_current()];
    // The limit is 2 * (tries + 1) ms: 1000 tries give 2002 ms and 1500 give 3002 ms.
    payload_collect(p.payload, remote_request(), length, payload_time_limit_ms(tries));
    p.source = command_source_current();
    p.finish = finish;
}

}  // namespace

bool payload_refused_at_once(const LinkFrame& frame) {
    const bool announces = frame.cmd == 0xE0 || frame.cmd == 0xE1 || frame.cmd == 0xF0;
    // Exactly 4096 bytes still fit, while d2 and d3 can announce up to 65535. 0x9A is left out
    // because its payload has a fixed size of 1025 bytes.
    return announces && frame.d2 + 256u * frame.d3 > kRemotePayloadSize;
}

uint32_t remote_payload_length(const LinkFrame& frame) {
    if (frame.cmd == 0xE0 || frame.cmd == 0xE1 || frame.cmd == 0xF0)
        return frame.d2 + 256u * frame.d3;
    // The extra byte is the block's sum. These sub-codes must stay the same as those that call
    // payload_expect in remote_board_firmware_cmd, or the length told here no longer matches what
    // is collected.
    if (frame.cmd == 0x9A && (frame.d0 == 0xA0 || frame.d0 == 0xA2)) return kFirmwareBlockSize + 1;
    return 0;
}

std::string payload_refusal_text(uint32_t source_type, uint8_t cmd) {
    char what[80];
    std::snprintf(what, sizeof what,
                  "%s command %02X refused: its payload is longer than %zu bytes",
                  source_type == kSourceCloud ? "cloud" : "remote", cmd, kRemotePayloadSize);
    return what;
}

namespace {

// A payload longer than the buffer: refused at once. What came of it in the frame's unit was
// dropped on arrival; nothing after that unit is taken for it.
void payload_refuse(uint32_t length) {
    // Static, so the limit holds across calls and is shared by all channels. It covers the console
    // line only; the story entry and the error answer come with each refusal.
    static RepeatLimit refused_log{kAnswerLogPeriodMs};
    uint64_t count = 0;
    if (refused_log.note(now_ms(), &count))
        std::printf("payload of %u bytes refused%s\r\n", length,
                    repeat_suffix(count, "refused").c_str());
    story_refusal(payload_refusal_text(command_source_current().type, remote_request().cmd));
    answer_error();
}

void answer_status() {
    // Reports the stream as it is at this moment, so a call before feed_block says nothing about
    // the block in hand.
    if (remote_hooks().mcu_update_stream_status() != 0)
        answer_error();
    else
        answer_ok();
}

void feed_block(const uint8_t* data, uint32_t n) {
    // A block with the number of the last one fed is skipped, so a sender that repeats a block
    // does not have it written twice.
    if (n == g_upload_last_block) return;
    remote_hooks().mcu_update_stream_feed(data, kFirmwareBlockSize);
    g_upload_last_block = n;
}

void firmware_block_finish(const uint8_t* data, size_t got) {
    // In this command d2 and d3 carry the block number, not a length.
    const uint32_t n = remote_request().d2 + 256u * remote_request().d3;
    if (got < kFirmwareBlockSize) {
        answer_error();
        char message[64];
        const int len = std::snprintf(message, sizeof message, "<F:receive  %d data from pc fail>",
                                      static_cast<int>(got));
        std::printf("%s\r\n", message);
        story_refusal("board firmware block refused: it came short of its 1024 bytes and sum");
        // The text goes out in addition to the error answer. It is at most 35 characters long, so
        // len stays within the buffer.
        channel_send(reinterpret_cast<const uint8_t*>(message), static_cast<size_t>(len));
        return;
    }
    // A block is fed only when its sum byte came and matches.
    if (got != kFirmwareBlockSize + 1 ||
        data[kFirmwareBlockSize] != bytes_sum(data, kFirmwareBlockSize)) {
        std::printf("firmware block %u: sum error\r\n", n);
        // got is at least 1024 here, so exactly 1024 means that time ran out with only the sum
        // byte still to come.
        story_refusal(got == kFirmwareBlockSize
                          ? "board firmware block refused: its sum byte is missing"
                          : "board firmware block refused: its sum byte is wrong");
        answer_error();
        return;
    }
    if (n == 0) {
        g_upload_last_block = 0;
        // The total length is in bytes 48 to 51, high byte first: 00 01 90 00 gives 102400.
        g_upload_total = static_cast<uint32_t>(data[48]) << 24 |
                         static_cast<uint32_t>(data[49]) << 16 |
                         static_cast<uint32_t>(data[50]) << 8 | data[51];
        remote_hooks().mcu_update_stream_reset();
        // Fed directly, as feed_block would skip it: block number 0 equals the last block number
        // that was just set to 0. The stream is reset first, so that nothing of an earlier upload
        // precedes this block.
        remote_hooks().mcu_update_stream_feed(data, kFirmwareBlockSize);
        answer_status();
        return;
    }
    // With a total of 102400, blocks 1 to 100 pass this test (100 * 1024 < 102528) and block 101
    // does not. The 64-bit casts keep a total near the 32-bit limit from wrapping when 128 is
    // added.
    if (static_cast<uint64_t>(n) * kFirmwareBlockSize <
        static_cast<uint64_t>(g_upload_total) + 128) {
        // Answered before the feed, so the sender does not wait for it; the status is that of the
        // blocks before this one.
        answer_status();
        feed_block(data, n);
        return;
    }
    // Towards the end of the image the order turns round, so the answer includes the result of
    // this very block.
    feed_block(data, n);
    answer_status();
}

void json_finish(const uint8_t* data, size_t got) {
    const uint32_t length = announced_length();
    if (!payload_complete(got, length)) {
        answer_error();
        return;
    }
    // Static to keep 4 KB off the stack; the next JSON payload overwrites it. The extra byte is
    // for the ending 0.
    static char text[kRemotePayloadSize + 1];
    // The last announced byte is not part of the text: 101 announced bytes give 100 characters.
    // length is at least 2 here, because process_zel_json_msg deals with 0 and 1 itself, so this
    // cannot wrap.
    const size_t text_length = length - 1;
    std::memcpy(text, data, text_length);
    text[text_length] = 0;
    if (remote_request().cmd == 0xE0)
        process_zel_json_write(text, text_length);
    else
        zel_json_get_device_info(text, text_length);
}

void serial_write_finish(const uint8_t* data, size_t got) {
    const uint32_t length = announced_length();
    if (!payload_complete(got, length)) {
        answer_error();
        return;
    }
    // Tested only now, after the payload was collected, so its bytes are not parsed as frames even
    // when d0 is another value. No answer is sent then.
    if (remote_request().d0 != 0x44) return;
    // A new identity is stored only when it came whole: its sum byte present and right.
    if (length <= kSerialLength || got != length ||
        data[length - 1] != bytes_sum(data, length - 1)) {
        // The length test comes first for two reasons: data[length - 1] is not read for a length
        // of 0, and at least kSerialLength bytes stand before the sum for the copy below.
        answer_error();
        return;
    }
    devInfo* info = dev_info_get();
    // The serial is changed in the live record before the save, so the whole record is kept to
    // undo that if the save fails.
    const devInfo before = *info;
    std::memcpy(info->serial, data, kSerialLength);
    info->serial_end = 0;
    if (!dev_info_save()) {
        // The stored serial stays what the file holds.
        *info = before;
        std::printf("serial number not saved\r\n");
        answer_error();
        return;
    }
    // The mixer is told only after the save succeeded, so a failed one leaves it with the serial
    // it had.
    uint8_t to_mixer[kSerialLength + 1];
    std::memcpy(to_mixer, info->serial, kSerialLength);
    link_send_payload_a53(240, 68, 0, sizeof to_mixer, 0, to_mixer, sizeof to_mixer);
    answer_ok();
}

// Starts the payload of an E0, E1 or F0 frame: refused when it cannot fit, else collected.
void payload_begin(int tries, CommandFinish finish) {
    const uint32_t length = announced_length();
    // Refused before payload_expect, so no record is armed and the channel does not wait for
    // bytes.
    if (payload_refused_at_once(remote_request())) {
        payload_refuse(length);
        return;
    }
    payload_expect(length, tries, finish);
    const int index = command_channel_current();
    // With nothing announced no byte would come to finish the payload, and it would wait for its
    // time limit. Only F0 gets here with 0, as the JSON commands handle it earlier.
    if (length == 0) payload_finish(kPolicy, index, g_pending_payloads[index].payload);
}

}  // namespace

bool remote_payload_waiting(int index) {
    return payload_waiting(g_pending_payloads[index].payload);
}

bool remote_payload_byte(int index, uint8_t byte) {
    return payload_byte(kPolicy, index, g_pending_payloads[index].payload, byte);
}

void remote_payload_idle(int index) {
    payload_idle(kPolicy, index, g_pending_payloads[index].payload);
}

RemotePayload& remote_payload_state(int index) {
    return g_pending_payloads[index];
}

// False means that no request was waiting for an answer, and then the shared request is left
// alone. Otherwise the parked request and its source are put in place first, so the error answer
// goes to the one who sent it.
bool remote_payload_refuse(RemotePayload& parked) {
    if (!payload_abandon(parked.payload)) return false;
    remote_request() = parked.payload.request;
    command_request_source_set(command_channel_current(), parked.source);
    answer_error();
    return true;
}

bool remote_payload_due(const RemotePayload& parked) {
    return payload_due(kPolicy, parked.payload);
}

void remote_board_firmware_cmd() {
    const LinkFrame& r = remote_request();
    // Already prepared by remote_cmd_dispatch, so each case sets only the data bytes that differ.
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
            // Nothing is answered yet; firmware_block_finish does that once the block has come or
            // its time is up.
            payload_expect(kFirmwareBlockSize + 1, kFirmwareBlockTries, firmware_block_finish);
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
            // Stays true when v holds a version. For a d1 that matches no branch below, the answer
            // goes out with d2 and d3 as prepared.
            bool have = true;
            uint32_t v = 0;
            // A board that does not answer has no version: the error answer.
            if (r.d1 == 0 || r.d1 == 20) {
                v = 0x2702;
            } else if (r.d1 == 1) {
                if (!uart_fw_version_query(0, 0xE0, v)) {
                    answer_error();
                    return;
                }
                std::printf("input vesion = 0x%x\r\n", v);
            } else if (r.d1 >= 10 && r.d1 <= 13) {
                if (!uart_fw_version_query(1, r.d1, v)) {
                    answer_error();
                    return;
                }
                std::printf("input 2 vesion = 0x%x\r\n", v);
            } else {
                have = false;
            }
            if (have) {
                // Low byte first: the fixed 0x2702 is sent as d2 = 0x02 and d3 = 0x27.
                a.d2 = static_cast<uint8_t>(v);
                a.d3 = static_cast<uint8_t>(v >> 8);
            }
            answer_send();
            return;
        }
        case 0xB3:
            // Other values of d1 query nothing and get the prepared answer unchanged.
            if (r.d1 == 81 || r.d1 == 82) {
                uint32_t v = 0;
                if (!uart_fw_version2_query(1, v)) {
                    answer_error();
                    return;
                }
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
    static RepeatLimit request_log{kAnswerLogPeriodMs};
    uint64_t count = 0;
    if (request_log.note(now_ms(), &count))
        std::printf("------dbg %s, recv buf len:%d --%s\n", "process_zel_json_msg",
                    static_cast<int>(length) - 1, repeat_suffix(count, "requests").c_str());
    // The announced length counts one byte more than the text, so 0 and 1 both stand for an empty
    // text.
    if (length <= 1) {
        // No payload is read: the handlers get an empty text.
        const char* empty = "";
        if (remote_request().cmd == 0xE0)
            process_zel_json_write(empty, 0);
        else
            zel_json_get_device_info(empty, 0);
        return;
    }
    payload_begin(kJsonPayloadTries, json_finish);
}

void remote_serial_write() {
    payload_begin(kJsonPayloadTries, serial_write_finish);
}

void remote_serial_read() {
    LinkFrame& a = remote_answer();
    a.d0 = 0x44;
    a.d1 = remote_request().d1;
    // The serial and its sum byte. With d3 at 0, this holds only while kSerialLength + 1 fits into
    // one byte.
    a.d2 = kSerialLength + 1;
    a.d3 = 0;
    a.addr = remote_request().addr;
    a.serial = remote_request().serial;
    // The frame and its payload leave as one answer (one message to the cloud).
    const LinkFrameText frame = frame_text(a, 'F');
    uint8_t answer[kLinkFrameTextSize + kSerialLength + 1];
    std::memcpy(answer, frame.data(), kLinkFrameTextSize);
    uint8_t* payload = answer + kLinkFrameTextSize;
    std::memcpy(payload, dev_info_get()->serial, kSerialLength);
    // Covers the serial alone, not the frame. serial_write_finish expects the same layout, the
    // serial followed by its sum.
    payload[kSerialLength] = bytes_sum(payload, kSerialLength);
    channel_send(answer, sizeof answer);
}

void remote_firmware_upload_reset() {
    g_upload_total = 0;
    g_upload_last_block = 0;
    // Setting the mode is enough to drop a waiting payload; payload_expect writes the source and
    // finish function again before they are used.
    for (auto& p : g_pending_payloads)
        p.payload.mode = FramePayload::Mode::Idle;
}
