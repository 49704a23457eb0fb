/*
 * Holds one tip at a time and draws it into the tips panel's widgets. A request stores its text,
 * button and spinner settings, then opens its kind: a built tips screen that is not active is
 * loaded and draws the tip from its loaded handler, an active one redraws through an async call,
 * and without one the state is filled in directly. Drawing also starts the soft timer that ends
 * the tip or leads to the next kind. Requests from other threads wait in a locked queue until the
 * drain replays them in order.
 */
#include "panelui/gui/pages/page_tips.h"

#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <initializer_list>
#include <mutex>

#include "panelui/gui/pages/gui_pages.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_hooks.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/runtime/soft_timers.h"
#include "platform/device_open.h"

namespace {

constexpr uint32_t kGreen = kTipsTitleGreen;
constexpr uint32_t kTipsRed = kTipsTitleRed;
constexpr lv_coord_t kTitleX = kTipsTitleX;
constexpr lv_coord_t kTitleYTop = kTipsTitleYTop;
constexpr lv_coord_t kTitleYLock = kTipsTitleYLock;

// The request (kind, flags, text) is kept apart from `shown`, the drawn result. A reset can
// therefore wipe the drawing and the tip can still be drawn again from the request.
struct TipsState {
    uint8_t tips_type = 0;
    uint8_t en_btn = 0;
    uint8_t spiner = 0;
    std::string text;
    TipsShown shown;
};
TipsState g_tips;

struct Posted {
    bool show;  // false: set the text only
    int tips_type;
    std::string text;
    int spinner;
    int en_btn;
};
std::mutex g_queue_mutex;
std::deque<Posted> g_queue;

// False without a display or a built tips screen, so callers need no null checks of their own.
bool tips_screen_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && g_screen_set.tips_scr && lv_disp_get_scr_act(d) == g_screen_set.tips_scr;
}

// A named function because lv_async_call_cancel finds a queued call by its callback and user data.
void home_back_async(void*) {
    page_pvw_page_load();
}

void show_tips_async(void*) {
    page_tips_show_tips();
}

void label(lv_obj_t* obj, const std::string& text) {
    if (obj) lv_label_set_text(obj, text.c_str());
}

void tips_widgets_apply(const TipsShown& s, lv_coord_t title_x) {
    TipsWidgets& w = tips_widgets();
    label(w.title, s.title);
    label(w.text, s.text);
    label(w.button_label, s.button);
    if (w.title) {
        lv_obj_set_pos(w.title, title_x, s.title_y);
        // The colour constants carry an alpha byte that the mask removes: 0xFF2FDA64 becomes
        // 0x2FDA64.
        lv_obj_set_style_text_color(w.title, lv_color_hex(s.title_colour & 0xFFFFFF), 0);
    }
    widget_state::show(w.spinner, s.spinner);
    widget_state::show(w.button, s.button_shown);
}

void set_title(int id) {
    g_tips.shown.title = lang_text(id);
}

void set_text(const std::string& text) {
    g_tips.shown.text = text;
}

}  // namespace

void page_tips_show_items(int tips_type, const char* text, int spinner, int en_btn) {
    g_tips.en_btn = static_cast<uint8_t>(en_btn);
    g_tips.spiner = static_cast<uint8_t>(spinner);
    // Text and flags must be stored before the open, which may draw the tip before it returns.
    page_tips_set_text(text);
    page_tips_open(tips_type);
    std::printf("--%s--tips_type =%d,en_btn =%d,spiner =%d,str =%s\r\n", "page_tips_show_items",
                tips_type, en_btn, spinner, g_tips.text.c_str());
}

void page_tips_set_text(const char* text) {
    g_tips.text = text ? text : "";
    // The limit counts bytes: a 600-byte text keeps its first 511.
    if (g_tips.text.size() > kTipTextMax) g_tips.text.resize(kTipTextMax);
}

void page_tips_open(int tips_type) {
    g_tips.tips_type = static_cast<uint8_t>(tips_type);
    // Kind 0 only records that no tip is open; it draws nothing and leaves timers and the screen
    // alone.
    if (tips_type == 0) return;
    // Without this, the previous tip's close timer or its queued return home would end the new tip
    // early.
    page_tips_cancel_pending();
    lv_disp_t* d = lv_disp_get_default();
    if (d && g_screen_set.tips_scr && !tips_screen_active()) {
        // Its screen-loaded handler shows the tip.
        lv_scr_load_anim(g_screen_set.tips_scr, LV_SCR_LOAD_ANIM_NONE, 0, 0, false);
        return;
    }
    // Clears only the drawn state, so the flags and text just stored are still there for the
    // drawing below.
    page_tips_reset();
    if (tips_screen_active())
        lv_async_call(show_tips_async, nullptr);
    else
        page_tips_show_tips();  // no tips screen built: the state still follows
}

void page_tips_reset() {
    g_tips.shown = TipsShown{};
    g_tips.shown.title_colour = kGreen;
    g_tips.shown.title_y = kTitleYTop;
    tips_widgets_apply(g_tips.shown, kTitleX);
}

