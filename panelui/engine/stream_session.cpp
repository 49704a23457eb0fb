#include "panelui/engine/stream_session.h"

#include <cstdio>
#include <optional>
#include <string>

#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/engine_watch.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_refusal_story.h"
#include "panelui/engine/stream_link.h"
#include "panelui/runtime/soft_timers.h"

namespace {

constexpr int kAllFour = (1 << kStreamUrlCount) - 1;
// Switch requests whose answer has not come yet. The engine answers each with the request's
// serial; one whose answer was lost (the engine not running yet) is dropped when a later one is
// answered, or when more are asked than kept.
constexpr int kAskedKept = 8;

// The engine's push state as this session last took it.
enum class PushSeen { Unknown, Idle, Streaming };

struct AskedRequest {
    uint8_t serial = 0;
    bool on = false;
    uint32_t ticket = 0;  // the push request it carries out, 0 for none
};

// The last push requests' outcomes, by ticket.
constexpr uint32_t kPushTicketsKept = 8;
struct PushKept {
    uint32_t id = 0;
    PushResult result;
};

// The switch requests awaiting their answer, oldest first.
struct Asked {
    AskedRequest request[kAskedKept];
    int count = 0;
};

struct Session {
    StreamSessionView view;
    PushSeen push_seen = PushSeen::Unknown;
    bool mask_seen = false;  // push_mask_last holds a report
    int push_mask_last = 0;
    bool blink_lit = false;
    Asked push_asked;
    Asked ndi_asked;
    PushKept push_kept[kPushTicketsKept];
    uint32_t next_ticket = 1;
    // The push request whose switch is not sent yet (the push on waits for its timer): the next
    // push switch sent carries it out.
    uint32_t push_unsent = 0;
    // The newest push request; while its outcome is pending, a push sent again to an engine that
    // was started again carries it out.
    uint32_t push_newest = 0;
    // A push taken up from the engine while the stream URL file is read: the destinations in use
    // are the ones the engine reports connected until the file is in.
    bool urls_taken_up_pending = false;
    // The panel's push-on switches: one that waits for the stream URL file goes on only when no
    // later switch came meanwhile.
    uint32_t panel_push_asks = 0;
    // The push switch and list the engine last reported while no push request of this program's
    // was under way, since it last answered after a quiet time.
    std::optional<EnginePushSet> engine_set_known;
};

Session g;

void drop_first(Asked& a, int n) {
    for (int i = n; i < a.count; ++i)
        a.request[i - n] = a.request[i];
    a.count -= n;
}

// Noted before the send: the link may take the answer while it waits for the engine's flow.
void ask(Asked& a, bool on, uint32_t ticket) {
    if (a.count == kAskedKept) drop_first(a, 1);
    const uint8_t next_serial = static_cast<uint8_t>(stream_link().tx_serial + 1);
    a.request[a.count++] = AskedRequest{next_serial, on, ticket};
}

// The request an answer with this serial belongs to, taken off with the older ones; false when
// none awaits it.
bool answered(Asked& a, uint8_t serial, AskedRequest* request) {
    for (int i = 0; i < a.count; ++i) {
        if (a.request[i].serial != serial) continue;
        *request = a.request[i];
        drop_first(a, i + 1);
        return true;
    }
    return false;
}

PushKept* push_kept_of(uint32_t id) {
    if (id == 0) return nullptr;
    PushKept& k = g.push_kept[id % kPushTicketsKept];
    return k.id == id ? &k : nullptr;
}

// A push request's outcome, once.
void push_decide(uint32_t id, int code, const std::string& msg) {
    PushKept* k = push_kept_of(id);
    if (!k || k->result.outcome != PushOutcome::Pending) return;
    k->result = PushResult{code == kEngineAckOk ? PushOutcome::Done : PushOutcome::Refused, code,
                           code == kEngineAckOk ? "success" : msg};
}

// A new push request; one still waiting for its switch to go out is replaced by it.
uint32_t push_ticket_new() {
    push_decide(g.push_unsent, kEngineAckFailed, "push failed: a later request replaced it");
    const uint32_t id = g.next_ticket++;
    g.push_kept[id % kPushTicketsKept] = PushKept{id, PushResult{}};
    g.push_unsent = id;
    g.push_newest = id;
    return id;
}

void push_send(bool on) {
    ask(g.push_asked, on, g.push_unsent);
    g.push_unsent = 0;
    engine_stream_push_send(on);
}

void ndi_send(bool on) {
    ask(g.ndi_asked, on, 0);
    engine_ndi_push_send(on);
}

void switch_show() {
    ++g.view.switch_shows;
}

void row_paint(int i, bool lit) {
    g.view.row_lit[i] = lit;
    ++g.view.row_paints[i];
}

void rows_from_mask(int mask) {
    for (int i = 0; i < kStreamUrlCount; ++i)
        row_paint(i, (mask >> i) & 1);
}

// Rows from the engine's mask while it reports streaming, else all off.
void rows_from_engine() {
    if (engine_push_status_get() == 1) {
        rows_from_mask(engine_push_val_get());
    } else {
        std::printf("rtmp_on_off is %d\n", 0);
        rows_from_mask(0);
    }
}

void push_timer() {
    push_send(g.view.push_on);
    switch_show();
    if (g.view.push_on) {
        rows_from_engine();
        stream_session_urls_show();
    } else {
        rows_from_mask(0);
    }
}

// The destinations the engine reports connected are in use (those the URL table holds).
void in_use_from_engine() {
    const int mask = engine_push_val_get();
    for (int i = 0; i < kStreamUrlCount; ++i)
        if (mask > 0 && ((mask >> i) & 1) && page_output_stream_url_valid(i))
            page_output_stream_url_enable_set(i, 1);
}

// The stream URL file is in after a take-up.
void urls_taken_up() {
    if (!g.urls_taken_up_pending) return;
    g.urls_taken_up_pending = false;
    if (g.view.push_on) in_use_from_engine();
    stream_session_urls_show();
}

// The switch goes off here without a request to the engine: it did not take the on.
void push_switch_off() {
    soft_timer_stop(push_timer);
    stream_state_set(IndicatorState::Off);
    g.view.push_on = false;
    switch_show();
    rows_from_mask(0);
}

void ndi_on() {
    g.view.ndi_on = true;
    ndi_send(true);
    switch_show();
}

void ndi_off() {
    g.view.ndi_on = false;
    ndi_send(false);
    switch_show();
}

}  // namespace

