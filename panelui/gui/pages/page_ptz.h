// The PTZ screen (move, zoom and focus the camera of the current camera channel) and the PTZ
// settings screen (channel, enable, IP address, UDP port and the common PTZ speed). The panel's
// PTZ keys and the cloud call the same operations. Camera commands go only to channels 0-3 and
// only while the channel is enabled (camera_target decides, for every caller); they are queued on
// the camera thread (camera_jobs.h), so no reply wait holds the screen. A stop always reaches a
// camera that was sent a move (camera_motion.h). Main thread.
#pragma once

// While it lives, the PTZ operations act on `channel`, the camera a remote or cloud command
// names, instead of the page's current channel (and only when that camera is enabled); the
// screens keep showing the page's own camera, and which camera the page drives stays as it was.
class PtzNamedCamera {
  public:
    explicit PtzNamedCamera(int channel);
    ~PtzNamedCamera();
    PtzNamedCamera(const PtzNamedCamera&) = delete;
    PtzNamedCamera& operator=(const PtzNamedCamera&) = delete;

  private:
    int previous_;
};

// Pan-tilt: a press starts the move (another running move is stopped first; the same move, as a
// held key repeats it, sends nothing), a release stops it.
void page_ptz_up_event();
void page_ptz_down_event();
void page_ptz_left_event();
void page_ptz_right_event();
void page_ptz_up_pressup_event();
void page_ptz_down_pressup_event();
void page_ptz_left_pressup_event();
void page_ptz_right_pressup_event();
// Diagonals (cloud only): no button states; every release is the same stop.
void page_ptz_up_left_event();
void page_ptz_up_right_event();
void page_ptz_down_left_event();
void page_ptz_down_right_event();
void page_ptz_up_right_pressup_event();
void page_ptz_zoom_tele_event();
void page_ptz_zoom_wide_event();
void page_ptz_zoom_tele_pressup_event();
void page_ptz_zoom_wide_pressup_event();
void page_ptz_focus_far_event();
void page_ptz_focus_near_event();
void page_ptz_focus_far_pressup_event();
void page_ptz_focus_near_pressup_event();
void page_ptz_auto_focus_toggle();
void page_ptz_reset_event();
// Speed + 2; above 15 back to 1.
void page_ptz_speed_step();
void page_ptz_loaded();
bool page_ptz_move_running();
// A move that the page (its screen or the panel's keys) started and did not stop yet, on any
// camera: a key's release stops it wherever the panel has gone meanwhile.
bool page_ptz_page_moving();
// Every move the page started is stopped, once: the panel's keys stop reaching the page (key test,
// keypad lock), so a held key's release may never come.
void page_ptz_halt();
// The PTZ screens were left: the same (a held button's release may never come).
void page_ptz_left();
// Zoom back to wide (camera_zoom_reset) alone; enabled channels 0-3 only.
void page_ptz_zoom_reset_event();
// A direction button shown pressed or released by number (0 up, 1 left, 2 right, 3 down) while
// the PTZ screen is shown; no command is sent. Other numbers: nothing.
void page_ptz_direction_show(int number, int pressed);
// The PTZ screen's auto-focus state and speed picture again (no group, no styles).
void page_ptz_refresh();

// Settings screen.
void page_ptz_setting_loaded();
void page_ptz_setting_channel_prev();
void page_ptz_setting_channel_next();
void page_ptz_setting_speed_down();
void page_ptz_setting_speed_up();
void page_ptz_setting_enable_toggle();
// UP (key 75) adds `step` to the focused IP octet (wrapping in 0-255) or one to the focused port
// digit; DOWN (76) subtracts. Then the octets and the port go to the channel and are saved 1 s
// later. A port above 65535 is refused: the stored one stays and its digits show again.
void page_ptz_setting_field_adjust(int key, int step);
// Custom keys: the settings screen of channel 0-4.
void page_ptz_setting_open_channel(int channel);
void page_ptz_setting_refresh();
// The five port digits from the channel's port ("%05d"; 0 for channel 4).
void page_ptz_update_port_ui();
// The four IP octets of the channel again (its edit buffer follows); channel 4 has none.
void page_ptz_setting_ip_refresh();
void page_ptz_setting_refresh_if_shown();
void page_ptz_setting_focused_field_clear();
// The focused field as the last adjust found it while the settings screen is shown (0 on any
// other screen): 0 none, 1-4 the IP octets, 5-9 the port digits.
int page_ptz_setting_focused_field();
bool page_ptz_setting_changed();

// Tests: the page state back to its start.
void page_ptz_reset();
