// The record session of the outputs: the record request to the engine, the engine's answers and
// the once-a-second polls that confirm a recording, and the REC indicator that follows them. The
// OUTPUT page shows its view and forwards touches; the panel's REC key, remote commands and the
// cloud call it directly.
//
// Main thread only: the main loop steps it before the GUI step, so a page reads the view its pass
// produced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "panelui/engine/engine_replies.h"

constexpr uint32_t kOutputTaskPeriodMs = 1000;
constexpr uint32_t kRecordFinishMs = 16000;
constexpr uint32_t kRecordLabelMs = 1000;
constexpr int kRecordConfirmChecks = 5;

// Where a recording stands. None until the first request; a start moves StartSent -> AwaitEngine
// -> Recording (the engine reports it active), a stop StopSent -> Finishing -> Stopped (the files
// are closed and no sync writes the disk). A start the engine refuses ends at once (Stopped),
// one it does not confirm in Finishing after kRecordConfirmChecks polls.
enum class RecordPhase {
    None = -4,
    Stopped = -2,
    Finishing = -1,
    StopSent = 0,
    StartSent = 1,
    Recording = 2,
    AwaitEngine = 3,
};

// What the record sub-page shows for a change of phase: its icon and its text.
enum class RecordIcon { Keep, Stop, Red };
enum class RecordLabel { Keep, Stop, Saving };
struct RecordShow {
    RecordIcon icon = RecordIcon::Keep;
    RecordLabel label = RecordLabel::Keep;
    // Only when the sub-page is shown at the time; otherwise the change is not drawn.
    bool sub_page_only = true;
};

struct OutputSessionView {
    RecordPhase phase = RecordPhase::None;
    // The engine's running time of the recording, in seconds.
    uint32_t record_seconds = 0;
    // When the last start was asked for (ms since start-up).
    uint32_t record_start_ms = 0;
    // Passes that did the once-a-second work, and the last of them that saw the disk change.
    uint32_t ticks = 0;
    uint32_t disk_change_tick = 0;
    // The last change the sub-page should draw, and how many there were.
    RecordShow show;
    uint32_t shows = 0;
};

// A record request's handle: its outcome can be asked for while it is among the last
// kRecordTicketsKept requests.
struct RecordTicket {
    uint32_t id = 0;  // 0: the request was not taken (a start while recording, a stop while idle)
    bool start = false;
};
constexpr int kRecordTicketsKept = 8;
// Pending until the engine answered the request or the phase showed its result: a start is
// Recording once the engine accepted it or reports it active, Refused when the engine refused it,
// never confirmed it or was given up; a stop is Stopped once the engine answered it (or a later
// request, or was started again): until then the engine records, as a format change is told.
enum class RecordOutcome { Pending, Recording, Stopped, Refused };

// Once per main-loop pass: every kOutputTaskPeriodMs the engine is polled (record state, record
// success, the disk, NDI state, push state, in this order), the record phase moves on and then
// the stream session takes the push state (one pass for both keeps the queries in this order).
void output_session_step();
const OutputSessionView& output_session_view();

// What the engine reports, as the remote and the cloud are told: recording while its last reply
// said so and it is not quiet, and the seconds since that recording started.
bool output_engine_recording();
// Whether the engine records as far as a change of the picture size must know: from a start
// request until the engine answered the stop that ended it, and while the engine reports a
// recording the session has not stopped (one taken up, one whose stop it refused). The finishing
// phase after an answered stop does not count: the engine has closed its files then.
bool output_session_engine_records();
uint32_t output_engine_record_seconds();
// Why the engine's last recording ended or did not start, while it answers and records none (""
// when it said "success"; kept by the engine until the next start).
std::string output_engine_record_reason();

// A record start (true) or stop. A start is taken while the REC indicator is off and while the
// last recording is being stopped: then it goes to the engine once the engine answered the stop
// (the files are closed). A start while another is under way gets that start's ticket. A stop is
// taken while the indicator shows a recording and while a start is under way (which it ends).
// Anything else changes nothing (a ticket with id 0).
RecordTicket output_session_record(bool start);
// Whether a disk check stops the session's recording. One this program started stops at any disk
// change. One taken up from the engine runs on a disk that the slower disk scan may find only
// after the take-up, and the start-up disk checks may come after it: it stops only once a disk
// seen since the take-up is gone.
bool output_session_disk_check_stops();
// A ticket's outcome; Pending also for a ticket the session no longer keeps or never gave.
RecordOutcome output_session_outcome(const RecordTicket& ticket);
// The engine's answer to the record switch (E0 08 01), in the pass it arrives, with the serial of
// the request it answers: kEngineAckOk or the refusal's code and text. An answer to no awaited
// request changes nothing.
void output_session_record_answer(uint8_t serial, int code, const std::string& msg = "");
// The engine's answer to the record channel settings (E0 08 02) that went before a start, with
// their serial: a refusal refuses the start with the engine's reason, and the start, which the
// engine runs on the channels it had, is stopped.
void output_session_record_config_answer(uint8_t serial, int code, const std::string& msg = "");
// Nobody waits any longer for a start's outcome (the remote's limit passed): a start still pending
// is refused as not answered, and stopped if it went out (the engine is sent the stop as well), so
// that a start answered "failed" never records later, when an engine held up or started again
// would take it up.
void output_session_give_up(const RecordTicket& ticket,
                            const std::string& why = "the media engine did not answer");
// Why a ticket's start was refused (its code and text): the engine's refusal, or code 4 for a start
// it never confirmed or answered.
std::optional<EngineAck> output_session_refusal(const RecordTicket& ticket);
// What the engine said of a stop it did, "" for a plain one: "nothing recorded: stopped before the
// first key picture" when no file was kept.
std::string output_session_stop_note(const RecordTicket& ticket);
// Tests: the serial of the oldest record request awaiting its answer.
std::optional<uint8_t> output_session_awaited();

// Tests: the session back to its start; the engine's running time as a pass would have read it;
// the sync check replaced (nullptr: pgrep).
void output_session_reset();
void output_session_record_seconds_set(uint32_t seconds);
void output_session_sync_check_set(bool (*sync_running)());