const StreamSessionView& stream_session_view() {
    return g.view;
}

uint32_t stream_session_push(bool on) {
    const uint32_t ticket = push_ticket_new();
    if (on) {
        engine_stream_urls_send(stream_urls_for_engine());
        soft_timer_start(push_timer, kStreamPushDelayMs);
        stream_state_set(IndicatorState::Busy);
        g.view.push_on = true;
        switch_show();
        rows_from_engine();
        stream_session_urls_show();
    } else {
        soft_timer_stop(push_timer);
        push_send(false);
        stream_state_set(IndicatorState::Off);
        g.view.push_on = false;
        switch_show();
        rows_from_mask(0);
    }
    return ticket;
}

PushResult stream_session_push_result(uint32_t ticket) {
    const PushKept* k = push_kept_of(ticket);
    return k ? k->result : PushResult{};
}

namespace {

// The panel's push on, on the table as the card holds it. With no destination in use (the choice is
// not stored, so after a start there is none), ON AIR pushes to every stored one that can be pushed
// to, as the remote's push does; a destination chosen on its row is pushed to alone.
void panel_push_on() {
    bool chosen = false;
    for (int i = 0; i < kStreamUrlCount; ++i)
        chosen =
            chosen || (page_output_stream_url_enable_get(i) && page_output_stream_url_valid(i));
    if (!chosen)
        for (int i = 0; i < kStreamUrlCount; ++i)
            page_output_stream_url_enable_set(i, page_output_stream_url_valid(i));
    stream_session_push(true);
}

}  // namespace

