#include "panelui/engine/output_format.h"

#include <cstdio>
#include <utility>

#include "common/video_limits.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_refusal_story.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_link.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/mixer/input_senders.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

namespace {

constexpr int kRefusedAsItStands = 1;
constexpr uint32_t kTicketsKept = 8;
constexpr int kSentKept = 8;

// What the engine's programme video is made of here: the format id and, for the custom one, its
// words and timing; the streaming bit-rate choice.
struct FormatState {
    int id = 0;
    CustomFormatWords words{};
    CustomTiming timing{};
    int bitrate = 0;
};

FormatState format_now() {
    return FormatState{output_format_id_get(), *custom_format_get(), *custom_timing_get(),
                       settings_get()->stream_bitrate_choice};
}

void bitrate_choice_set(int index) {
    UserSetting* s = settings_get();
    s->stream_bitrate_choice = static_cast<uint8_t>(index);
    s->encode[0].bitrate_choice = static_cast<uint32_t>(index);
}

struct Kept {
    uint32_t id = 0;
    // What the change alters, as its refusals name it: "format" or "bit rate".
    const char* what = "format";
    FormatResult result;
};

// A configuration request on its way to the engine: the change it carries and the format it set.
struct Sent {
    uint32_t ticket = 0;
    uint32_t rate_ticket = 0;  // a bit-rate change that went with it
    uint8_t serial = 0;
    FormatState after;
};

struct Session {
    Kept kept[kTicketsKept];
    uint32_t next_ticket = 1;
    // The change whose request waits for the follow-up timer, and a bit-rate change that goes with
    // it.
    uint32_t unsent = 0;
    uint32_t unsent_rate = 0;
    Sent sent[kSentKept];
    int sent_count = 0;
    // The last format the engine took, or the one before the first change it has not answered:
    // where a refusal goes back to. Meaningful while a change is outstanding.
    FormatState base;
    // What the engine last reported running while nothing of this program's was under way.
    std::optional<EngineVideo> engine_known;
    // The next such report is the first since this program started or the engine came back: a
    // difference it shows is taken up as a change there is.
    bool first_report = true;
};

Session g_format;

Kept* kept_of(uint32_t id) {
    if (id == 0) return nullptr;
    Kept& k = g_format.kept[id % kTicketsKept];
    return k.id == id ? &k : nullptr;
}

// A change's outcome, once.
void decide(uint32_t id, FormatOutcome outcome, int code, const std::string& msg) {
    Kept* k = kept_of(id);
    if (!k || k->result.outcome != FormatOutcome::Pending) return;
    k->result = FormatResult{outcome, code, msg};
    if (outcome == FormatOutcome::Refused)
        output_refusal_story((std::string(k->what) + " change").c_str(), msg);
}

// A change refused without the engine's word: `why` follows what the change alters ("bit rate
// failed: the media engine did not answer").
void decide_failed(uint32_t id, const char* why) {
    const Kept* k = kept_of(id);
    if (!k) return;
    decide(id, FormatOutcome::Refused, kEngineAckFailed, std::string(k->what) + " failed: " + why);
}

bool outstanding() {
    return g_format.unsent != 0 || g_format.unsent_rate != 0 || g_format.sent_count > 0;
}

void sent_drop_first(int n) {
    for (int i = n; i < g_format.sent_count; ++i)
        g_format.sent[i - n] = g_format.sent[i];
    g_format.sent_count -= n;
}

// The mixer and the settings follow the format id; the pages that show it are told.
void format_apply(int id) {
    output_format_send(id);
    output_timing_slot_fill(0, id);
    chroma_picker_center();
    mixer_hooks().page_record_config_format_set(id);
    record_formats_send();
    soft_timer_start(layer_states_query, kOutputFollowUpDelayMs);
}

// Back to `to`: the custom words and timing, the mixer and the settings. The engine is told only
// when it may run the change (it did not answer); a refusal left it on `to` already.
void format_restore(const FormatState& to, bool tell_engine) {
    const int from = output_format_id_get();
    *custom_format_get() = to.words;
    *custom_timing_get() = to.timing;
    if (to.id == kOutputFormatCustom) custom_format_words_send(to.words);
    bitrate_choice_set(to.bitrate);
    format_apply(to.id);
    std::printf("output format %d undone: back to %d\n", from, to.id);
    if (tell_engine) stream_video_cfg_send_current();
}

// A change is about to alter the format: with none outstanding, the format before it is where a
// refusal goes back to.
void change_begin() {
    if (!outstanding()) g_format.base = format_now();
}

uint32_t ticket_kept(const char* what) {
    const uint32_t id = g_format.next_ticket++;
    g_format.kept[id % kTicketsKept] = Kept{id, what, FormatResult{}};
    return id;
}

uint32_t ticket_new() {
    decide_failed(g_format.unsent, "a later request replaced it");
    g_format.unsent = ticket_kept("format");
    return g_format.unsent;
}

// The change itself, once its refusals are passed and the format before it is noted.
FormatChange change_to(int id) {
    const uint32_t ticket = ticket_new();
    format_apply(id);
    soft_timer_start(output_format_engine_send, kOutputFollowUpDelayMs);
    return FormatChange{ticket, 0, {}};
}

EngineVideo held_video();

// While the engine records, a request for the programme video that runs is taken at once, with
// nothing sent, and any other refused (common/output_rules.h): `applies` then, with the answer.
struct RecordingRule {
    bool applies = false;
    FormatChange answer;
};

RecordingRule while_recording(const EngineVideo& asked) {
    if (!output_session_engine_records()) return RecordingRule{};
    const EngineVideo held = held_video();
    const EngineVideo running = engine_video_get().value_or(held);
    const auto programme = [](const EngineVideo& v) {
        return ProgrammeVideo{v.width, v.height, v.rate, v.kbps};
    };
    if (held == running && recording_takes(programme(running), programme(asked))) {
        std::printf("the media engine records and runs these settings: taken as they are\n");
        return RecordingRule{true, FormatChange{}};
    }
    std::printf("output format change refused: the media engine records\n");
    return RecordingRule{true, FormatChange{0, kEngineAckFailed, kFormatRefusedRecording}};
}

// The video of table format `id` at the held bit rate.
EngineVideo asked_format(int id) {
    EngineVideo v = held_video();
    v.width = video_format_width(id);
    v.height = video_format_height(id);
    v.rate = video_format_rate(id);
    return v;
}

}  // namespace

