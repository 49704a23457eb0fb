#include "panelui/engine/output_session.h"

#include <array>
#include <cstdio>
#include <string>

#include "common/time_util.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/engine_watch.h"
#include "panelui/engine/output_format.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_refusal_story.h"
#include "panelui/engine/record_disk_watch.h"
#include "panelui/engine/stream_link.h"
#include "panelui/engine/stream_session.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/runtime/user_setting.h"
#include "platform/command_runner.h"

namespace {

struct Kept {
    uint32_t id = 0;
    bool start = false;
    RecordOutcome outcome = RecordOutcome::Pending;
    // The engine answers a request with its serial; a request whose answer was lost (the engine
    // not running yet) stops awaiting when a later one is answered.
    uint8_t serial = 0;
    bool awaiting = false;
    // The engine's refusal of the request, when it refused it.
    int refusal_code = kEngineAckOk;
    std::string refusal_msg;
    // The engine's word on a stop that it did (a recording that kept no file).
    std::string stop_note;
    // A start's record channel settings, sent just before it, await the engine's answer.
    uint8_t config_serial = 0;
    bool config_awaiting = false;
};

struct Session {
    OutputSessionView view;
    // The last requests, newest at next_id - 1.
    Kept kept[kRecordTicketsKept];
    uint32_t next_id = 1;
    // The request sent last, whose outcome the phase decides.
    uint32_t active_id = 0;
    // A start asked for while the last recording is being stopped: sent once the engine answered
    // the stop (it has closed the files then).
    uint32_t held_start = 0;
    uint32_t stop_ms = 0;
    uint32_t tick_ms = 0;
    uint32_t label_ms = 0;
    uint8_t confirm_count = 0;
    int32_t disk_last = -1;
    // The engine went silent during a recording: once it answers again and reports none, the
    // recording is started again (in a new file).
    bool record_lost_with_engine = false;
    // The engine went silent (taken as started again): after its return what it reports is
    // compared with what was set, and what it lost is sent again.
    bool engine_restarted = false;
    // Passes left to compare the returned engine's first state replies with what was set, and
    // the reply counts at its return (at start-up: none).
    int back_checks_left = 0;
    EngineReplyCounts counts_at_back;
    // What the engine runs is taken up once its first state replies came: at start-up (a
    // control program started again while a push or a recording runs) and after its return.
    bool take_up_pending = true;
    // The recording was taken up from the engine, and whether slot 0 has held a disk since.
    bool record_taken_up = false;
    bool disk_seen_since_take_up = false;
    // The engine answered a stop, and how many record-state replies had come by then: a report of
    // a recording from before that answer no longer holds.
    bool stop_answered = false;
    uint32_t record_replies_at_stop_answer = 0;
};

// Polls after an engine's return within which its three state replies are awaited.
constexpr int kBackChecks = 5;

Session g;
bool (*g_sync_running)() = nullptr;

uint32_t now() {
    return static_cast<uint32_t>(now_ms());
}

// "sync" started by the engine after a recording may still be writing the disk.
bool sync_running() {
    if (g_sync_running) return g_sync_running();
    bool ok = false;
    const std::string out = host::shell_capture("pgrep -x '^sync'", &ok);
    if (!ok) {
        std::perror("popen failed");
        return false;
    }
    return !out.empty();
}

void show(RecordIcon icon, RecordLabel label, bool sub_page_only) {
    g.view.show = RecordShow{icon, label, sub_page_only};
    ++g.view.shows;
}

Kept* kept_of(uint32_t id) {
    if (id == 0) return nullptr;
    Kept& k = g.kept[id % kRecordTicketsKept];
    return k.id == id ? &k : nullptr;
}

Kept* active() {
    return kept_of(g.active_id);
}

// A request's outcome, once: a later event does not change a decided one.
void decide_for(Kept* k, RecordOutcome outcome) {
    if (k && k->outcome == RecordOutcome::Pending) k->outcome = outcome;
}

// A start refused without the engine's word (it never confirmed it, or nobody waits any longer)
// keeps a reason of its own, so that it is never answered as success.
void refuse_unconfirmed(Kept* k, const char* why) {
    if (!k || k->outcome != RecordOutcome::Pending) return;
    k->outcome = RecordOutcome::Refused;
    k->refusal_code = kEngineAckFailed;
    k->refusal_msg = why;
    if (k->start) output_refusal_story("record start", why);
}

uint32_t oldest_kept_id() {
    return g.next_id > kRecordTicketsKept ? g.next_id - kRecordTicketsKept : 1;
}

// The awaiting request this serial answers, taken off with the older ones; null when none awaits
// it.
Kept* answered(uint8_t serial) {
    Kept* found = nullptr;
    for (uint32_t id = oldest_kept_id(); id < g.next_id && !found; ++id) {
        Kept* k = kept_of(id);
        if (k && k->awaiting && k->serial == serial) found = k;
    }
    if (!found) return nullptr;
    // The engine answers in order: an older stop whose answer was lost was done before this one.
    for (uint32_t id = oldest_kept_id(); id <= found->id; ++id)
        if (Kept* k = kept_of(id)) {
            k->awaiting = false;
            if (!k->start && k != found) decide_for(k, RecordOutcome::Stopped);
        }
    return found;
}

void phase(RecordPhase p) {
    g.view.phase = p;
    Kept* k = active();
    if (!k) return;
    if (k->start && p == RecordPhase::Recording) decide_for(k, RecordOutcome::Recording);
    if (k->start && p == RecordPhase::Finishing)
        refuse_unconfirmed(k, "record failed: the media engine did not confirm the recording");
    // A stop is done once the engine answered it (it has closed the files then): on the way to
    // Finishing only when no answer is awaited any more.
    if (!k->start && p == RecordPhase::Finishing && !k->awaiting)
        decide_for(k, RecordOutcome::Stopped);
}

// A request, kept so that its outcome can be asked for.
RecordTicket ticket_new(bool start) {
    const uint32_t id = g.next_id++;
    Kept k;
    k.id = id;
    k.start = start;
    g.kept[id % kRecordTicketsKept] = k;
    return RecordTicket{id, start};
}

// Made just before the record switch is sent: the link may take the answer while it waits for
// the engine's flow, so the request's serial is noted first.
void ticket_sent(uint32_t id) {
    Kept* k = kept_of(id);
    if (!k) return;
    g.record_taken_up = false;
    k->serial = static_cast<uint8_t>(stream_link().tx_serial + 1);
    k->awaiting = true;
    g.active_id = id;
}

std::array<EngineRecordChannel, kRecordChannels> record_channels() {
    std::array<EngineRecordChannel, kRecordChannels> out{};
    const UserSetting* s = settings_get();
    for (size_t i = 0; i < out.size(); ++i) {
        const EncodeChannelConfig& c = s->encode[i];
        out[i].enabled = i == 0 || c.enabled != 0;
        out[i].format_id = static_cast<uint8_t>(c.format_id);
        out[i].bitrate = static_cast<int32_t>(c.bitrate_choice);
        out[i].width = c.width;
        out[i].height = c.height;
        out[i].freq = c.rate;
    }
    return out;
}

void note_disk(int slot0) {
    if (slot0 > 0) g.disk_seen_since_take_up = true;
}

// A disk that came or went since the last poll: the record disk check runs.
void disk_step() {
    const int p = disk_valid(0);
    note_disk(p);
    if (p == g.disk_last) return;
    g.disk_last = p;
    g.view.disk_change_tick = g.view.ticks;
    Live_RecordDiskStatusCheck();
}

void record_step() {
    switch (g.view.phase) {
        case RecordPhase::StartSent:
            std::printf("=========dbg %s,%d -------\n", __func__, __LINE__);
            show(RecordIcon::Stop, RecordLabel::Stop, true);
            phase(RecordPhase::AwaitEngine);
            g.confirm_count = 0;
            g.label_ms = now();
            record_state_set(IndicatorState::Busy);
            break;
        case RecordPhase::AwaitEngine:
            if (!elapsed_ms(g.label_ms, kRecordLabelMs)) break;
            ++g.confirm_count;
            if (engine_record_active_get() == 1) {
                phase(RecordPhase::Recording);
                g.confirm_count = 0;
                record_state_set(IndicatorState::On);
            } else if (g.confirm_count > kRecordConfirmChecks) {
                phase(RecordPhase::Finishing);
                show(RecordIcon::Red, RecordLabel::Keep, false);
                record_state_set(IndicatorState::Busy);
            }
            break;
        case RecordPhase::Recording:
            if (engine_record_active_get() != 1) {
                if (disk_free_low(0)) {
                    phase(RecordPhase::Finishing);
                    show(RecordIcon::Red, RecordLabel::Keep, false);
                } else {
                    std::printf("========= %s,stable_count %d -------\n", __func__,
                                g.confirm_count);
                    g.confirm_count = 0;
                    phase(RecordPhase::AwaitEngine);
                }
                record_state_set(IndicatorState::Busy);
                break;
            }
            g.confirm_count = 0;
            break;
        case RecordPhase::StopSent:
            // Whenever the step comes, the stop moves on to finishing: a late step must not leave
            // the session here with neither a start nor a stop possible.
            std::printf("=========dbg %s,%d -------\n", __func__, __LINE__);
            show(RecordIcon::Red, RecordLabel::Saving, true);
            phase(RecordPhase::Finishing);
            break;
        case RecordPhase::Finishing:
            if (!elapsed_ms(g.stop_ms, kRecordFinishMs)) break;
            std::printf("=========dbg %s,%d -------\n", __func__, __LINE__);
            if (sync_running()) break;
            show(RecordIcon::Red, RecordLabel::Stop, true);
            phase(RecordPhase::Stopped);
            record_state_set(IndicatorState::Off);
            g.confirm_count = 0;
            break;
        case RecordPhase::None:
        case RecordPhase::Stopped:
            break;
    }
}

bool recording_wanted() {
    return g.view.phase == RecordPhase::StartSent || g.view.phase == RecordPhase::AwaitEngine ||
           g.view.phase == RecordPhase::Recording;
}

// The engine leaves its polls unanswered: what it reported no longer holds, so the REC and ON AIR
// indicators show pending and nothing is reported as running until it answers again.
void engine_went_quiet() {
    engine_reply_state_lost();
    if (recording_wanted()) record_state_set(IndicatorState::Busy);
    stream_session_engine_quiet();
}

// The engine is taken as gone: a recording in progress waits (its phase kept) for the engine to
// come back, which decides whether it goes on or starts again.
void engine_went_silent() {
    g.engine_restarted = true;
    if (recording_wanted()) g.record_lost_with_engine = true;
}

// What the returned engine's status reply says it lost of its inputs: the USB camera of the input
// whose port is the camera, the NDI decoders' sources. Without that reply nothing is sent.
void inputs_resend_lost() {
    const std::optional<int> camera = engine_usb_camera_get();
    const int held = input_port_type_get(4) == 1 ? 0 : input_port_type_get(5) == 1 ? 1 : -1;
    if (camera && held >= 0 && *camera != held) {
        std::printf("media engine lost the USB camera of IN %d: sent again\n", held + 5);
        usb_camera_inputs_restore();
    }
    mixer_hooks().ndi_decoders_engine_tell(false);
}

// The engine answers again; the passes that follow compare its state with what was set.
void engine_came_back() {
    g.back_checks_left = kBackChecks;
    g.counts_at_back = engine_reply_counts();
    g.take_up_pending = true;
    output_format_engine_back();
    // What its inputs receive, answered before the state replies the back check waits for.
    engine_status_query();
}

uint32_t now_minus_seconds(uint32_t seconds) {
    const uint32_t t = now();
    const uint32_t back = seconds * 1000u;
    return back < t ? t - back : 0;
}

// A recording the engine runs while the session holds none (one this program started before it
// was started again) becomes the session's: the REC indicator lights and a stop stops it.
void record_take_up() {
    if (recording_wanted() || g.view.phase == RecordPhase::StopSent ||
        g.view.phase == RecordPhase::Finishing || engine_record_active_get() != 1)
        return;
    const uint32_t seconds = output_engine_record_seconds();
    std::printf("media engine records (%u s): taken up\n", static_cast<unsigned>(seconds));
    g.record_taken_up = true;
    g.disk_seen_since_take_up = false;
    note_disk(disk_valid(0));
    g.view.record_start_ms = now_minus_seconds(seconds);
    g.view.record_seconds = seconds;
    phase(RecordPhase::Recording);
    show(RecordIcon::Stop, RecordLabel::Stop, true);
    record_state_set(IndicatorState::On);
    g.confirm_count = 0;
}

// The record channel settings, then the start.
void start_send(uint32_t id) {
    g.view.record_start_ms = now();
    if (Kept* k = kept_of(id)) {
        k->config_serial = static_cast<uint8_t>(stream_link().tx_serial + 1);
        k->config_awaiting = true;
    }
    engine_multi_config_send(record_channels());
    ticket_sent(id);
    engine_record_send(true);
    engine_record_status_query();
    record_state_set(IndicatorState::Busy);
}

// A recording the returned engine does not run is started again in a new file, with the record
// channel settings first; it is confirmed by the polls like any start.
void record_resume() {
    g.record_lost_with_engine = false;
    start_send(ticket_new(true).id);
    phase(RecordPhase::AwaitEngine);
    g.confirm_count = 0;
    g.label_ms = now();
}

bool stopping() {
    return g.view.phase == RecordPhase::StopSent || g.view.phase == RecordPhase::Finishing;
}

// A stop the engine has not answered yet: it is still closing the files.
bool stop_awaited() {
    for (uint32_t id = oldest_kept_id(); id < g.next_id; ++id)
        if (const Kept* k = kept_of(id); k && !k->start && k->awaiting) return true;
    return false;
}

// A start that waited for the last recording to close goes out.
void held_start_send() {
    const uint32_t id = g.held_start;
    g.held_start = 0;
    std::printf("the last recording is closed: the start follows\n");
    start_send(id);
    phase(RecordPhase::StartSent);
}

// The engine was started again: the requests it had not answered are never answered (a stop
// among them no longer holds the next start, nor a change of the picture size). It records
// nothing, so a start that waited for that stop goes out.
void answers_lost() {
    for (uint32_t id = oldest_kept_id(); id < g.next_id; ++id)
        if (Kept* k = kept_of(id)) {
            k->awaiting = false;
            k->config_awaiting = false;
            if (!k->start) decide_for(k, RecordOutcome::Stopped);
        }
    if (g.held_start != 0) held_start_send();
}

// The returned engine's state replies came (or the checks ran out). An engine that was started
// again gets what it lost, and only that; one that kept a recording goes on with it.
void engine_back_decide() {
    const bool restarted = g.engine_restarted;
    g.engine_restarted = false;
    if (g.record_lost_with_engine && engine_record_active_get() == 1)
        g.record_lost_with_engine = false;
    const bool record_lost = g.record_lost_with_engine;
    if (restarted) {
        std::printf("media engine was started again: sending what it lost%s\n",
                    record_lost ? " (the recording)" : "");
        answers_lost();
        if (record_lost) g.record_lost_with_engine = false;
        stream_session_resend_lost();
        inputs_resend_lost();
        if (record_lost) record_resume();
    }
    if (g.view.phase == RecordPhase::Recording && engine_record_active_get() == 1)
        record_state_set(IndicatorState::On);
}

void take_up() {
    g.take_up_pending = false;
    record_take_up();
    stream_session_take_up();
}

// After the engine's return, once its state replies came: the comparison with what was set; at
// start-up and after a return, the outputs it runs taken up.
void engine_state_check() {
    const EngineReplyCounts c = engine_reply_counts();
    const bool all_replied = c.push != g.counts_at_back.push && c.ndi != g.counts_at_back.ndi &&
                             c.record != g.counts_at_back.record;
    if (g.back_checks_left > 0) {
        --g.back_checks_left;
        if (!all_replied && g.back_checks_left > 0) return;
        g.back_checks_left = 0;
        engine_back_decide();
    }
    if (g.take_up_pending && all_replied) take_up();
}

}  // namespace