void stream_session_push_toggle() {
    const bool on = !g.view.push_on;
    std::printf("page_output_stream_enable_sw =%d\r\n", on ? 1 : 0);
    const uint32_t ask = ++g.panel_push_asks;
    if (!on) {
        stream_session_push(false);
        return;
    }
    if (stream_urls_loaded()) {
        panel_push_on();
        return;
    }
    // The start-up left the table empty: the switch shows on at once, and the push follows once
    // the stream URL file is read, unless the switch went off meanwhile.
    g.view.push_on = true;
    switch_show();
    stream_state_set(IndicatorState::Busy);
    stream_urls_when_loaded([ask] {
        if (ask != g.panel_push_asks || !g.view.push_on) return;
        if (!stream_urls_loaded()) {
            std::printf("push not started: the stream URL file is still being read\n");
            push_switch_off();
            return;
        }
        panel_push_on();
    });
}

void stream_session_ndi_toggle() {
    g.view.ndi_on = !g.view.ndi_on;
    soft_timer_start(g.view.ndi_on ? ndi_on : ndi_off, kNdiSwitchDelayMs);
    switch_show();
}

void stream_session_url_toggle(int i) {
    if (i < 0 || i >= kStreamUrlCount) return;
    int now_in_use = 0;
    if (page_output_stream_url_valid(i)) {
        now_in_use = page_output_stream_url_enable_get(i) ? 0 : 1;
        page_output_stream_url_enable_set(i, now_in_use);
        if (now_in_use) g.view.push_on = true;
    } else {
        page_output_stream_url_enable_set(i, 0);
    }
    std::printf("url_list[%d].enable = %d\r\n", i, now_in_use);
    bool any_in_use = false;
    for (int j = 0; j < kStreamUrlCount; ++j)
        any_in_use =
            any_in_use || (page_output_stream_url_enable_get(j) && page_output_stream_url_valid(j));
    if (g.view.push_on && !any_in_use) {
        // The last destination taken out of use ends the push: the engine keeps a running push's
        // destinations (common/output_rules.h), so the push goes off before the list.
        soft_timer_stop(push_timer);
        g.view.push_on = false;
        stream_state_set(IndicatorState::Off);
        push_ticket_new();
        push_send(false);
        engine_stream_urls_send(stream_urls_for_engine());
    } else {
        engine_stream_urls_send(stream_urls_for_engine());
        push_send(g.view.push_on);
    }
    switch_show();
    rows_from_engine();
    row_paint(i, page_output_stream_url_enable_get(i) != 0);
}

uint32_t stream_session_urls_changed(unsigned changed) {
    // The engine takes a new list at the next push request only.
    if (!g.view.push_on) return 0;
    // The destinations the change brought are pushed to as well, at once.
    for (int i = 0; i < kStreamUrlCount; ++i)
        if (((changed >> i) & 1) && page_output_stream_url_valid(i))
            page_output_stream_url_enable_set(i, 1);
    soft_timer_stop(push_timer);
    // A push on that waited for its timer goes out now, with this list.
    const uint32_t ticket = g.push_unsent != 0 ? g.push_unsent : push_ticket_new();
    engine_stream_urls_send(stream_urls_for_engine());
    push_send(true);
    return ticket;
}

bool stream_session_urls_leave_push_none(const std::string (&urls)[kStreamUrlCount]) {
    if (!g.view.push_on) return false;
    for (int i = 0; i < kStreamUrlCount; ++i) {
        const bool usable = !push_url_blank(urls[i]) && push_url_usable(urls[i]);
        const bool same = urls[i] == page_output_stream_url_get(i);
        if (usable && (!same || page_output_stream_url_enable_get(i))) return false;
    }
    return true;
}

void stream_session_urls_show() {
    ++g.view.urls_shows;
}

void stream_session_opened() {
    g.view.ndi_on = engine_ndi_push_get() == 1;
    g.push_seen = PushSeen::Unknown;
    g.mask_seen = false;
    // A row is green only for a destination the engine reports connected: a row in use that is
    // not connected must not show green until the next status pass.
    rows_from_engine();
}

void stream_session_poll() {
    engine_ndi_status_query();
    engine_push_status_query();
}

