// What the remote command set and its channels ask of the rooms above them: the front panel, the
// cloud client and firmware update, and the pages.
//
// The control program's start-up fills the table (module_hooks_install); until then every entry
// does nothing and answers 0, so the remote code runs and tests without the rooms above. Main
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct RemoteHooks {
    // Front panel.
    void (*tbar_mode_exit)();
    void (*key_test_mode_set)(int on);
    int (*key_test_mode_get)();
    // Cloud client and firmware update.
    bool (*zel_mqtt_online_get)();
    void (*zel_publish)(const uint8_t* message, size_t length);
    void (*zel_bind_request)();
    void (*zel_reset_request)();
    void (*zel_create_addr_request)();
    bool (*mcu_firmware_update)();  // false: no update started
    void (*mcu_update_stream_reset)();
    void (*mcu_update_stream_feed)(const uint8_t* bytes, size_t length);
    uint8_t (*mcu_update_stream_status)();
    // Pages.
    void (*lang_dump_glyphs)();
};

RemoteHooks& remote_hooks();
// The do-nothing table the program starts with.
RemoteHooks remote_hooks_idle();
