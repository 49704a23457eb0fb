/*
 * Builds firmware, update-mode and query commands on top of the mixer link's send, wait and
 * request calls. A firmware block goes through block_send, which pads and sends it, and then, if
 * asked, through block_answered, which compares the block number in the answer. The send and the
 * wait are separate link calls, so no other frame may go out between them. The state kept here is
 * the time of the last rate-limited request.
 */
#include "panelui/mixer/mixer_firmware_link.h"

#include <cstdio>
#include <cstring>

#include "common/time_util.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/user_setting.h"

namespace {

constexpr uint8_t kFirmwareCmd = 154;
constexpr uint8_t kSubBlockA6 = 166;
constexpr uint8_t kSubBlockA0 = 160;
constexpr uint8_t kSubUpdateMode = 32;

uint32_t g_rate_limited_last = 0;
// Needed beside the time, because a time of 0 alone could not tell "never sent" from "sent at 0".
bool g_rate_limited_sent = false;

uint8_t byte_of(uint32_t word, int index) {
    return static_cast<uint8_t>(word >> (8 * index));
}

// Waits for the block's answer: acknowledged, and carrying the block number in d2/d3.
int block_answered(uint16_t block) {
    const uint32_t timeout = block == 0 ? kMixerFirstBlockAnswerMs : kMixerBlockAnswerMs;
    if (!link_wait_ack_a53(timeout)) {
        std::printf("mixer firmware block %u: no answer\r\n", block);
        return 0;
    }
    const uint32_t answer = link_last_answer_a53();
    // Block 300 is named by d2 = 44 and d3 = 1: 44 + 256 x 1 = 300.
    const uint32_t answered = byte_of(answer, 2) + 256u * byte_of(answer, 3);
    if (answered != block) {
        std::printf("mixer firmware block %u: answer names block %u\r\n", block, answered);
        return 0;
    }
    return 1;
}

int block_send(uint8_t sub, uint8_t d1, uint16_t block, const uint8_t* data, size_t length,
               bool wait) {
    if (length > kMixerFirmwareBlock || (length > 0 && !data)) {
        std::printf("mixer firmware block length error = %zu\r\n", length);
        return 0;
    }
    // The extra byte is for the sum. The size stays 1025 for a short block, so the zeros after the
    // data are sent too.
    uint8_t payload[kMixerFirmwareBlock + 1] = {};
    if (length) std::memcpy(payload, data, length);
    link_send_payload_a53(kFirmwareCmd, sub, d1, static_cast<uint8_t>(block & 0xFF),
                          static_cast<uint8_t>(block >> 8), payload, sizeof payload);
    return wait ? block_answered(block) : 1;
}

uint32_t low_pair(uint32_t answer) {
    return byte_of(answer, 1) + 256u * byte_of(answer, 2);
}

}  // namespace

int mixer_fw_block_send_a6(uint8_t d1, uint16_t block, const uint8_t* data, size_t length,
                           bool wait) {
    return block_send(kSubBlockA6, d1, block, data, length, wait);
}

int mixer_fw_block_send_a0(uint16_t block, const uint8_t* data, size_t length, bool wait) {
    return block_send(kSubBlockA0, 0, block, data, length, wait);
}

int mixer_update_mode_request(uint8_t device) {
    link_send_a53(kFirmwareCmd, kSubUpdateMode, device, 0, 0);
    // A missing first acknowledgement does not stop the sequence; the second one alone decides the
    // result.
    link_wait_ack_a53(1000);
    delay_ms(1000);
    link_send_a53(kFirmwareCmd, kSubUpdateMode, device, 0, 0);
    return link_wait_ack_a53(2000) ? 1 : 0;
}

uint32_t mixer_board_mode_request() {
    const uint32_t answer = link_request_a53(104, 1, 0, 0, 0);
    // Here d1 is the high byte, unlike in low_pair: d1 = 1 and d2 = 2 give 258 here and 513 there.
    return static_cast<uint32_t>(byte_of(answer, 1)) << 8 | byte_of(answer, 2);
}

uint32_t mixer_mcu_version_request() {
    return low_pair(link_request_a53(106, 3, 0, 0, 0));
}

uint32_t mixer_version_aa_request() {
    return low_pair(link_request_a53(106, 170, 0, 0, 0));
}

uint32_t mixer_rate_limited_request(uint8_t value) {
    if (g_rate_limited_sent && !elapsed_ms(g_rate_limited_last, kMixerRateLimitedGapMs)) return 0;
    g_rate_limited_sent = true;
    // Noted before the request, so the gap runs from the send, and a request that times out uses
    // it up too.
    g_rate_limited_last = static_cast<uint32_t>(now_ms());
    return link_request_a53(104, 82, value, 0, 0);
}

bool mixer_output_adjust_send(uint8_t sub, uint8_t d1, uint8_t d2) {
    static constexpr uint8_t kSubs[] = {18, 20, 22};  // adjustment value 0, 1, 2
    int slot = -1;
    for (int i = 0; i < 3; ++i)
        if (kSubs[i] == sub) slot = i;
    if (slot < 0) return false;
    UserSetting* settings = settings_get();
    // Stored before sending, so the values and marks stay even when the send fails.
    for (auto& entry : settings->output_adjust) {
        entry.values[slot] = d2;
        entry.changed = 1;
    }
    return link_send_a53(134, sub, d1, d2, 0);
}

bool mixer_command_16_118_send(uint8_t d1, uint8_t d2) {
    return link_send_a53(16, 118, d1, d2, 0);
}

void mixer_firmware_link_reset() {
    g_rate_limited_sent = false;
    g_rate_limited_last = 0;
}