void stream_session_status_step() {
    g.blink_lit = !g.blink_lit;
    const PushSeen s = engine_push_status_get() == 1 ? PushSeen::Streaming : PushSeen::Idle;
    if (!g.view.push_on) return;
    const int m = engine_push_val_get();
    bool mismatch = false;
    for (int i = 0; i < kStreamUrlCount; ++i) {
        const int in_use =
            g.urls_taken_up_pending ? (m >> i) & 1 : page_output_stream_url_enable_get(i);
        if (in_use != ((m >> i) & 1)) {
            row_paint(i, g.blink_lit);
            mismatch = true;
        } else if (!g.mask_seen || in_use != ((g.push_mask_last >> i) & 1)) {
            row_paint(i, in_use != 0);
        }
    }
    g.push_mask_last = m;
    g.mask_seen = true;
    if (s != g.push_seen) {
        g.push_seen = s;
        if (s == PushSeen::Streaming) {
            rows_from_mask(m);
            stream_state_set(IndicatorState::On);
        } else {
            rows_from_mask(0);
            stream_state_set(IndicatorState::Off);
        }
    }
    if (m == kAllFour || (m > 0 && !mismatch)) {
        if (stream_state_get() != IndicatorState::On) {
            stream_state_set(IndicatorState::On);
            rows_from_mask(m);
        }
    } else if (stream_state_get() == IndicatorState::Off ||
               stream_state_get() == IndicatorState::On) {
        stream_state_set(IndicatorState::Busy);
    }
}

void stream_session_answer(StreamSwitch which, uint8_t serial, int code, const std::string& msg) {
    AskedRequest request;
    Asked& asked = which == StreamSwitch::Push ? g.push_asked : g.ndi_asked;
    if (!answered(asked, serial, &request)) return;
    const bool asked_on = request.on;
    if (which == StreamSwitch::Push) push_decide(request.ticket, code, msg);
    if (code != kEngineAckOk)
        output_refusal_story(which == StreamSwitch::Push ? (asked_on ? "push on" : "push off")
                                                         : (asked_on ? "NDI on" : "NDI off"),
                             msg.empty() ? "code " + std::to_string(code) : msg);
    // What the engine runs now, without waiting for the next poll: the remote and the cloud are
    // told its state.
    if (which == StreamSwitch::Push)
        engine_push_status_query();
    else
        engine_ndi_status_query();
    // A later request decides the switch itself.
    if (code == kEngineAckOk || !asked_on || asked.count > 0) return;
    // A refused start made nothing: its switch goes off at once instead of the polls showing a
    // push that never comes.
    if (which == StreamSwitch::Ndi) {
        if (!g.view.ndi_on) return;
        soft_timer_stop(ndi_on);
        g.view.ndi_on = false;
        switch_show();
        return;
    }
    if (!g.view.push_on) return;
    push_switch_off();
}

void stream_session_push_give_up(uint32_t ticket, const std::string& why) {
    const PushKept* k = push_kept_of(ticket);
    if (!k || k->result.outcome != PushOutcome::Pending) return;
    push_decide(ticket, kEngineAckFailed, "push failed: " + why);
    output_refusal_story("push request", ("push failed: " + why).c_str());
    // A later request decides the switch itself.
    if (ticket != g.push_newest || !g.view.push_on) return;
    std::printf("push request not answered: the push is switched off\n");
    push_switch_off();
    // An engine that was only held up takes the off after the on it still holds.
    push_send(false);
}

void stream_session_engine_push(bool on) {
    push_send(on);
}

void stream_session_engine_ndi(bool on) {
    ndi_send(on);
}

void stream_session_resend_lost() {
    const bool push_lost = g.view.push_on && engine_push_status_get() != 1;
    const bool ndi_lost = g.view.ndi_on && engine_ndi_push_get() != 1;
    if (push_lost) {
        soft_timer_stop(push_timer);
        engine_stream_urls_send(stream_urls_for_engine());
        // A push request still awaiting its answer is carried out by this one.
        if (push_kept_of(g.push_newest) &&
            push_kept_of(g.push_newest)->result.outcome == PushOutcome::Pending)
            g.push_unsent = g.push_newest;
        push_send(true);
    }
    if (ndi_lost) {
        soft_timer_stop(ndi_on);
        ndi_send(true);
    }
}