void output_session_step() {
    if (!elapsed_ms(g.tick_ms, kOutputTaskPeriodMs)) return;
    g.tick_ms = now();
    ++g.view.ticks;
    switch (engine_watch_polled(g.tick_ms)) {
        case EngineWatchEvent::Quiet:
            engine_went_quiet();
            break;
        case EngineWatchEvent::Silent:
            engine_went_silent();
            break;
        case EngineWatchEvent::Back:
            engine_came_back();
            break;
        case EngineWatchEvent::None:
            break;
    }
    const bool quiet = engine_watch_quiet();
    g.view.record_seconds = static_cast<uint32_t>(engine_record_elapsed_get());
    engine_record_status_query();
    engine_record_success_query();
    disk_step();
    // After the disk check: a recording taken up is not taken for one the disk just changed under.
    if (!quiet) engine_state_check();
    stream_session_poll();
    // What the engine's programme runs, so that a change another sender made there is reported.
    output_format_poll();
    // A recording keeps its phase while the engine is quiet, and after its return until its
    // replies decide.
    if (!quiet && g.back_checks_left == 0 && !g.record_lost_with_engine) record_step();
    if (quiet)
        stream_session_engine_quiet();
    else
        stream_session_status_step();
}

bool output_engine_recording() {
    return engine_record_active_get() == 1 && !engine_watch_quiet();
}

