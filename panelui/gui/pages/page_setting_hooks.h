// What the SETTINGS page asks of the rooms above the GUI: the key-test mode of the front panel,
// the cloud client's state and bind requests, the update panel and download screen, and the
// factory reset.
//
// The control program's start-up fills the table (module_hooks_install); an entry left empty is
// noted in the pending-call trace and answers "off", 0, so the page runs and tests without the
// rooms above. Main thread.
#pragma once

#include <cstdint>
#include <string>

struct SettingPageHooks {
    void (*key_test_mode_set)(int on);
    int (*key_test_mode_get)();
    bool (*zel_online)();
    int32_t (*zel_bind_user_id)();  // 0: not bound
    std::string (*zel_bind_code)();
    void (*zel_bind_request)();
    void (*zel_reset_request)();
    void (*update_page_enter)();
    void (*update_status_timer_stop)();
    void (*page_update_download_clicked)();
    void (*page_update_loaded)();
    void (*page_update_unloaded)();
    void (*firmware_update_usb_probe)();
    void (*factory_reset)();
};

SettingPageHooks& setting_page_hooks();

// The calls the page makes through the table.
void setting_key_test_mode_set(int on);
int setting_key_test_mode_get();
bool setting_zel_online();
int32_t setting_zel_bind_user_id();
std::string setting_zel_bind_code();
void setting_zel_bind_request();
void setting_zel_reset_request();
void update_page_enter();
void update_status_timer_stop();
void page_update_download_clicked();
void page_update_loaded();
void page_update_unloaded();
void setting_firmware_update_usb_probe();
void setting_factory_reset();