void stream_session_take_up() {
    if (!g.view.push_on && engine_push_status_get() == 1) {
        const int mask = engine_push_val_get();
        std::printf("media engine pushes (connected %d): taken up\n", mask);
        in_use_from_engine();
        // The destinations are this program's stream URL file, which a program just started has
        // not read yet.
        g.urls_taken_up_pending = true;
        stream_urls_load_start(urls_taken_up);
        g.view.push_on = true;
        g.push_seen = PushSeen::Unknown;
        g.mask_seen = false;
        switch_show();
        stream_session_urls_show();
    }
    if (!g.view.ndi_on && engine_ndi_push_get() == 1) {
        std::printf("media engine sends NDI: taken up\n");
        g.view.ndi_on = true;
        switch_show();
    }
}

namespace {

// The engine's destination list and push switch, set there by another sender: the table (and its
// file) and the switch follow them, so that the reads and the pages say what is pushed. A slot
// the engine does not use keeps its URL, out of use.
void push_set_take(const EnginePushSet& set) {
    bool list_differs = false;
    for (int i = 0; i < kStreamUrlCount; ++i) {
        const bool there = !set.urls[i].empty();
        const bool here = page_output_stream_url_enable_get(i) && page_output_stream_url_valid(i);
        list_differs = list_differs || there != here ||
                       (there && set.urls[i] != page_output_stream_url_get(i));
    }
    if (list_differs) {
        std::printf(
            "the media engine holds another destination list (another sender set it): "
            "taken up\n");
        for (int i = 0; i < kStreamUrlCount; ++i) {
            const std::string& url = set.urls[i];
            if (!url.empty()) page_output_stream_url_set(i, url.c_str(), url.size());
            page_output_stream_url_enable_set(i, url.empty() ? 0 : 1);
        }
        if (!page_output_stream_ini_save())
            std::printf("the destination list taken up is not on the card\n");
        stream_session_urls_show();
    }
    if (set.on == g.view.push_on) return;
    std::printf("the media engine's push was switched %s there: taken up\n", set.on ? "on" : "off");
    if (!set.on) {
        push_switch_off();
        return;
    }
    g.view.push_on = true;
    g.push_seen = PushSeen::Unknown;
    g.mask_seen = false;
    stream_state_set(IndicatorState::Busy);
    switch_show();
    rows_from_engine();
    stream_session_urls_show();
}

}  // namespace

void stream_session_engine_reported() {
    const std::optional<EnginePushSet> set = engine_push_set_get();
    if (!set) return;
    // A report may predate a push request of this program's that the engine has not answered
    // yet; the first report after it is what this program's own requests made.
    if (g.push_asked.count > 0 || g.push_unsent != 0) {
        g.engine_set_known.reset();
        return;
    }
    const bool changed_there = g.engine_set_known && *g.engine_set_known != *set;
    g.engine_set_known = *set;
    if (changed_there) push_set_take(*set);
}

void stream_session_engine_quiet() {
    // What a returning engine reports first is no change there (one started again lost its
    // push, which is sent again).
    g.engine_set_known.reset();
    g.push_seen = PushSeen::Unknown;
    g.mask_seen = false;
    if (g.view.push_on && stream_state_get() != IndicatorState::Busy)
        stream_state_set(IndicatorState::Busy);
}

bool stream_session_pushing() {
    return engine_push_status_get() == 1 && !engine_watch_quiet();
}

uint32_t stream_session_push_seconds() {
    if (!stream_session_pushing()) return 0;
    return engine_seconds_counted_on(engine_push_elapsed_get(), engine_push_elapsed_at_ms());
}

std::optional<uint8_t> stream_session_awaited(StreamSwitch which) {
    const Asked& asked = which == StreamSwitch::Push ? g.push_asked : g.ndi_asked;
    if (asked.count == 0) return std::nullopt;
    return asked.request[0].serial;
}

void stream_session_reset() {
    soft_timer_stop(push_timer);
    soft_timer_stop(ndi_on);
    soft_timer_stop(ndi_off);
    g = Session{};
}