bool output_session_engine_records() {
    if (g.held_start != 0 || recording_wanted() || stop_awaited()) return true;
    if (!output_engine_recording()) return false;
    return !g.stop_answered || engine_reply_counts().record != g.record_replies_at_stop_answer;
}

uint32_t output_engine_record_seconds() {
    if (!output_engine_recording()) return 0;
    return engine_seconds_counted_on(engine_record_elapsed_get(), engine_record_elapsed_at_ms());
}

std::string output_engine_record_reason() {
    if (output_engine_recording() || engine_watch_quiet()) return "";
    return engine_record_reason_get();
}

const OutputSessionView& output_session_view() {
    return g.view;
}

RecordTicket output_session_record(bool start) {
    std::printf("=== %s,%d g_record_status:%d,%d \n", __func__, __LINE__,
                static_cast<int>(g.view.phase), start ? 1 : 0);
    if (start) {
        // A start while one is under way has that start's outcome.
        if (g.held_start != 0) return RecordTicket{g.held_start, true};
        const Kept* a = active();
        if (a && a->start &&
            (g.view.phase == RecordPhase::StartSent || g.view.phase == RecordPhase::AwaitEngine))
            return RecordTicket{a->id, true};
        // While the last recording is being stopped, the start follows once it is closed.
        if (record_state_get() != IndicatorState::Off && !stopping()) return RecordTicket{0, true};
        const RecordTicket ticket = ticket_new(true);
        if (stopping() && stop_awaited()) {
            g.held_start = ticket.id;
            return ticket;
        }
        start_send(ticket.id);
        phase(RecordPhase::StartSent);
        return ticket;
    }
    // A stop ends a start that is still under way as well: it never records on after an answer
    // that said it stopped.
    if (g.held_start != 0) {
        refuse_unconfirmed(kept_of(g.held_start), "record failed: a stop followed it");
        g.held_start = 0;
        return RecordTicket{0, false};
    }
    const bool starting =
        g.view.phase == RecordPhase::StartSent || g.view.phase == RecordPhase::AwaitEngine;
    if (record_state_get() != IndicatorState::On && !starting) return RecordTicket{0, false};
    if (starting) refuse_unconfirmed(active(), "record failed: a stop followed it");
    const RecordTicket ticket = ticket_new(false);
    ticket_sent(ticket.id);
    engine_record_send(false);
    engine_record_status_query();
    record_state_set(IndicatorState::Busy);
    phase(RecordPhase::StopSent);
    g.stop_ms = now();
    return ticket;
}

