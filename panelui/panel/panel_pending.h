// The little of the audio-effect board and camera control that the rest of the program uses
// before their code is in place: the audio-effect board's registers and settings, and the
// camera-control store. Calls without an effect of their own are noted in the pending-call trace.
#pragma once

#include <cstdint>

// Audio-effect board: its input settings, its logic registers (0x69/3 and 0x69/4 on serial link
// 1: register high byte, low byte, value) and the bytes of one setting read back (0 when nothing
// valid arrived).
void audio_board_send_inputs();
void audio_fpga_reg_set(int reg, int value);
int audio_fpga_reg_get(int reg);
int AudioEffect_ReadSetting(int item, int channel, uint8_t* buffer);
void audio_board_setting_reset_save();
void camera_control_reset();
void camera_control_save();
// Tests: back to the start.
void panel_pending_reset();
