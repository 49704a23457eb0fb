// The push (RTMP) and NDI|HX sessions of the outputs: the switches, their requests to the engine,
// the engine's answers to them and the once-a-second push status that drives the ON AIR
// indicator and the destination rows. The OUTPUT page shows the view and forwards touches (the
// panel's ON AIR key is such a touch); remote commands and the cloud call it directly.
//
// Main thread only: the record session's once-a-second pass steps it (see output_session.h), so
// the engine queries keep their order and a page reads the view its pass produced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "panelui/engine/stream_urls.h"

constexpr uint32_t kStreamPushDelayMs = 1000;
constexpr uint32_t kNdiSwitchDelayMs = 2000;

struct StreamSessionView {
    // The switches as the panel shows them; `switch_shows` counts the changes to draw.
    bool push_on = false;
    bool ndi_on = false;
    uint32_t switch_shows = 0;
    // Each destination row's colour as last set (lit: in use / connected), with a count per row:
    // a row is drawn when its count moved and the stream sub-page is shown.
    bool row_lit[kStreamUrlCount] = {};
    uint32_t row_paints[kStreamUrlCount] = {};
    // Counts the times the destination labels should be drawn again from the URL table.
    uint32_t urls_shows = 0;
};

const StreamSessionView& stream_session_view();

// The push switch: on sends the URL list at once and the push a kStreamPushDelayMs later (the
// engine takes the list first); off stops the push at once. Answers the request's ticket, whose
// outcome the engine's answer to the push switch decides.
uint32_t stream_session_push(bool on);
// A push request's outcome: pending until the engine answered the push switch that carried it
// out (its code and text; "success" when it took it), refused at once when a later request
// replaced it before it went out. Pending also for a ticket no longer kept.
enum class PushOutcome { Pending, Done, Refused };
struct PushResult {
    PushOutcome outcome = PushOutcome::Pending;
    int code = 0;
    std::string msg;
};
PushResult stream_session_push_result(uint32_t ticket);
// Nobody waits any longer for the engine's answer to a push request (the remote's limit passed):
// it is refused as not answered, and when it is the newest request and switched the push on, the
// push goes off (the engine is sent the off as well), so that a push answered "failed" never
// starts later, when an engine held up or started again would take it.
void stream_session_push_give_up(uint32_t ticket,
                                 const std::string& why = "the media engine did not answer");
void stream_session_push_toggle();
// The NDI switch flips at once; the engine is asked kNdiSwitchDelayMs later.
void stream_session_ndi_toggle();
// A destination row touched: a valid URL changes its use (and puts the push on), a placeholder is
// kept out of use; the list and the push state go to the engine.
void stream_session_url_toggle(int row);
// The URL table changed (a remote or cloud write): while the push is on, the destinations of the
// changed entries (bit i: entry i) that can be pushed to are put in use, and the list and the push
// go to the engine at once, which takes a list only with the next push request. Answers the push
// request's ticket (0 while the push is off).
uint32_t stream_session_urls_changed(unsigned changed);
// While the push is on: whether the table set to `urls` would leave it no destination in use
// (common/output_rules.h: such a list is refused and nothing changes).
bool stream_session_urls_leave_push_none(const std::string (&urls)[kStreamUrlCount]);
// The destination labels drawn again from the URL table.
void stream_session_urls_show();
// The stream sub-page opens: the NDI switch from the engine's last report, the rows from the
// engine's connected mask while it reports streaming (else grey), and the engine's push state
// taken as not seen yet, so the next pass redraws the rows.
void stream_session_opened();

// The session's part of the once-a-second pass: the NDI then the push status query, and (after
// the record step) the push status step.
void stream_session_poll();
void stream_session_status_step();

// The engine's answer to the push switch (E0 01 05) or the NDI switch (E0 04 02), in the pass it
// arrives, with the serial of the request it answers: kEngineAckOk or the refusal's code. A
// refused start turns its switch off at once, unless a later request of that switch awaits its
// own answer; an answer to no awaited request changes nothing.
enum class StreamSwitch { Push, Ndi };
void stream_session_answer(StreamSwitch which, uint8_t serial, int code,
                           const std::string& msg = "");

// The engine's push or NDI switch asked for outside a touch (the outputs paused and resumed
// around a change), so that its answer is matched to it.
void stream_session_engine_push(bool on);
void stream_session_engine_ndi(bool on);

// For an engine that was started again: what it reports off although it is switched on here
// (the destination list and the push, the NDI switch), and nothing else.
void stream_session_resend_lost();
// The engine's first state replies (at start-up, after its return): a push or an NDI output it
// runs while its switch is off here becomes this session's (the push with the destinations it
// reports connected in use), so the panel shows it and a stop stops it.
void stream_session_take_up();
// The engine's push-state reply came (E1 01 01, engine_push_set_get): a push switch or destination
// list that changed there while this program had no push request under way (another sender on
// the engine's port) is taken up, the list into the table and its file, the switch into the
// session, so that every read answers what is pushed.
void stream_session_engine_reported();
// The engine leaves its polls unanswered: a push switched on shows pending, and its push state is
// taken as not seen, so its next reply draws the rows again.
void stream_session_engine_quiet();
// Whether the engine reports the push running and is not quiet (what the remote and the cloud
// are told).
bool stream_session_pushing();
// The engine's running time of the push, counted on from its last report; 0 while it reports none.
uint32_t stream_session_push_seconds();

// Tests: the serial of the oldest request of a switch awaiting its answer; the session back to its
// start (its soft timers stopped).
std::optional<uint8_t> stream_session_awaited(StreamSwitch which);
void stream_session_reset();