bool output_session_disk_check_stops() {
    if (!g.record_taken_up) return true;
    const int p = disk_valid(0);
    note_disk(p);
    return g.disk_seen_since_take_up && p == 0;
}

RecordOutcome output_session_outcome(const RecordTicket& ticket) {
    const Kept* k = kept_of(ticket.id);
    return k ? k->outcome : RecordOutcome::Pending;
}

void output_session_record_answer(uint8_t serial, int code, const std::string& msg) {
    Kept* k = answered(serial);
    if (!k) return;
    if (!k->start) {
        g.stop_answered = true;
        g.record_replies_at_stop_answer = engine_reply_counts().record;
    }
    if (!k->start && g.held_start != 0 && !stop_awaited()) held_start_send();
    if (code != kEngineAckOk && k->outcome == RecordOutcome::Pending) {
        k->refusal_code = code;
        k->refusal_msg = msg;
    }
    if (code == kEngineAckOk) {
        if (!k->start && !msg.empty() && msg != "success") k->stop_note = msg;
        decide_for(k, k->start ? RecordOutcome::Recording : RecordOutcome::Stopped);
        // The engine took the start (after its programme channel restarted, which may take
        // seconds): the polls that confirm it count from here.
        if (k->start && k == active() && g.view.phase == RecordPhase::AwaitEngine) {
            g.confirm_count = 0;
            g.label_ms = now();
        }
        return;
    }
    decide_for(k, k->start ? RecordOutcome::Refused : RecordOutcome::Stopped);
    // A refused start made nothing: the REC indicator goes off at once, the sub-page shows the
    // red icon, and a new start may follow without the confirmation polls. A later request has
    // its own answer to come.
    if (k->start && k == active() &&
        (g.view.phase == RecordPhase::StartSent || g.view.phase == RecordPhase::AwaitEngine)) {
        show(RecordIcon::Red, RecordLabel::Stop, false);
        phase(RecordPhase::Stopped);
        record_state_set(IndicatorState::Off);
        g.confirm_count = 0;
    }
}

