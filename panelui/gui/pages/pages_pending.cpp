#include "panelui/gui/pages/pages_pending.h"

#include <cstdio>
#include "panelui/gui/screens/screen_set.h"

#include "panelui/engine/board_status.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/runtime/pending_calls.h"

namespace {

constexpr size_t kSeenKept = 256;
std::vector<PageEventSeen> g_custom_format_seen;
bool g_custom_format_initialised = false;

void note_seen(const char* callback, lv_event_code_t code) {
    if (g_custom_format_seen.size() >= kSeenKept)
        g_custom_format_seen.erase(g_custom_format_seen.begin());
    g_custom_format_seen.push_back({callback, code});
}

// Notes a click; every other code is ignored as the page does.
void note_click(const char* callback, lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) note_seen(callback, LV_EVENT_CLICKED);
}
}  // namespace

void page_custom_format_screen_event(lv_event_t* e) {
    lv_event_code_t code = lv_event_get_code(e);
    if (code != LV_EVENT_SCREEN_LOADED && code != LV_EVENT_SCREEN_UNLOADED) return;
    note_seen("page_custom_format_screen_event", code);
    if (code == LV_EVENT_SCREEN_LOADED && !g_custom_format_initialised) {
        g_custom_format_initialised = true;
        page_custom_format_event_init();
    }
}

void page_custom_format_back_event(lv_event_t* e) {
    note_click("page_custom_format_back_event", e);
}

void page_custom_format_arrow_right_event(lv_event_t* e) {
    note_click("page_custom_format_arrow_right_event", e);
}

void page_custom_format_arrow_left_event(lv_event_t* e) {
    note_click("page_custom_format_arrow_left_event", e);
}

void page_custom_format_event_init() {
    pending_note("page_custom_format_event_init");
    lv_obj_t* ta = g_screen_set.custom_format_value_ta;
    if (!ta) return;
    lv_obj_clear_flag(ta, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_clear_flag(ta, LV_OBJ_FLAG_CLICK_FOCUSABLE);
}

const std::vector<PageEventSeen>& page_custom_format_events_seen() {
    return g_custom_format_seen;
}

void page_custom_format_reset() {
    g_custom_format_seen.clear();
    g_custom_format_initialised = false;
}

void pages_pending_reset() {
    page_custom_format_reset();
    page_calls_clear();
    page_pending_answers() = PagePendingAnswers{};
    std::lock_guard<std::mutex> lock(gui_mutex());
    lv_keyEvent = PendingEncoderEvent{};
}

namespace {

std::vector<std::string> g_page_calls;
PagePendingAnswers g_answers;

void page_call(const char* name, int a = -1, int b = -1) {
    if (g_page_calls.size() >= kPageCallsKept) g_page_calls.erase(g_page_calls.begin());
    char line[96];
    if (a < 0)
        std::snprintf(line, sizeof line, "%s", name);
    else if (b < 0)
        std::snprintf(line, sizeof line, "%s %d", name, a);
    else
        std::snprintf(line, sizeof line, "%s %d %d", name, a, b);
    g_page_calls.emplace_back(line);
}

}  // namespace

const std::vector<std::string>& page_calls() {
    return g_page_calls;
}
void page_calls_clear() {
    g_page_calls.clear();
}
void page_calls_note(const char* name, int a, int b) {
    page_call(name, a, b);
}
PagePendingAnswers& page_pending_answers() {
    return g_answers;
}


void page_custom_format_open(int origin) {
    page_call("page_custom_format_open", origin);
}
void page_step(const char* name, int index) {
    page_call(name, index);
}


bool page_input_position_is_shown() {
    return g_answers.input_position_shown;
}
bool page_img_lib_fore_is_active() {
    return g_answers.img_lib_fore_active;
}
void page_logo_nudge_x(int direction, int amount) {
    page_call("page_logo_nudge_x", direction, amount);
}
void page_logo_nudge_y(int direction, int amount) {
    page_call("page_logo_nudge_y", direction, amount);
}
void page_custom_format_shortkey(int digit) {
    page_call("page_custom_format_shortkey", digit);
}
void page_custom_format_go_back() {
    page_call("page_custom_format_go_back");
}
