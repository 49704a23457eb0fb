/*
 * Holds one request frame and one answer frame, and sends the answer as hex text to the channel.
 * The request must still be in place at sending, since its addr and serial are stamped on the
 * answer then. The delay timer sends nothing itself and has to be polled.
 */
#include "panelui/remote/remote_answer.h"

#include <cstring>

#include "common/time_util.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_hooks.h"

namespace {
LinkFrame g_request{};
LinkFrame g_answer{};
char g_answer_text[kAnswerTextSize] = {};

struct AnswerDelay {
    bool running = false;
    uint32_t start = 0;
    uint32_t delay = 0;
};
AnswerDelay g_delay;
}  // namespace

const char* answer_text() {
    return g_answer_text;
}

// In the 20-byte buffer '>' lands at index 18 and the terminator at 19.
void answer_text_prepare() {
    g_answer_text[0] = '<';
    g_answer_text[1] = 'F';
    g_answer_text[kLinkFrameTextSize - 1] = '>';
    g_answer_text[kLinkFrameTextSize] = 0;
}

// There is one timer, so a second start replaces a delay still running.
void answer_delay_start(uint32_t delay_ms) {
    g_delay = AnswerDelay{true, static_cast<uint32_t>(now_ms()), delay_ms};
}

void answer_delay_stop() {
    g_delay.running = false;
}

bool answer_delay_running() {
    return g_delay.running;
}

// Stays true on every poll after the delay until the timer is stopped or restarted.
bool answer_delay_due() {
    return g_delay.running && elapsed_ms(g_delay.start, g_delay.delay);
}

LinkFrame& remote_request() {
    return g_request;
}

LinkFrame& remote_answer() {
    return g_answer;
}

void answer_send() {
    g_answer.addr = g_request.addr;
    g_answer.serial = g_request.serial;
    answer_text_prepare();
    frame_hex_encode(g_answer, g_answer_text);
    channel_send(reinterpret_cast<const uint8_t*>(g_answer_text), kLinkFrameTextSize);
}

void answer_ok() {
    std::memcpy(&g_answer, &g_request, 7);
    answer_send();
}

void answer_error() {
    g_answer.cmd = g_request.cmd;
    g_answer.d0 = g_answer.d1 = g_answer.d2 = g_answer.d3 = 0xFF;
    answer_send();
}

void answer_by_status(int status) {
    if (status == 6)
        answer_ok();
    else
        answer_error();
}