void output_session_record_config_answer(uint8_t serial, int code, const std::string& msg) {
    Kept* k = nullptr;
    for (uint32_t id = oldest_kept_id(); id < g.next_id && !k; ++id)
        if (Kept* c = kept_of(id); c && c->config_awaiting && c->config_serial == serial) k = c;
    if (!k) return;
    k->config_awaiting = false;
    if (code == kEngineAckOk || k->outcome != RecordOutcome::Pending) return;
    // The start went out right after its settings and the engine runs it on the channels it had:
    // the stop follows it, and the start is refused with the reason.
    const std::string why = "record failed: the record channel settings were refused: " +
                            (msg.empty() ? "code " + std::to_string(code) : msg);
    k->outcome = RecordOutcome::Refused;
    k->refusal_code = code;
    k->refusal_msg = why;
    output_refusal_story("record start", why);
    if (k != active() || !recording_wanted()) return;
    std::printf("record start refused: its record channel settings were refused\n");
    const RecordTicket stop = ticket_new(false);
    ticket_sent(stop.id);
    engine_record_send(false);
    engine_record_status_query();
    show(RecordIcon::Red, RecordLabel::Stop, false);
    g.view.phase = RecordPhase::Stopped;
    record_state_set(IndicatorState::Off);
    g.confirm_count = 0;
}

