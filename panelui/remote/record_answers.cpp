#include "panelui/remote/record_answers.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "common/time_util.h"
#include "panelui/engine/engine_watch.h"
#include "panelui/engine/output_format.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/stream_session.h"
#include "panelui/network/camera_jobs.h"
#include "panelui/network/camera_target.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/zel_json.h"

namespace {

// E0 08 01 record, E0 01 05 push, E0 10 15 output format, E0 12 02 camera.
enum class Kind { Record, Push, Format, Camera };
constexpr uint8_t kCameraGroup = 18, kCameraSub = 2;

struct Pending {
    Kind kind = Kind::Record;
    RecordTicket ticket;
    uint32_t push_ticket = 0;
    uint32_t format_ticket = 0;
    // The request a push or a format ticket answers (a list during a push, a bit rate).
    uint8_t group = 0;
    uint8_t sub = 0;
    CameraJobBatchTickets camera;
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

bool decided(const Pending& p) {
    switch (p.kind) {
        case Kind::Push:
            return stream_session_push_result(p.push_ticket).outcome != PushOutcome::Pending;
        case Kind::Format:
            return output_format_result(p.format_ticket).outcome != FormatOutcome::Pending;
        case Kind::Camera:
            return camera_jobs_state(p.camera.first, p.camera.last) != CameraJobState::Pending;
        case Kind::Record:
            break;
    }
    // A request that changed nothing has its answer at once (after the request's own ack).
    return p.ticket.id == 0 || output_session_outcome(p.ticket) != RecordOutcome::Pending;
}

// What was not answered by the limit did not happen as far as anyone knows: the sessions undo it,
// so the device does what the answer says.
void give_up(const Pending& p) {
    // An engine that stopped meanwhile (a SIGTERM, a kill, a restart) is said to have stopped,
    // not to have left the request unanswered.
    const std::string why = engine_unanswered_reason(p.since_ms);
    switch (p.kind) {
        case Kind::Push:
            stream_session_push_give_up(p.push_ticket, why);
            break;
        case Kind::Format:
            output_format_give_up(p.format_ticket, why);
            break;
        case Kind::Record:
            output_session_give_up(p.ticket, why);
            break;
        case Kind::Camera:
            break;  // what was sent to a camera cannot be called back
    }
}

// Success, or the code and reason. A refusal the push or format session decided is told in the
// story by the session, whoever asked; `tell` for the others.
void outcome_answer(const Pending& p, uint8_t group, uint8_t sub, int code, const std::string& msg,
                    bool tell = true) {
    if (code != kEngineAckOk) {
        std::printf("remote request %s refused: code %d %s\n",
                    zel_request_name(0xE0, group, sub).c_str(), code, msg.c_str());
        if (tell) zel_refusal_story(0xE0, group, sub, code, msg.c_str());
    }
    const int length = code == kEngineAckOk ? zel_json_reply_build(nullptr)
                                            : zel_json_code_reply_build(code, msg.c_str());
    zel_json_answer_set(0xE0, group, sub, length);
    zel_json_ack_to(p.to, p.addr, p.serial);
}

bool same_request(const Pending& a, const Pending& b) {
    if (a.kind != b.kind || a.kind == Kind::Camera) return false;
    if (a.kind == Kind::Push) return a.push_ticket == b.push_ticket;
    if (a.kind == Kind::Format) return a.format_ticket == b.format_ticket;
    return a.ticket.id != 0 && a.ticket.id == b.ticket.id;
}

// Answered before its limit because too many wait: given up only when nobody else waits for the
// same request (two PCs asking for one start share its outcome).
bool shared(const Pending& p) {
    int count = 0;
    for (const Pending& other : g_pending)
        if (same_request(other, p)) ++count;
    return count > 1;
}

// Answered early while its outcome is still to come (another asker of the same request waits
// for it): not success, since nobody knows yet.
constexpr const char* kNotWaited = "no answer: too many requests wait for the media engine";

// A request refused before its outcome is known, with the reason.
void refusal_answer(const Pending& p, const char* why) {
    if (p.kind == Kind::Push || p.kind == Kind::Format)
        outcome_answer(p, p.group, p.sub, kEngineAckFailed, why);
    else if (p.kind == Kind::Camera)
        outcome_answer(p, kCameraGroup, kCameraSub, kEngineAckFailed, why);
    else {
        zel_refusal_story(0xE0, 8, 1, kEngineAckFailed, why);
        zel_record_code_ack(kEngineAckFailed, p.to, p.addr, p.serial, why);
    }
}

void camera_answer(const Pending& p, bool pending);

// `limit_passed`: a request whose outcome is still to come is given up (undone).
void answer(const Pending& p, bool limit_passed) {
    if (limit_passed && !decided(p)) give_up(p);
    const bool pending = !decided(p);
    if (p.kind == Kind::Push) {
        const PushResult r = stream_session_push_result(p.push_ticket);
        outcome_answer(p, p.group, p.sub, pending ? kEngineAckFailed : r.code,
                       pending ? kNotWaited : r.msg, pending);
        return;
    }
    if (p.kind == Kind::Format) {
        const FormatResult r = output_format_result(p.format_ticket);
        outcome_answer(p, p.group, p.sub, pending ? kEngineAckFailed : r.code,
                       pending ? kNotWaited : r.msg, pending);
        return;
    }
    if (p.kind == Kind::Camera) {
        camera_answer(p, pending);
        return;
    }
    if (pending && p.ticket.start) {
        refusal_answer(p, kNotWaited);
        return;
    }
    // A start the engine refused is answered with its reason.
    if (const std::optional<EngineAck> refusal = output_session_refusal(p.ticket)) {
        // The engine tells its own refusal, the session one it decided.
        std::printf("remote record start refused: code %d %s\n", refusal->code,
                    refusal->msg.c_str());
        zel_record_code_ack(refusal->code, p.to, p.addr, p.serial, refusal->msg.c_str());
        return;
    }
    // A stop that kept no file says so in place of "success".
    const std::string note = output_session_stop_note(p.ticket);
    zel_record_code_ack(code_of(output_session_outcome(p.ticket)), p.to, p.addr, p.serial,
                        note.empty() ? "success" : note.c_str());
}

// What the camera did: success once it answered (a move: once it was sent), else why not.
void camera_answer(const Pending& p, bool pending) {
    const std::string camera = camera_remote_name(p.camera.channel);
    const CameraJobState state = camera_jobs_state(p.camera.first, p.camera.last);
    if (pending) {
        outcome_answer(p, kCameraGroup, kCameraSub, kEngineAckFailed,
                       camera + " did not answer in time: its commands still wait");
    } else if (p.camera.refused || state == CameraJobState::Refused) {
        outcome_answer(p, kCameraGroup, kCameraSub, kEngineAckFailed,
                       camera + ": too many camera commands wait");
    } else if (state == CameraJobState::Unanswered) {
        outcome_answer(p, kCameraGroup, kCameraSub, kEngineAckFailed, camera + " did not answer");
    } else {
        zel_json_answer_set(0xE0, kCameraGroup, kCameraSub,
                            zel_json_reply_build(cJSON_CreateObject()));
        zel_json_ack_to(p.to, p.addr, p.serial);
    }
}

// Awaits `p`'s outcome, for the requester `p` names.
void expect_for(Pending p) {
    if (g_pending.size() >= kRecordAnswersKept) {
        const Pending oldest = g_pending.front();
        answer(oldest, !shared(oldest));
        g_pending.erase(g_pending.begin());
    }
    p.since_ms = now();
    g_pending.push_back(p);
}

// Awaits `p`'s outcome for the request being handled.
void expect(Pending p) {
    const LinkFrame& request = remote_request();
    p.to = command_source_current();
    p.addr = request.addr;
    p.serial = request.serial;
    expect_for(p);
}

}  // namespace

void record_answer_expect(const RecordTicket& ticket) {
    Pending p;
    p.ticket = ticket;
    expect(p);
}

void push_answer_expect(uint32_t push_ticket, uint8_t group, uint8_t sub) {
    Pending p;
    p.kind = Kind::Push;
    p.push_ticket = push_ticket;
    p.group = group;
    p.sub = sub;
    expect(p);
}

void push_answer_expect_to(uint32_t push_ticket, const CommandSource& to, uint8_t addr,
                           uint8_t serial) {
    Pending p;
    p.kind = Kind::Push;
    p.push_ticket = push_ticket;
    p.group = 1;
    p.sub = 5;
    p.to = to;
    p.addr = addr;
    p.serial = serial;
    expect_for(p);
}

void camera_answer_expect(const CameraJobBatchTickets& jobs) {
    Pending p;
    p.kind = Kind::Camera;
    p.camera = jobs;
    expect(p);
}

void format_answer_expect(uint32_t format_ticket, uint8_t group, uint8_t sub) {
    Pending p;
    p.kind = Kind::Format;
    p.format_ticket = format_ticket;
    p.group = group;
    p.sub = sub;
    expect(p);
}

void record_answers_poll() {
    for (size_t i = 0; i < g_pending.size();) {
        const Pending p = g_pending[i];
        const uint32_t limit = p.kind == Kind::Format ? kFormatAnswerLimitMs : kRecordAnswerLimitMs;
        const bool limit_passed = elapsed_ms(p.since_ms, limit);
        if (!decided(p) && !limit_passed) {
            ++i;
            continue;
        }
        g_pending.erase(g_pending.begin() + static_cast<std::ptrdiff_t>(i));
        answer(p, limit_passed);
    }
}

size_t record_answers_stop(const char* why) {
    const std::vector<Pending> pending = std::move(g_pending);
    g_pending.clear();
    // Decided before any is given up: two askers of one request get the same answer.
    std::vector<bool> known;
    for (const Pending& p : pending)
        known.push_back(decided(p));
    for (size_t i = 0; i < pending.size(); ++i) {
        if (known[i]) {
            answer(pending[i], false);
            continue;
        }
        give_up(pending[i]);
        std::printf("remote request refused: %s\n", why);
        refusal_answer(pending[i], why);
    }
    return pending.size();
}

size_t record_answers_pending() {
    return g_pending.size();
}

void record_answers_reset() {
    g_pending.clear();
}
