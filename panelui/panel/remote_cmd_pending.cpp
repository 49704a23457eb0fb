/*
 * Stands behind the remote commands with in-memory records: calls leave lines in a trace, while
 * LED colours, fed blocks, published messages and a few plain values can be read back. Register
 * access does go out over serial link 1, and the two JSON handlers answer the current remote
 * request. The records are unguarded globals that pending_calls_clear returns to their start.
 */
#include "panelui/panel/remote_cmd_pending.h"

#include <cstdio>

#include "panelui/devices/board_link.h"
#include "panelui/mixer/firmware_versions.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/remote/zel_json.h"

namespace {

constexpr int kKeyLedSlots = 128;
constexpr int kLedUnset = 10;

std::vector<std::string> g_calls;
std::vector<std::vector<uint8_t>> g_fed;
std::vector<std::string> g_published;
uint8_t g_update_status = 0;
int g_key_test = 0;
int g_led_colour[kKeyLedSlots];
bool g_leds_ready = false;
uint32_t g_record_seconds = 0;

// Takes at most three integers, so a format may use up to three %d; unused arguments are ignored,
// which lets a bare name pass. A line is cut at 95 characters.
void note(const char* format, int a = 0, int b = 0, int c = 0) {
    char line[96];
    std::snprintf(line, sizeof line, format, a, b, c);
    g_calls.emplace_back(line);
}

// Fills the colour table on first use. Every function that touches the table calls this first,
// otherwise untouched keys would read 0 instead of 10.
void leds_ready() {
    if (g_leds_ready) return;
    for (int& c : g_led_colour)
        c = kLedUnset;
    g_leds_ready = true;
}

// A bare success reply with the request's code and sub-code.
void json_success_reply() {
    // The reply is built first because the answer needs its length, and acknowledged last, once
    // the answer is set.
    const LinkFrame& req = remote_request();
    const int length = zel_json_reply_build(nullptr);
    zel_json_answer_set(req.cmd, req.d0, req.d1, length);
    zel_json_ack();
}

}  // namespace

void audio_board_send_inputs() {
    note("audio_board_send_inputs");
}

void audio_fpga_reg_set(int reg, int value) {
    uart_link_send(1, 0x69, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg),
                   static_cast<uint8_t>(value));
}

int audio_fpga_reg_get(int reg) {
    const uint32_t v =
        uart_link_request(1, 0x69, 4, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0);
    // The value is the top byte of the answer: 0x2A000000 gives 42.
    return static_cast<int>(v >> 24);
}

int AudioEffect_ReadSetting(int item, int channel, uint8_t* /*buffer*/) {
    note("AudioEffect_ReadSetting %d %d", item, channel);
    return 0;
}

void key_led_set_send(int mode, int key, int colour) {
    leds_ready();
    note("key_led %d %d %d", mode, key, colour);
    // A key outside 0 to 127 is still noted in the trace but stores no colour.
    if (key >= 0 && key < kKeyLedSlots) g_led_colour[key] = colour;
}

int key_led_colour_get(int key) {
    leds_ready();
    return key >= 0 && key < kKeyLedSlots ? g_led_colour[key] : kLedUnset;
}

void key_test_mode_set(int on) {
    g_key_test = on;
}

int key_test_mode_get() {
    return g_key_test;
}

void camera_control_reset() {
    note("camera_control_reset");
}

void camera_control_save() {
    note("camera_control_save");
}

void audio_board_setting_reset_save() {
    note("audio_board_setting_reset_save");
}

void mcu_firmware_update() {
    note("mcu_firmware_update");
}

void mcu_update_stream_reset() {
    // Drops only the fed blocks; a forced status stays.
    g_fed.clear();
}

void mcu_update_stream_feed(const uint8_t* bytes, size_t length) {
    // Copies the bytes, so the caller may reuse its buffer afterwards.
    g_fed.emplace_back(bytes, bytes + length);
}

uint8_t mcu_update_stream_status() {
    return g_update_status;
}

const std::vector<std::vector<uint8_t>>& mcu_update_stream_fed() {
    return g_fed;
}

void mcu_update_stream_status_force(uint8_t status) {
    g_update_status = status;
}

void zel_publish(const uint8_t* message, size_t length) {
    // The explicit length keeps zero bytes inside a message.
    g_published.emplace_back(reinterpret_cast<const char*>(message), length);
}

const std::vector<std::string>& zel_published() {
    return g_published;
}

void zel_bind_request() {
    note("zel_bind_request");
}

void zel_reset_request() {
    note("zel_reset_request");
}

void zel_create_addr_request() {
    note("zel_create_addr_request");
}

void process_zel_json_write(const char* /*text*/, size_t /*length*/) {
    json_success_reply();
}

void zel_json_get_device_info(const char* /*text*/, size_t /*length*/) {
    firmware_versions_refresh();
    json_success_reply();
}

void net_apply_settings(uint8_t dhcp, const uint8_t* /*address*/, const uint8_t* /*gateway*/,
                        const uint8_t* /*netmask*/, const uint8_t* /*name_server*/) {
    // Only the DHCP flag reaches the trace; the addresses are ignored.
    note("net_apply_settings %d", dhcp);
}

void lang_dump_glyphs() {
    note("lang_dump_glyphs");
}

void page_output_record_cmd(int on) {
    note("page_output_record_cmd %d", on);
}

uint32_t page_output_record_seconds() {
    return g_record_seconds;
}

void page_output_record_seconds_set(uint32_t seconds) {
    g_record_seconds = seconds;
}

const std::vector<std::string>& pending_calls() {
    return g_calls;
}

void pending_calls_clear() {
    g_calls.clear();
    g_fed.clear();
    g_published.clear();
    g_update_status = 0;
    g_key_test = 0;
    // Clearing the flag is enough: the next LED call refills all 128 slots.
    g_leds_ready = false;
    g_record_seconds = 0;
}
