/*
 * Reads and changes input, fan and language settings, and asks the boards for temperature and ADC
 * values. Port types live in the settings store, fan and language in the user preference record.
 * The port type and fan setters change the record first and then send the matching request, and
 * their getters answer from the record without asking a board. The temperature is kept from the
 * last answered request.
 */
#include "panelui/engine/board_status.h"

#include <cstdio>

#include "panelui/devices/board_link.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/lang.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/video/video_format.h"

namespace {

constexpr uint32_t kAdcInvalid = 0xFFFFFF;

uint8_t g_temperature = 0;
// Separates a true reading of 0 from the initial 0.
bool g_temperature_known = false;

// soft_timer_stop and soft_timer_start are both given this function, so a new fan speed can
// withdraw the save still pending from the one before.
void user_pref_save_later() {
    user_pref_save();
}

}  // namespace

int input_format_id_get(int input) {
    // Out of range answers 127 here, whereas the port type functions wrap the index round.
    if (input < 0 || input >= kVideoInputs) return 127;
    return settings_get()->inputs[input].format_id;
}

void input_port_type_set(int input, int type) {
    // Wraps negative numbers too: with six inputs, -1 becomes 5 and 7 becomes 1. The requests
    // below test the unwrapped input, so a wrapped one is only stored.
    const int i = ((input % kVideoInputs) + kVideoInputs) % kVideoInputs;
    settings_get()->input_port_types[i] = static_cast<uint8_t>(type);
    if (input >= 0 && input < 2)
        link_request_a53(119, 74, static_cast<uint8_t>(input), static_cast<uint8_t>(type % 2), 0);
    else if ((input == 4 || input == 5) && type == 1)
        usb_camera_start(input);
}

int input_port_type_get(int input) {
    const int i = ((input % kVideoInputs) + kVideoInputs) % kVideoInputs;
    return settings_get()->input_port_types[i];
}

// input_port_type_set does not ask this, so a caller that must respect the limits asks first. The
// texts are literals and are not to be freed.
const char* input_port_type_problem(int input, int type) {
    constexpr int kUsbCamera = 1;
    if ((input == 2 || input == 3) && type != 0)
        return input == 2 ? "IN 3 has only one port (SDI 1)" : "IN 4 has only one port (SDI 2)";
    if ((input == 4 || input == 5) && type == kUsbCamera &&
        input_port_type_get(input == 4 ? 5 : 4) == kUsbCamera)
        return input == 4 ? "the USB camera is in use by IN 6" : "the USB camera is in use by IN 5";
    return nullptr;
}

bool input_is_in6(int input) {
    return input == 5;
}

void usb_camera_inputs_restore() {
    for (int input = 4; input <= 5; ++input)
        if (input_port_type_get(input) == 1) usb_camera_start(input);
}

void usb_camera_inputs_apply() {
    // The stops first: the one camera then ends on the input that takes it.
    for (int input = 4; input <= 5; ++input)
        if (input_port_type_get(input) != 1) usb_camera_stop(input);
    usb_camera_inputs_restore();
}

FormatChange stream_bitrate_set(int index) {
    return output_bitrate_set(index);
}

int device_temperature_read() {
    uint32_t answer = 0;
    if (!link_request_answered_a53(104, 33, 0, 0, 0, answer)) {
        std::printf("sys temperature: no answer\r\n");
        return g_temperature;
    }
    // The reading is in bits 16 to 23 of the answer: 0x002D0000 gives 0x2D, which is 45.
    g_temperature = static_cast<uint8_t>(answer >> 16);
    g_temperature_known = true;
    std::printf("sys temperature =%d\r\n", g_temperature);
    return g_temperature;
}

bool device_temperature_known() {
    return g_temperature_known;
}

int device_temperature_get() {
    return g_temperature;
}

// The stored speed is sent along unchanged, and the record is saved at once. A save still pending
// from fan_speed_set may follow and just writes the record as it then stands.
void fan_auto_set(int on) {
    settings_get()->fan_touched = 0;
    UserPref* p = user_pref_record();
    p->fan_auto = on != 0 ? 1 : 0;
    link_request_a53(104, 42, p->fan_auto, p->fan_speed, 0);
    user_pref_save();
}

int fan_auto_get() {
    return user_pref_record()->fan_auto;
}

void fan_speed_set(int speed) {
    settings_get()->fan_touched = 0;
    UserPref* p = user_pref_record();
    // The same speed still goes through while automatic mode is on, because the call must then
    // switch to manual.
    if (speed == p->fan_speed && p->fan_auto == 0) return;
    // Each change restarts the delay, so several changes less than 1000 ms apart lead to one save
    // after the last. The speed is stored in a byte and must lie in 0-255.
    soft_timer_stop(user_pref_save_later);
    p->fan_auto = 0;
    p->fan_speed = static_cast<uint8_t>(speed);
    link_request_a53(104, 42, 0, p->fan_speed, 0);
    soft_timer_start(user_pref_save_later, kFanSaveDelayMs);
}

int fan_speed_get() {
    return user_pref_record()->fan_speed;
}

bool ui_language_set(int lang) {
    // The active language and the stored one are remembered separately, since both are put back
    // when the save fails. Only the lowest bit of `lang` counts: 2 selects 0 and 3 selects 1.
    const int before = lang_get();
    const uint8_t stored = user_pref_record()->language;
    lang_set(lang & 1);
    if (user_pref_language_set(lang & 1)) return true;
    // Not on the card: the language stays the one the card holds, and the caller says so.
    lang_set(before);
    // Without this, a later save for another reason, such as a fan change, would write the
    // language reported here as not saved.
    user_pref_record()->language = stored;
    std::printf("language %d not saved\r\n", lang & 1);
    return false;
}

int ui_language_get() {
    return lang_get();
}

int adc_calibration_step(int step) {
    uint32_t v = 0;
    if (!uart_adc_query(0, 0, static_cast<uint8_t>(step), v)) {
        // No keypad board answered: no step was taken.
        std::printf("---step %d  adc[%d]: no answer\r\n", step == 0 ? 0 : 1, 0);
        return 0;
    }
    // Step 0 succeeds with whatever value was read; only the later steps compare it with
    // kAdcInvalid.
    if (step == 0) {
        std::printf("---step 0  adc[%d] value = 0x%x\r\n", 0, v);
        return 1;
    }
    std::printf("---step 1  adc[%d] value = 0x%x\r\n", 0, v);
    return v != kAdcInvalid ? 1 : 0;
}
