#include "panelui/remote/remote_answer.h"

#include <cstring>

#include "panelui/remote/command_channel.h"

namespace {
LinkFrame g_request{};
LinkFrame g_answer{};
}  // namespace

LinkFrame& remote_request() {
    return g_request;
}

LinkFrame& remote_answer() {
    return g_answer;
}

void answer_send() {
    g_answer.addr = g_request.addr;
    g_answer.serial = g_request.serial;
    const LinkFrameText text = frame_text(g_answer, 'F');
    channel_send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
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