void page_tips_show_tips() {
    std::printf("--%s--tips_type =%d\r\n", "page_tips_show_tips", g_tips.tips_type);
    TipsShown& s = g_tips.shown;
    s.button_shown = g_tips.en_btn != 0;
    s.spinner = g_tips.spiner != 0;
    switch (g_tips.tips_type) {
        case 1:
            set_text(lang_text(144));
            soft_timer_start(page_tips_close, kTipNoDiskMs);
            break;
        case 2:
        case 3:
        case 4: {
            // Indexed by kind - 2: kind 2 shows text 151, kind 3 text 39, kind 4 text 38. Kind 3
            // alone ends in page_tips_saving_done, which opens kind 4.
            static const int kText[] = {151, 39, 38};
            set_title(24);
            set_text(lang_text(kText[g_tips.tips_type - 2]));
            if (g_tips.tips_type == 3)
                soft_timer_start(page_tips_saving_done, kTipSavingMs);
            else
                soft_timer_start(page_tips_close, kTipShortMs);
            break;
        }
        case 5:
            // Without the button the label stays empty from the reset. This kind starts no timer,
            // so it remains until another tip or a reset replaces it.
            if (g_tips.en_btn) s.button = lang_text(113);
            set_title(113);
            set_text(g_tips.text);
            break;
        case 6:
            s.title_y = kTitleYLock;
            s.title_colour = kTipsRed;
            set_title(166);
            set_text(lang_text(168));
            soft_timer_start(page_tips_close, kTipLockedMs);
            break;
        case 7:
            s.title_y = kTitleYLock;
            s.title_colour = kGreen;
            set_title(167);
            set_text("");
            soft_timer_start(page_tips_close, kTipUnlockedMs);
            break;
        default:
            break;
    }
    tips_widgets_apply(s, kTitleX);
    // The flags serve one drawing. A later page_tips_open without a new request shows neither
    // button nor spinner.
    g_tips.en_btn = 0;
    g_tips.spiner = 0;
}

void page_tips_close() {
    g_tips.tips_type = 0;
    // The screen change is deferred, so a tip opened before it runs can still cancel it. If
    // another screen is active, only the kind is cleared and that screen stays.
    if (tips_screen_active()) lv_async_call(home_back_async, nullptr);
}

void page_tips_saving_done() {
    // An update message that came meanwhile stays: the end of a recording must not hide it.
    if (g_tips.tips_type == 5) return;
    // Kind 4 draws text 38 by itself; passing it here keeps page_tips_last_text() in step with the
    // panel.
    page_tips_show_items(4, lang_text(38), 0, 0);
}

void page_tips_btn_event() {
    if (g_tips.tips_type != 5) return;
    // Still kind 5, now with text 150, the spinner on and the button off, requested before the
    // update is started.
    page_tips_show_items(5, lang_text(150), 1, 0);
    page_hooks().firmware_update_usb_start();
}

void page_tips_loaded() {
    // The reset comes first so that the last tip's button label, title colour and title height do
    // not carry over.
    page_tips_reset();
    page_tips_show_tips();
}

void page_tips_unloaded() {
    page_tips_reset();
}

void page_tips_post_show_items(int tips_type, const char* text, int spinner, int en_btn) {
    std::lock_guard<std::mutex> lock(g_queue_mutex);
    g_queue.push_back({true, tips_type, text ? text : "", spinner, en_btn});
}

void page_tips_post_set_text(const char* text) {
    std::lock_guard<std::mutex> lock(g_queue_mutex);
    g_queue.push_back({false, 0, text ? text : "", 0, 0});
}

void page_tips_queue_drain() {
    std::deque<Posted> taken;
    {
        std::lock_guard<std::mutex> lock(g_queue_mutex);
        // The lock covers only the swap. Posting threads do not wait for GUI work, and a post made
        // during the replay goes to the next drain instead of locking the mutex twice.
        taken.swap(g_queue);
    }
    for (const Posted& p : taken) {
        if (p.show)
            page_tips_show_items(p.tips_type, p.text.c_str(), p.spinner, p.en_btn);
        else
            page_tips_set_text(p.text.c_str());
    }
}

int page_tips_type_get() {
    return g_tips.tips_type;
}

const std::string& page_tips_last_text() {
    return g_tips.text;
}

TipsWidgets& tips_widgets() {
    static TipsWidgets w;
    return w;
}

const TipsShown& page_tips_shown() {
    return g_tips.shown;
}

void page_tips_cancel_pending() {
    // Matches the callback and the null user data, so a queued show_tips_async still runs.
    lv_async_call_cancel(home_back_async, nullptr);
    soft_timer_stop(page_tips_close);
}

void page_tips_title_record() {
    set_title(24);
    tips_widgets_apply(g_tips.shown, kTitleX);
}

bool file_exists(const char* path) {
    struct stat st;
    return path && host::device_stat(path, &st) == 0;
}

long long page_tips_file_size(const char* path) {
    struct stat st;
    if (!path || host::device_stat(path, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

void page_tips_state_reset() {
    page_tips_cancel_pending();
    // page_tips_cancel_pending leaves this timer running, so it is stopped separately.
    soft_timer_stop(page_tips_saving_done);
    {
        std::lock_guard<std::mutex> lock(g_queue_mutex);
        g_queue.clear();
    }
    g_tips = TipsState{};
}