int output_format_id_get() {
    return settings_get()->outputs[0].format_id;
}

bool output_format_is_custom() {
    return output_format_id_get() == kOutputFormatCustom;
}

FormatChange output_format_set(int id) {
    if (const RecordingRule r = while_recording(asked_format(id)); r.applies) return r.answer;
    change_begin();
    return change_to(id);
}

std::string output_custom_format_problem(int width, int height, int rate) {
    if (const char* problem = video_format_problem(width, height, rate)) return problem;
    return custom_format_problem(width, height, rate);
}

FormatChange output_custom_format_set(int width, int height, int rate) {
    // A refused size or rate changes nothing: the output keeps its format.
    if (std::string problem = output_custom_format_problem(width, height, rate); !problem.empty()) {
        std::printf("custom %d x %d x %d refused: %s\r\n", width, height, rate, problem.c_str());
        return FormatChange{0, kRefusedAsItStands, std::move(problem)};
    }
    EngineVideo asked = held_video();
    asked.width = width;
    asked.height = height;
    asked.rate = rate;
    if (const RecordingRule r = while_recording(asked); r.applies) return r.answer;
    change_begin();
    if (!custom_format_compute(width, height, rate))
        return FormatChange{0, kRefusedAsItStands, "custom format refused"};
    custom_format_words_send(*custom_format_get());
    const FormatChange change = change_to(kOutputFormatCustom);
    std::printf("set output custom format h =%d,v=%d,f=%d\r\n", width, height, rate);
    return change;
}

FormatChange output_bitrate_set(int index) {
    EngineVideo asked = held_video();
    asked.kbps = index >= 0 && index < kBitRateChoiceCount ? kBitRateChoicesKbps[index] : 0;
    if (const RecordingRule r = while_recording(asked); r.applies) return r.answer;
    change_begin();
    const uint32_t ticket = ticket_kept("bit rate");
    bitrate_choice_set(index);
    if (g_format.unsent != 0) {
        // A format change waits for its timer: the rate goes with it.
        decide_failed(g_format.unsent_rate, "a later request replaced it");
        g_format.unsent_rate = ticket;
        return FormatChange{ticket, 0, {}};
    }
    g_format.unsent = ticket;
    output_format_engine_send();
    return FormatChange{ticket, 0, {}};
}

void output_custom_format_enable(int on) {
    if (!on) {
        output_format_set(kOutputFormatDefault);
        return;
    }
    output_custom_format_set(static_cast<int>(custom_format_width_get()),
                             static_cast<int>(custom_format_height_get()),
                             static_cast<int>(custom_format_rate_get()));
}

void output_format_mixer_tell() {
    if (output_format_is_custom()) custom_format_words_send(*custom_format_get());
    format_apply(output_format_id_get());
}

void output_format_apply(int id) {
    if (id == kOutputFormatCustom)
        output_custom_format_enable(1);
    else
        output_format_set(id);
}

void output_format_engine_send() {
    if (g_format.unsent != 0) {
        // Noted before the send: the link may take the answer while it sends.
        if (g_format.sent_count == kSentKept) sent_drop_first(1);
        g_format.sent[g_format.sent_count++] =
            Sent{g_format.unsent, g_format.unsent_rate,
                 static_cast<uint8_t>(stream_link().tx_serial + 1), format_now()};
        g_format.unsent = 0;
        g_format.unsent_rate = 0;
    }
    stream_video_cfg_send_current();
}

FormatResult output_format_result(uint32_t ticket) {
    const Kept* k = kept_of(ticket);
    return k ? k->result : FormatResult{};
}

