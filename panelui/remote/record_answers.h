// The answers to remote and cloud record and push requests (E0 08 01, E0 01 05), sent when the
// outcome is known, to the one that asked, whichever channel is current by then. A PC or the
// cloud that asked for a recording start hears code 1 only once the engine took the recording,
// the engine's code and reason when it refused it, and code 0 for a stop or a start that was never
// confirmed. A push request is answered success once the engine took the push switch, with the
// engine's code and reason when it refused it, and as failed when it never answered.
//
// Main thread only: write_record notes the request; the main loop polls once per pass, after the
// record session's step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panelui/engine/output_session.h"

// Longer than a start's confirmation (kRecordConfirmChecks polls a second apart): a record request
// still undecided then is answered from the REC indicator, a push request as failed.
constexpr uint32_t kRecordAnswerLimitMs = 10000;
// Requests awaiting their answer; a new one beyond this answers the oldest at once.
constexpr size_t kRecordAnswersKept = 8;

// The request being handled (its source, address and serial) awaits the outcome of `ticket`. A
// ticket with id 0 (nothing was started or stopped) is answered on the next poll from the REC
// indicator.
void record_answer_expect(const RecordTicket& ticket);
// The push request being handled awaits the outcome of the push ticket (stream_session_push).
void push_answer_expect(uint32_t push_ticket);
// Answers every request whose outcome is decided or whose limit has passed.
void record_answers_poll();
size_t record_answers_pending();

// Tests: every pending request forgotten, nothing sent.
void record_answers_reset();
