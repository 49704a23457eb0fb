/*
 * Puts recorders into the program's hook tables before main runs and lets tests read what they
 * caught. Cloud messages and upload packets go into bounded lists that drop their oldest entries.
 * stand_ins_reset empties the records but leaves the hooks in place, so it can run between tests.
 */
#include "panelui/tests/support/stand_ins.h"

#include "panelui/app/module_hooks.h"
#include "panelui/engine/output_format.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/panel/camera_select.h"
#include "panelui/panel/key_actions.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/keypad.h"
#include "panelui/runtime/pending_calls.h"

#include "panelui/remote/remote_hooks.h"

namespace {

std::vector<std::string> g_published;

void publish_record(const uint8_t* message, size_t length) {
    g_published.emplace_back(reinterpret_cast<const char*>(message), length);
    if (g_published.size() > kPublishedKept)
        g_published.erase(g_published.begin(),
                          g_published.end() - static_cast<long>(kPublishedKept));
}

std::vector<std::vector<uint8_t>> g_fed;
size_t g_fed_count = 0;
uint8_t g_upload_status = kUploadRefused;

// Serves both as the stream's reset hook and as part of stand_ins_reset; the status is left alone,
// so a forced one outlives a stream reset.
void upload_reset() {
    g_fed.clear();
    g_fed_count = 0;
}

void upload_feed(const uint8_t* bytes, size_t length) {
    g_fed.emplace_back(bytes, bytes + length);
    if (g_fed.size() > kFedKept)
        g_fed.erase(g_fed.begin(), g_fed.end() - static_cast<long>(kFedKept));
    // Counts on after the list is full: after 20 packets the list holds the last 16 and this says
    // 20.
    ++g_fed_count;
}

uint8_t upload_status() {
    return g_upload_status;
}

bool install() {
    // The general hooks go in first, so that the recorders set below are the ones that stay.
    room_hooks_install();
    RemoteHooks& remote = remote_hooks();
    remote.zel_publish = publish_record;
    remote.mcu_update_stream_reset = upload_reset;
    remote.mcu_update_stream_feed = upload_feed;
    remote.mcu_update_stream_status = upload_status;
    return true;
}

// The program fills the hook tables at start-up; every test program does so before main.
const bool g_hooks_installed = install();

}  // namespace

const std::vector<std::string>& zel_published() {
    return g_published;
}

const std::vector<std::vector<uint8_t>>& mcu_update_stream_fed() {
    return g_fed;
}

size_t mcu_update_stream_fed_count() {
    return g_fed_count;
}

void mcu_update_stream_status_force(uint8_t status) {
    g_upload_status = status;
}

void stand_ins_reset() {
    (void)g_hooks_installed;
    pending_calls_clear();
    keypad_state_reset();
    key_leds_state_reset();
    key_actions_state_reset();
    g_published.clear();
    upload_reset();
    g_upload_status = kUploadRefused;
    page_calls_reset();
    output_format_session_reset();
}