void output_format_give_up(uint32_t ticket, const std::string& why) {
    const Kept* k = kept_of(ticket);
    if (!k || k->result.outcome != FormatOutcome::Pending) return;
    decide_failed(ticket, why.c_str());
    if (ticket != g_format.next_ticket - 1) return;
    // The newest change: nothing later decides the format, so it goes back.
    soft_timer_stop(output_format_engine_send);
    for (const uint32_t waiting : {g_format.unsent, g_format.unsent_rate})
        decide_failed(waiting, why.c_str());
    g_format.unsent = 0;
    g_format.unsent_rate = 0;
    g_format.sent_count = 0;
    format_restore(g_format.base, true);
}

void output_format_answer(uint8_t serial, int code, const std::string& msg) {
    engine_video_cfg_answered(serial);
    int at = -1;
    for (int i = 0; i < g_format.sent_count && at < 0; ++i)
        if (g_format.sent[i].serial == serial) at = i;
    if (at < 0) return;
    const Sent answered = g_format.sent[at];
    // Older requests lost their answers (an engine started again); the engine runs requests in
    // order, so this answer is the newer news.
    sent_drop_first(at + 1);
    if (code == kEngineAckOk) {
        decide(answered.ticket, FormatOutcome::Done, code, "success");
        decide(answered.rate_ticket, FormatOutcome::Done, code, "success");
        g_format.base = answered.after;
        return;
    }
    decide(answered.ticket, FormatOutcome::Refused, code, msg);
    decide(answered.rate_ticket, FormatOutcome::Refused, code, msg);
    // A later change decides the format itself.
    if (outstanding()) return;
    format_restore(g_format.base, false);
}

void output_format_poll() {
    engine_video_cfg_query();
}

namespace {

EngineVideo held_video() {
    EngineVideo v;
    int32_t width = 0, height = 0, rate = 0;
    output_stream_size(&width, &height, &rate);
    const int choice = settings_get()->stream_bitrate_choice;
    v.width = width;
    v.height = height;
    v.rate = rate;
    v.kbps = kBitRateChoicesKbps[choice >= 0 && choice < 6 ? choice : 3];
    return v;
}

// The standard format of this size and rate that the OUTPUT page offers, else the custom one.
int offered_format_of(const EngineVideo& v) {
    constexpr int kOffered[] = {76, 75, 74, 10, 12};
    for (int id : kOffered)
        if (video_format_width(id) == v.width && video_format_height(id) == v.height &&
            video_format_rate(id) == v.rate)
            return id;
    return kOutputFormatCustom;
}

// The engine runs `v`, set there by another sender: the mixer, the settings and the pages follow
// it. A size no output timing can be formed for cannot be followed: the engine is told the held
// format again, so that what it runs is what is reported.
void engine_video_take(const EngineVideo& v) {
    std::printf("the media engine runs %d x %d at %d, %d kbit/s: taken up\n", v.width, v.height,
                v.rate, v.kbps);
    const int id = offered_format_of(v);
    if (id == kOutputFormatCustom) {
        const std::string problem = output_custom_format_problem(v.width, v.height, v.rate);
        if (!problem.empty() || !custom_format_compute(v.width, v.height, v.rate)) {
            std::printf("the output cannot take it (%s): the engine is told the held format\n",
                        problem.empty() ? "no timing" : problem.c_str());
            stream_video_cfg_send_current();
            return;
        }
        custom_format_words_send(*custom_format_get());
    }
    const int choice = bit_rate_choice_exact(v.kbps);
    if (choice >= 0) bitrate_choice_set(choice);
    format_apply(id);
    // A bit rate no choice has: the engine is told the held one.
    if (choice < 0) stream_video_cfg_send_current();
}

}  // namespace

void output_format_engine_reported() {
    const std::optional<EngineVideo> v = engine_video_get();
    // A report may predate a request of this program's that the engine has not answered yet; the
    // first report after it is what this program's own requests made.
    if (!v) return;
    if (outstanding() || engine_video_cfg_awaited()) {
        g_format.engine_known.reset();
        return;
    }
    // The engine saves each change it takes at once, and keeps its settings over a start of
    // either program: what it runs when they first meet is what was set last.
    const bool changed_there =
        g_format.first_report || (g_format.engine_known && *g_format.engine_known != *v);
    if (g_format.first_report && *v != held_video())
        std::printf("the media engine runs other settings than this program holds: taken up\n");
    g_format.first_report = false;
    g_format.engine_known = *v;
    if (changed_there && *v != held_video()) engine_video_take(*v);
}

void output_format_engine_back() {
    g_format.first_report = true;
}

std::optional<uint8_t> output_format_awaited() {
    if (g_format.sent_count == 0) return std::nullopt;
    return g_format.sent[0].serial;
}

void output_format_session_reset() {
    soft_timer_stop(output_format_engine_send);
    engine_video_cfg_await_reset();
    g_format = Session{};
}
