// Camera operations that nothing in the program calls yet, kept for the PTZ pages and cloud
// commands that may come: camera information and power, brightness, network settings, preset
// reset and relative moves. Each runs on the active channel under camera_lock() and answers 0 or
// 255 like the operations of camera_control.h.
#pragma once

#include <cstdint>

#include "panelui/network/visca.h"

// The version inquiry (tried twice); prints the camera's vendor, model, ROM and sockets.
uint8_t camera_info_read(ViscaVersion* version);
// The power state: 2 on, 3 standby, 0 unknown.
int camera_power_get();
uint8_t camera_power_set(int on);

// Brightness 0-14 of the active channel, stored in the record.
uint8_t camera_brightness_set(int value);  // clamped to 0-14
uint8_t CameraBrightnessUp();
uint8_t CameraBrightnessDown();
uint8_t camera_brightness_reset();  // 7
int CameraBrightnessGet();          // the camera's answer, or the stored value when it is silent

// The camera's network-settings command (8x 0A 01 06 01).
uint8_t camera_network_settings_send();
// Preset reset on one channel (0-7; nothing for a disabled one) or every enabled one (8).
int camera_preset_reset(int channel, int preset);
// Relative pan/tilt by `pan` and `tilt` steps at the given speeds.
uint8_t camera_move_relative(int pan_speed, int tilt_speed, int16_t pan, int16_t tilt);
