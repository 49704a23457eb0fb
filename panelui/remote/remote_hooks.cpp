/*
 * Holds the single shared hook table, filled with captureless lambdas so that callers need no null
 * check.
 */
#include "panelui/remote/remote_hooks.h"

RemoteHooks remote_hooks_idle() {
    // Entries match the struct's fields by position only: swapping two of the same signature, such
    // as zel_bind_request and zel_reset_request, would still compile.
    return RemoteHooks{
        [] {},                          // tbar_mode_exit
        [](int) {},                     // key_test_mode_set
        [] { return 0; },               // key_test_mode_get
        [] { return false; },           // zel_mqtt_online_get
        [](const uint8_t*, size_t) {},  // zel_publish
        [] {},                          // zel_bind_request
        [] {},                          // zel_reset_request
        [] {},                          // zel_create_addr_request
        [] { return false; },           // mcu_firmware_update
        [] {},                          // mcu_update_stream_reset
        [](const uint8_t*, size_t) {},  // mcu_update_stream_feed
        []() -> uint8_t { return 0; },  // mcu_update_stream_status
        [] {},                          // lang_dump_glyphs
    };
}

RemoteHooks& remote_hooks() {
    // Built on the first call, so it is ready even during static initialisation; later writes
    // through the reference reach every caller.
    static RemoteHooks hooks = remote_hooks_idle();
    return hooks;
}
