/*
 * Runs the update screens for two roads, the online download and the USB disk, through functions
 * it writes into the page and update hook tables. Opening the panel tells the monitor it is shown
 * and starts or resumes an LVGL timer, whose passes redraw the panel only when the status has
 * changed. Closing it pauses the timer and tells the monitor so. Each road reports its end through
 * its own hook, which turns a text number and a reason into a tip or the done view. The timer and
 * the last shown status are plain globals without a lock.
 */
#include "panelui/app/update_page.h"

#include <cstdio>
#include <string>

#include "lvgl.h"
#include "panelui/cloud/firmware_update.h"
#include "panelui/cloud/update_monitor.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_hooks.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_setting_hooks.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/pages/page_update.h"
#include "panelui/mixer/mixer_link.h"

namespace {

constexpr uint32_t kStatusPeriodMs = 1000;
constexpr int kNoStatusShown = -1000;  // no status is this: the next pass always shows

constexpr int kTipUpdate = 5;
constexpr int kTipNoDisk = 1;

// Made at the first opening and then kept, only paused and resumed. Null means that enter() has to
// create it.
lv_timer_t* g_status_timer = nullptr;
int g_status_shown = kNoStatusShown;

void status_timer_tick(lv_timer_t*) {
    update_status_timer_cb();
}

void enter() {
    page_update_version_show(kBuiltInMajor, kBuiltInMinor);
    update_monitor_panel_shown_set(true);
    // Without this, a panel closed at some status and opened again at the same one would count as
    // unchanged, and the pass would return before drawing.
    g_status_shown = kNoStatusShown;
    if (!g_status_timer)
        g_status_timer = lv_timer_create(status_timer_tick, kStatusPeriodMs, nullptr);
    else
        lv_timer_resume(g_status_timer);
    // Makes the timer due at the next LVGL timer run; otherwise a new timer would wait its full
    // 1000 ms before the panel showed a status.
    lv_timer_ready(g_status_timer);
}

void leave() {
    update_monitor_panel_shown_set(false);
    update_status_timer_pause();
}

// The download screen is loaded before the start is tried, so it opens even when the start is
// refused because an update already runs; the refusal itself goes to the console only.
void download_clicked() {
    page_update_screen_load();
    if (!firmware_download_start(update_info_get(), main_board_version_get()))
        std::printf("--%s--an update already runs\r\n", __func__);
}

// The probe's result is both the case and the number of its text, which is why the last branch can
// pass it straight to lang_text. Only a found update file gets 1 as the last argument, the tip's
// button that starts the update; the other tips have nothing to start.
void usb_probe() {
    std::string name;
    const int found = firmware_update_usb_probe(&name);
    if (found == kTextNoUsbDisk) {
        page_tips_show_items(kTipNoDisk, "", 0, 0);
    } else if (found == kTextNoDigest) {
        page_tips_show_items(kTipUpdate, update_probe_message(found, name).c_str(), 0, 0);
    } else if (found == kTextUpdateFile) {
        const std::string text = std::string(lang_text(kTextUpdateFile)) + " " + name;
        page_tips_show_items(kTipUpdate, text.c_str(), 0, 1);
    } else {
        page_tips_show_items(kTipUpdate, lang_text(found), 0, 0);
    }
}

void usb_start() {
    if (!firmware_update_usb_start(main_board_version_get()))
        std::printf("--%s--an update already runs\r\n", __func__);
}

// A road's tip with the reason of its failure on the line below. The tip's font has no comma: the
// reason's commas are shown as semicolons.
std::string result_text(int text, const std::string& reason) {
    std::string shown = lang_text(text);
    if (reason.empty()) return shown;
    shown += "\n";
    // Only the reason is changed, not the translated text above it: "read error, disk removed" is
    // shown as "read error; disk removed".
    for (char c : reason)
        shown += c == ',' ? ';' : c;
    return shown;
}

void download_result_show(int text, const std::string& reason) {
    // A finished download has a view of its own and its reason is not shown; every other end
    // becomes a tip without a button.
    if (text == kTextUpdateDone)
        page_update_done_show();
    else
        page_tips_show_items(kTipUpdate, result_text(text, reason).c_str(), 0, 0);
}

// The USB road's end. The tips that ask the user to act again (no disk, no folder, no file) keep
// the button; a failed or finished update shows its text alone (no spinner: nothing runs any more).
void usb_result_show(int text, const std::string& reason) {
    const bool retry =
        text == kTextNoUsbDisk || text == kTextMkdirFailed || text == kTextNoUpdateFile;
    page_tips_show_items(kTipUpdate, result_text(text, reason).c_str(), 0, retry ? 1 : 0);
}

}  // namespace

void update_status_timer_cb() {
    // Returns before the last shown status is touched, so a change that comes while the panel is
    // hidden still counts as new at the first pass that finds it shown.
    if (!page_setting_update_panel_is_shown()) return;
    const int status = update_status_get();
    if (status == g_status_shown) return;
    g_status_shown = status;
    std::printf("cur_update_status =%d\r\n", status);
    // The version name is compared only at kUpdateReady. At other statuses ParseError merely fills
    // the argument and does not mean that a name failed to parse.
    const VersionCompare compare = status == kUpdateReady
                                       ? update_version_compare(update_version_name_get())
                                       : VersionCompare::ParseError;
    const UpdateStatusView v = update_status_view(status, compare);
    UpdatePanelView view;
    view.download_button = v.download_button;
    view.spinner = v.spinner;
    view.status_label = v.status_label;
    view.status_text = lang_text(v.text);
    page_update_panel_show(view);
}

void update_status_timer_pause() {
    if (g_status_timer) lv_timer_pause(g_status_timer);
}

void update_page_state_reset() {
    if (g_status_timer) lv_timer_del(g_status_timer);
    // Must follow the delete: enter() would otherwise find a pointer to a freed timer and resume
    // it instead of making a new one.
    g_status_timer = nullptr;
    g_status_shown = kNoStatusShown;
    update_monitor_panel_shown_set(false);
}

void update_page_hooks_install() {
    SettingPageHooks& s = setting_page_hooks();
    s.update_page_enter = enter;
    s.update_status_timer_stop = leave;
    s.page_update_download_clicked = download_clicked;
    s.page_update_loaded = page_update_download_view_reset;
    s.page_update_unloaded = page_update_download_view_reset;
    s.firmware_update_usb_probe = usb_probe;
    page_hooks().firmware_update_usb_start = usb_start;

    // The roads need separate end functions: only the download has a done view, and only the USB
    // road may offer its button again.
    UpdateUiHooks& ui = update_ui_hooks();
    ui.progress_show = page_update_progress_show;
    ui.download_result_show = download_result_show;
    ui.tip_show = usb_result_show;
}
