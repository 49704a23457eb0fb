/*
 * Carries register writes and reads over serial link 1 and notes the other calls, apart from the
 * empty reset, in the pending-call trace.
 */
#include "panelui/panel/panel_pending.h"

#include "panelui/devices/board_link.h"
#include "panelui/runtime/pending_calls.h"

void audio_board_send_inputs() {
    pending_note("audio_board_send_inputs");
}

void audio_fpga_reg_set(int reg, int value) {
    // Register 0x0123 travels as 0x01, 0x23; the value keeps only its low byte.
    uart_link_send(1, 0x69, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg),
                   static_cast<uint8_t>(value));
}

int audio_fpga_reg_get(int reg) {
    const uint32_t v =
        uart_link_request(1, 0x69, 4, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0);
    // The register value is the top byte: 0x5A000000 gives 90.
    return static_cast<int>(v >> 24);
}

int AudioEffect_ReadSetting(int item, int channel, uint8_t* /*buffer*/) {
    pending_note("AudioEffect_ReadSetting %d %d", item, channel);
    return 0;
}

void audio_board_setting_reset_save() {
    pending_note("audio_board_setting_reset_save");
}

void camera_control_reset() {
    pending_note("camera_control_reset");
}

void camera_control_save() {
    pending_note("camera_control_save");
}

void panel_pending_reset() {}
