// The answers to remote and cloud record, push, output format, bit-rate and PTZ requests (E0 08 01,
// E0 01 05, E0 10 15, E0 08 00, E0 12 02, and E0 01 06 during a push), sent when the outcome is
// known, to the one that asked, whichever channel is current by then. A PC or the cloud that asked
// for a recording start hears code 1 only once the engine took the recording, and otherwise code 4
// with the reason: the engine's refusal, or a start it never confirmed or answered; a stop is
// answered with the record state. A push request or a format change is answered success once the
// engine took it, with the engine's code and reason when it refused it, and as failed when it never
// answered. A request whose limit passes unanswered is given up: its session undoes it (a push goes
// off, a start is stopped, a format goes back), so that the device does what the answer said.
//
// Main thread only: write_record notes the request; the main loop polls once per pass, after the
// record session's step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panelui/engine/output_session.h"
#include "panelui/network/camera_jobs.h"
#include "panelui/remote/command_channel.h"

// Longer than a start's confirmation (kRecordConfirmChecks polls a second apart): a request still
// undecided then is given up and answered as failed (a stop: from the REC indicator).
constexpr uint32_t kRecordAnswerLimitMs = 10000;
// Requests awaiting their answer; a new one beyond this answers the oldest at once.
constexpr size_t kRecordAnswersKept = 8;

// The request being handled (its source, address and serial) awaits the outcome of `ticket`. A
// ticket with id 0 (nothing was started or stopped) is answered on the next poll from the REC
// indicator.
void record_answer_expect(const RecordTicket& ticket);
// The push request being handled awaits the outcome of the push ticket (stream_session_push); a
// destination list that went to a running push (1/6) awaits its push ticket too.
void push_answer_expect(uint32_t push_ticket, uint8_t group = 1, uint8_t sub = 5);
// A push request that was judged later (once the stream URL file was read) awaits the outcome of
// its ticket: the answer goes to the source, address and serial it came with.
void push_answer_expect_to(uint32_t push_ticket, const CommandSource& to, uint8_t addr,
                           uint8_t serial);
// The format change being handled awaits the outcome of its ticket (output_format_set); a bit-rate
// change (8/0) awaits its ticket the same way (output_bitrate_set).
void format_answer_expect(uint32_t format_ticket, uint8_t group = 16, uint8_t sub = 21);
// The PTZ request being handled awaits the camera jobs it queued: success once the camera answered
// them (a move once it was sent), code 4 "camera N did not answer" when it did not.
void camera_answer_expect(const CameraJobBatchTickets& jobs);
// Answers every request whose outcome is decided or whose limit has passed.
void record_answers_poll();
// The program stops: every request still waiting is answered now, with its outcome when it is
// known and otherwise given up (undone as at its limit) and refused with `why`. Answers how many
// were waiting.
size_t record_answers_stop(const char* why);
size_t record_answers_pending();

// Tests: every pending request forgotten, nothing sent.
void record_answers_reset();
