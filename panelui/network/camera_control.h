// Camera control: up to eight PTZ cameras on channels 0-7 (8 = every enabled camera where an
// operation allows it), their settings file Camera_Control.sav, the camera operations with their
// wait modes and retries, presets that follow the stored views, the protocol check that finds out
// which cameras answer and in which framing (the PTZ tally of inputs 1-4 is the panel's, in
// panel/camera_tally.h).
//
// Threads: the camera thread (camera_jobs.h) runs the operations that the main loop queues, the
// protocol-check thread (every 1 s, started by camera_control_start) and the tally thread their
// own. Each operation holds camera_lock() from choosing the channel to restoring it; the main
// loop never calls one, it only queues them. The setters and getters of the record are for any
// thread and take only camera_record_lock(). The operations answer 0 (done, and answered in wait
// modes 1 and 2) or 255.
#pragma once

#include <cstdint>

#include "panelui/network/camera_channels.h"
#include "panelui/settings/save_mark.h"

constexpr uint32_t kCameraCheckPeriodMs = 1000;
constexpr uint32_t kCameraCheckQuietMs = 3000;

// Loads Camera_Control.sav (a missing or foreign file is replaced by the defaults and written),
// resets every channel's run-time state, opens the VISCA socket and starts the protocol-check
// thread (once).
void camera_control_start();
// Starts the protocol-check thread; a second call (or one after camera_control_start) does
// nothing.
void camera_check_thread_start();
// Only the file part of the start (tests, factory reset).
void camera_control_load();
// The defaults, written at once (a foreign file at start-up, the factory reset).
void camera_control_reset();
// Writes the record now; a failed write leaves its mark for the auto-save (save_mark.h).
void camera_control_save();
// Writes it when it differs from the copy last seen here or a write of it failed (the settings
// auto-save).
void camera_control_save_if_changed();
// Marks the record when it differs from the copy last seen here (the settings auto-save).
void camera_control_changes_note();
// The record's file, mark and write, for the auto-save's walk of every record.
SavedRecord camera_saved_record();

// Channel settings. A change of address, port or enable clears the channel's valid flag, so the
// protocol check looks at the camera again.
void camera_ip_set(int channel, const uint8_t ip[4]);
uint32_t camera_ip_get(int channel, uint8_t out[4]);
void camera_port_set(int channel, uint16_t port);
int camera_port_get(int channel);
void camera_enable_set(int channel, int flag);
int camera_enable_get(int channel);

// The record's fields the PTZ pages show and edit. A channel outside 0-8 reads as 0 and is not
// stored.
int camera_current_channel_get();
void camera_current_channel_store(int channel);
int camera_speed_get();
void camera_speed_store(int speed);
int camera_focus_mode_get(int channel);
void camera_focus_mode_store(int channel, int mode);

// Operations on the active channel.
uint8_t camera_move_up(int speed);
uint8_t camera_move_down(int speed);
uint8_t camera_move_left(int speed);
uint8_t camera_move_right(int speed);
uint8_t camera_move_up_left(int speed);
uint8_t camera_move_up_right(int speed);
uint8_t camera_move_down_left(int speed);
uint8_t camera_move_down_right(int speed);
// A pan-tilt move by direction (the PTZ page's arrows).
enum class CameraMove { Up, Down, Left, Right, UpLeft, UpRight, DownLeft, DownRight };
uint8_t camera_move(CameraMove direction, int speed);
uint8_t camera_pan_tilt_stop();
uint8_t camera_pan_tilt_home();
uint8_t camera_zoom_tele(int speed);
uint8_t camera_zoom_wide(int speed);
uint8_t camera_zoom_stop();
uint8_t camera_zoom_reset();
uint8_t camera_focus_far(int speed);
uint8_t camera_focus_near(int speed);
uint8_t camera_focus_stop();
uint8_t camera_focus_reset();
uint8_t camera_focus_auto_set(int automatic);

// The zoom and focus speed nibble of a panel speed (1-17): speed / 2 below 16, else 7.
uint8_t camera_speed_nibble(int speed);

// Presets: channel 0-7 (nothing for a disabled camera), or 8 for every enabled camera, after which
// the active channel returns to the record's current channel (the answer).
int camera_preset_recall(int channel, int preset);
int camera_preset_save(int channel, int preset);
// The same queued on the camera thread (camera_jobs.h), for the main loop: the ticket, 0 when
// nothing was queued (no camera channel, or the queue full).
enum class CameraPreset { Recall, Save };
uint32_t camera_preset_post(int channel, int preset, CameraPreset what);

// One pass of the protocol check over the enabled channels that are not settled yet. A camera
// that answers the focus-mode inquiry (2 or 3) is settled and found; one that does not has its
// framing switched for the next pass, and after two failed passes it is settled as not found
// (checked again only when its settings change).
void camera_check_channels();
// Whether a pass is due: 3000 ms without camera commands and the Ethernet link up.
bool camera_check_due();
// Whether 3000 ms have passed since the last camera command.
bool camera_commands_quiet();

// Tests: run-time state and the record back to their start (no file, no threads).
void camera_control_test_reset();
