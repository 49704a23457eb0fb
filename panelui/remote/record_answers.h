// The answers to remote and cloud record requests (E0 08 01), sent when the outcome is known: a
// PC or the cloud that asked for a start hears code 1 only once the engine took the recording,
// code 0 for a stop, a refusal or a start that was never confirmed, and the answer goes to the
// one that asked, whichever channel is current by then.
//
// Main thread only: write_record notes the request; the main loop polls once per pass, after the
// record session's step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panelui/engine/output_session.h"

// Longer than a start's confirmation (kRecordConfirmChecks polls a second apart): a request still
// undecided then is answered from the REC indicator.
constexpr uint32_t kRecordAnswerLimitMs = 10000;
// Requests awaiting their answer; a new one beyond this answers the oldest at once.
constexpr size_t kRecordAnswersKept = 8;

// The request being handled (its source, address and serial) awaits the outcome of `ticket`. A
// ticket with id 0 (nothing was started or stopped) is answered on the next poll from the REC
// indicator.
void record_answer_expect(const RecordTicket& ticket);
// Answers every request whose outcome is decided or whose limit has passed.
void record_answers_poll();
size_t record_answers_pending();

// Tests: every pending request forgotten, nothing sent.
void record_answers_reset();
