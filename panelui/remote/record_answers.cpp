#include "panelui/remote/record_answers.h"

#include <cstdio>
#include <vector>

#include "common/time_util.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/stream_session.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/zel_json.h"

namespace {

struct Pending {
    bool push = false;  // an E0 01 05 push request, else an E0 08 01 record request
    RecordTicket ticket;
    uint32_t push_ticket = 0;
    CommandSource to;
    uint8_t addr = 0;
    uint8_t serial = 0;
    uint32_t since_ms = 0;
};

std::vector<Pending> g_pending;

uint32_t now() {
    return static_cast<uint32_t>(now_ms());
}

int code_of(RecordOutcome outcome) {
    if (outcome == RecordOutcome::Pending) return record_state_get() == IndicatorState::On ? 1 : 0;
    return outcome == RecordOutcome::Recording ? 1 : 0;
}

// A push the engine has not answered by the limit did not happen as far as anyone knows.
PushResult push_result_of(const Pending& p, bool limit_passed) {
    PushResult r = stream_session_push_result(p.push_ticket);
    if (r.outcome == PushOutcome::Pending && limit_passed)
        r = PushResult{PushOutcome::Refused, kEngineAckFailed,
                       "push failed: the media engine did not answer"};
    return r;
}

bool decided(const Pending& p) {
    if (p.push) return stream_session_push_result(p.push_ticket).outcome != PushOutcome::Pending;
    // A request that changed nothing has its answer at once (after the request's own ack).
    return p.ticket.id == 0 || output_session_outcome(p.ticket) != RecordOutcome::Pending;
}

void answer(const Pending& p, bool limit_passed) {
    if (p.push) {
        const PushResult r = push_result_of(p, limit_passed);
        if (r.code != kEngineAckOk)
            std::printf("remote push request refused: code %d %s\n", r.code, r.msg.c_str());
        const int length = r.code == kEngineAckOk
                               ? zel_json_reply_build(nullptr)
                               : zel_json_code_reply_build(r.code, r.msg.c_str());
        zel_json_answer_set(0xE0, 1, 5, length);
        zel_json_ack_to(p.to, p.addr, p.serial);
        return;
    }
    // A start the engine refused is answered with its reason.
    if (const std::optional<EngineAck> refusal = output_session_refusal(p.ticket)) {
        std::printf("remote record start refused: code %d %s\n", refusal->code,
                    refusal->msg.c_str());
        zel_record_code_ack(refusal->code, p.to, p.addr, p.serial, refusal->msg.c_str());
        return;
    }
    zel_record_code_ack(code_of(output_session_outcome(p.ticket)), p.to, p.addr, p.serial);
}

void expect(Pending p) {
    if (g_pending.size() >= kRecordAnswersKept) {
        answer(g_pending.front(), true);
        g_pending.erase(g_pending.begin());
    }
    const LinkFrame& request = remote_request();
    p.to = command_source_current();
    p.addr = request.addr;
    p.serial = request.serial;
    p.since_ms = now();
    g_pending.push_back(p);
}

}  // namespace

void record_answer_expect(const RecordTicket& ticket) {
    Pending p;
    p.ticket = ticket;
    expect(p);
}

void push_answer_expect(uint32_t push_ticket) {
    Pending p;
    p.push = true;
    p.push_ticket = push_ticket;
    expect(p);
}

void record_answers_poll() {
    for (size_t i = 0; i < g_pending.size();) {
        const Pending p = g_pending[i];
        const bool limit_passed = elapsed_ms(p.since_ms, kRecordAnswerLimitMs);
        if (!decided(p) && !limit_passed) {
            ++i;
            continue;
        }
        g_pending.erase(g_pending.begin() + static_cast<std::ptrdiff_t>(i));
        answer(p, limit_passed);
    }
}

size_t record_answers_pending() {
    return g_pending.size();
}

void record_answers_reset() {
    g_pending.clear();
}
