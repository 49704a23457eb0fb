#include "panelui/remote/record_answers.h"

#include <vector>

#include "common/time_util.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/zel_json.h"

namespace {

struct Pending {
    RecordTicket ticket;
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

void answer(const Pending& p, RecordOutcome outcome) {
    zel_record_code_ack(code_of(outcome), p.to, p.addr, p.serial);
}

}  // namespace

void record_answer_expect(const RecordTicket& ticket) {
    if (g_pending.size() >= kRecordAnswersKept) {
        const Pending& oldest = g_pending.front();
        answer(oldest, output_session_outcome(oldest.ticket));
        g_pending.erase(g_pending.begin());
    }
    const LinkFrame& request = remote_request();
    g_pending.push_back(
        Pending{ticket, command_source_current(), request.addr, request.serial, now()});
}

void record_answers_poll() {
    for (size_t i = 0; i < g_pending.size();) {
        const Pending p = g_pending[i];
        // A request that changed nothing has its answer at once (after the request's own ack).
        const RecordOutcome outcome = output_session_outcome(p.ticket);
        if (p.ticket.id != 0 && outcome == RecordOutcome::Pending &&
            !elapsed_ms(p.since_ms, kRecordAnswerLimitMs)) {
            ++i;
            continue;
        }
        g_pending.erase(g_pending.begin() + static_cast<std::ptrdiff_t>(i));
        answer(p, outcome);
    }
}

size_t record_answers_pending() {
    return g_pending.size();
}

void record_answers_reset() {
    g_pending.clear();
}