void output_session_give_up(const RecordTicket& ticket, const std::string& why) {
    Kept* k = kept_of(ticket.id);
    if (!k || !k->start || k->outcome != RecordOutcome::Pending) return;
    refuse_unconfirmed(k, ("record failed: " + why).c_str());
    if (k->id == g.held_start) {
        g.held_start = 0;
        return;
    }
    if (k != active() || !recording_wanted()) return;
    std::printf("record start not answered: the start is given up\n");
    // An engine that was only held up takes the stop after the start it still holds; one started
    // again records nothing.
    g.record_lost_with_engine = false;
    engine_record_send(false);
    show(RecordIcon::Red, RecordLabel::Stop, false);
    g.view.phase = RecordPhase::Stopped;
    record_state_set(IndicatorState::Off);
    g.confirm_count = 0;
}

std::optional<EngineAck> output_session_refusal(const RecordTicket& ticket) {
    const Kept* k = kept_of(ticket.id);
    if (!k || k->outcome != RecordOutcome::Refused || k->refusal_code == kEngineAckOk)
        return std::nullopt;
    return EngineAck{k->refusal_code, k->refusal_msg};
}

std::string output_session_stop_note(const RecordTicket& ticket) {
    const Kept* k = kept_of(ticket.id);
    return k && !k->start ? k->stop_note : std::string();
}

std::optional<uint8_t> output_session_awaited() {
    for (uint32_t id = oldest_kept_id(); id < g.next_id; ++id)
        if (const Kept* k = kept_of(id); k && k->awaiting) return k->serial;
    return std::nullopt;
}

void output_session_sync_check_set(bool (*sync_running_fn)()) {
    g_sync_running = sync_running_fn;
}

void output_session_record_seconds_set(uint32_t seconds) {
    g.view.record_seconds = seconds;
}

void output_session_reset() {
    engine_watch_reset();
    g = Session{};
}
