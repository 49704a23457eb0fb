// What the PIP, views and PTZ pages call of the front panel room above the GUI: the panel's PIP
// and VIEW key actions and camera control with its record (Camera_Control.sav).
//
// The control program's start-up fills the table (room_hooks_install); until then the key
// actions go straight to the mixer, the camera record is a local one with the defaults and no
// camera command is sent. Main thread.
#pragma once

#include <cstdint>

struct PagePanelOps {
    // Key actions of the panel that the pages share.
    void (*view_key_recall)(int view);
    void (*pip_layout_key)(int mode);
    void (*layer_fullscreen_key)();

    // The camera-control record: current channel (byte 4), PTZ speed (byte 5), enable (24 + ch)
    // and focus mode (33 + ch) of channels 0-8.
    int (*current_channel_get)();
    void (*current_channel_store)(int channel);
    int (*speed_get)();
    void (*speed_store)(int speed);
    int (*enable_flag_get)(int channel);
    int (*focus_mode_get)(int channel);
    void (*focus_mode_store)(int channel, int mode);

    // Camera control proper.
    void (*camera_channel_set)(int channel);
    void (*camera_enable_set)(int channel, int flag);
    int (*camera_enable_get)(int channel);
    uint32_t (*camera_ip_get)(int channel, uint8_t out[4]);
    void (*camera_ip_set)(int channel, const uint8_t ip[4]);
    int (*camera_port_get)(int channel);
    void (*camera_port_set)(int channel, uint16_t port);
    void (*camera_control_save)();
    // Pan-tilt moves by direction: 0 up, 1 down, 2 left, 3 right, 4 up-left, 5 up-right,
    // 6 down-left, 7 down-right.
    void (*camera_move)(int direction, int speed);
    void (*camera_pan_tilt_stop)();
    void (*camera_pan_tilt_home)();
    void (*camera_zoom_tele)(int speed);
    void (*camera_zoom_wide)(int speed);
    void (*camera_zoom_stop)();
    void (*camera_zoom_reset)();
    void (*camera_focus_far)(int speed);
    void (*camera_focus_near)(int speed);
    void (*camera_focus_stop)();
    void (*camera_focus_reset)();
    void (*camera_focus_auto_set)(int automatic);
};

PagePanelOps& page_panel_ops();
// Tests: the stand-in table and its local camera record back to their start.
void page_panel_ops_reset();
