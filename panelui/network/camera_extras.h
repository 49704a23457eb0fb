// Camera operations that nothing in the program calls yet, kept for the PTZ pages and cloud
// commands that may come: camera information and power, brightness, network settings and the
// camera's address change, preset reset, relative moves, the stop and repeat timers. Each runs on
// the active channel under camera_lock() and answers 0 or 255 like the operations of
// camera_control.h; the timers fall due on the main thread (soft timers) and queue their commands
// on the camera thread (camera_jobs.h).
#pragma once

#include <cstddef>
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

// Relative pan/tilt by `amount` steps in one direction at the stored PTZ speed.
uint8_t camera_move_relative_up(int amount);
uint8_t camera_move_relative_down(int amount);
uint8_t camera_move_relative_left(int amount);
uint8_t camera_move_relative_right(int amount);

// The VISCA address (1-7) of a channel (0-8), printed "SetCameraAddr = %d". Another address or
// channel is refused and changes nothing (answer false).
bool camera_visca_address_set(int channel, int address);
int camera_visca_address_get(int channel);  // channel modulo 9

// Moves the camera of `channel` (0-7) to a new IPv4 address: the camera must answer the
// focus-mode inquiry first; then the network address command is sent, once more when it is not
// answered. Only a camera that took the command has its channel pointed at the new address (a
// camera that refused it still listens on the old one). 0 done, 255 not.
uint8_t camera_ip_change(int channel, const uint8_t new_ip[4]);

// The stop timer: a stop command stored with its target (a channel 0-7, or 8 for every enabled
// camera) and sent again by CameraExecStopFunc when the soft timer falls due, so that a camera
// that missed the first stop still stops. The active channel is restored afterwards.
enum class CameraStop { PanTilt, Zoom, Focus };
void camera_stop_repeat_arm(CameraStop stop, int channel, uint32_t delay_ms);
void CameraExecStopFunc();
// The second repeat timer: any command of the family (visca_family.h, by name, at most four
// parameters) stored for a channel (0-7) and sent once more without waiting by its own callback.
// false (nothing armed) for an unknown name, wrong parameters or channel.
bool camera_repeat_arm(const char* name, const uint32_t* params, size_t count, int channel,
                       uint32_t delay_ms);
void CameraExecRepeatFunc();

// The protocol check run on every 20th call (when it is due); true when this call ran a pass.
bool camera_check_every_20_calls();

// The camera lock as three plain operations (the lock exists from the first use; init only
// makes sure of it).
void camera_mutex_init();
void camera_mutex_lock();
void camera_mutex_unlock();
