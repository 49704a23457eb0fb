/*
 * Routes the settings page's requests through one shared table of function pointers. Each wrapper
 * looks up its entry at call time, so the table can be filled or changed after the page is built.
 * An empty action entry leaves a note in the pending-call trace, while an empty query entry
 * returns a neutral value and leaves no note.
 */
#include "panelui/gui/pages/page_setting_hooks.h"

#include "panelui/runtime/pending_calls.h"

// The table is built on first use with its entries null, so start-up code elsewhere does not
// depend on static initialisation order. Callers get a reference to the one table, and what they
// write there decides what later wrapper calls do.
SettingPageHooks& setting_page_hooks() {
    static SettingPageHooks hooks{};
    return hooks;
}

namespace {
SettingPageHooks& h() {
    return setting_page_hooks();
}
}  // namespace

void setting_key_test_mode_set(int on) {
    if (h().key_test_mode_set)
        h().key_test_mode_set(on);
    else
        pending_note("key_test_mode_set %d", on);
}

int setting_key_test_mode_get() {
    return h().key_test_mode_get ? h().key_test_mode_get() : 0;
}

bool setting_zel_online() {
    return h().zel_online ? h().zel_online() : false;
}

// With no entry set the answer is 0, the table's value for not bound.
int32_t setting_zel_bind_user_id() {
    return h().zel_bind_user_id ? h().zel_bind_user_id() : 0;
}

std::string setting_zel_bind_code() {
    return h().zel_bind_code ? h().zel_bind_code() : std::string();
}

void setting_zel_bind_request() {
    if (h().zel_bind_request)
        h().zel_bind_request();
    else
        pending_note("zel_bind_request");
}

void setting_zel_reset_request() {
    if (h().zel_reset_request)
        h().zel_reset_request();
    else
        pending_note("zel_reset_request");
}

void update_page_enter() {
    if (h().update_page_enter)
        h().update_page_enter();
    else
        pending_note("update_page_enter");
}

void update_status_timer_stop() {
    if (h().update_status_timer_stop)
        h().update_status_timer_stop();
    else
        pending_note("update_status_timer_stop");
}

void page_update_download_clicked() {
    if (h().page_update_download_clicked)
        h().page_update_download_clicked();
    else
        pending_note("page_update_download_clicked");
}

void page_update_loaded() {
    if (h().page_update_loaded)
        h().page_update_loaded();
    else
        pending_note("page_update_loaded");
}

void page_update_unloaded() {
    if (h().page_update_unloaded)
        h().page_update_unloaded();
    else
        pending_note("page_update_unloaded");
}

void setting_firmware_update_usb_probe() {
    if (h().firmware_update_usb_probe)
        h().firmware_update_usb_probe();
    else
        pending_note("firmware_update_usb_probe");
}

void setting_factory_reset() {
    if (h().factory_reset)
        h().factory_reset();
    else
        pending_note("factory_reset");
}
