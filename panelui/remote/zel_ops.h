// Everything the cloud JSON commands change or read on the device, as one table of operations.
//
// The defaults are the device's own setters and getters; the operations of modules that sit in
// higher rooms or have not landed (the output, network, audio, input and image pages, the panel's
// key actions and custom keys, the PTZ page) are noted in the pending-call trace until their
// module installs them (module_hooks_install). Tests swap in recording fakes. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/output_format.h"
#include "panelui/mixer/picture_check.h"

struct ZelOps {
    // Output page: recording.
    // What the engine reports: recording, and the seconds since that recording started.
    bool (*recording_get)();
    uint32_t (*record_seconds_get)();
    // Why the engine's last recording ended or did not start ("" for none).
    std::string (*record_reason_get)();
    std::optional<DiskEntry> (*disk_get)(int slot);
    void (*record_ack_now)();
    // Network and system.
    void (*ip_setting_apply)();
    void (*fan_auto_set)(int on);
    int (*fan_auto_get)();
    void (*fan_speed_set)(int speed);
    int (*fan_speed_get)();
    void (*language_set)(int language);
    int (*language_get)();
    void (*factory_reset)();
    bool (*carrier_up)();
    std::string (*live_address)(int which);  // 0 ip, 1 gateway, 2 netmask
    int (*temperature_get)();
    uint32_t (*ms_since_startup)();
    void (*firmware_versions_refresh)();
    const uint8_t* (*fpga_version_get)();
    const uint8_t* (*mcu_version_get)();
    int (*cpu_load_get)();
    int (*mem_use_get)();
    float (*rx_kbps_get)();
    float (*tx_kbps_get)();
    // Audio (UI positions).
    void (*audio_volume_set)(int position, int value);
    int (*audio_volume_get)(int position);
    int (*audio_afv_get)(int input);
    uint16_t (*audio_mix_mask_get)();
    int (*audio_mix_bit_of_input)(int position);
    void (*audio_mix_in)(int position);
    void (*audio_afv_in)(int position);
    void (*audio_mix_off)(int position);
    void (*audio_volume_refresh)(int position);
    // Inputs, layers, views, overlays, takes.
    void (*input_source_set)(int index, int port_type);
    // Why the input cannot take that port type (nullptr when it can): the page's rule too.
    const char* (*input_source_problem)(int index, int port_type);
    int (*input_port_type_get)(int input);
    const char* (*input_format_text)(int input);
    FormatChange (*stream_bitrate_set)(int index);
    int (*stream_bitrate_get)();
    void (*selected_layer_set)(int index);
    void (*pst_input_set)(int input);
    void (*view_recall_take)(int view);
    int (*view_empty_get)(int view);
    int (*current_view_get)();
    void (*pip_enable_set)(int on);
    int (*pip_enable_get)();
    void (*pip_mode_set)(int mode);
    int (*pip_mode_get)();
    void (*transition_effect_set)(int effect);
    int (*transition_effect_get)();
    void (*logo_pos_x_set)(int x);
    void (*logo_pos_y_set)(int y);
    int (*logo_pos_x_get)();
    int (*logo_pos_y_get)();
    void (*fore_img_set)(int index);
    void (*logo_enable_set)(int on);
    int (*logo_enable_get)();
    int (*logo_select)(int picture);
    int (*logo_index_get)();
    int (*bg_select)(int picture);
    void (*bg_enable_set)(int on);
    int (*bg_enable_get)();
    int (*bg_index_get)();
    // A picture of the logo or background as the mixer would take it: usable with its size, or a
    // sentence saying why not (the layer setters refuse to switch a layer on without it).
    PictureCheck (*logo_picture_check)(int picture);
    PictureCheck (*bg_picture_check)(int picture);
    // The logo's size from a usable picture (its position is then kept within the output).
    PictureCheck (*logo_size_load)(int picture);
    void (*picture_size_get)(int background, int index, int* width, int* height);
    FormatChange (*output_format_set)(int id);
    int (*output_format_get)();
    FormatChange (*output_custom_format_set)(int width, int height, int rate);
    void (*program_take)(int type);
    void (*take_cut)();
    void (*manual_take_start)();
    void (*manual_take_end)();
    void (*safe_index_set)(int index);
    int (*safe_index_get)();
    void (*tbar_position_set)(int position);
    // Panel.
    void (*panel_key_action)(int key);
    void (*custom_key_set)(int key, int action);
    int (*custom_key_get)(int key);
    // Cameras. A settings write changes the camera it names and nothing else: not which camera
    // the PTZ page drives, nor where the next command goes.
    void (*camera_ip_set)(int channel, const uint8_t ip[4]);
    void (*camera_ip_get)(int channel, uint8_t ip[4]);
    void (*camera_port_set)(int channel, uint16_t port);
    int (*camera_port_get)(int channel);
    void (*camera_speed_set)(int speed);
    int (*camera_speed_get)();
    void (*camera_enable_set)(int channel, int on);
    int (*camera_enable_get)(int channel);
    void (*camera_control_save)();
    // Writes the saved records named (ZelRecord bits) as they are now; "" when each was written,
    // else why one was not ("UserPref.sav: Permission denied"): its mark stays for the auto-save.
    std::string (*records_save)(unsigned records);
    // Why the last settings file write failed ("UserPref.sav: No space left on device"), "" none.
    std::string (*save_failure)();
    // Why PTZ `action` (PtzAction, -1 none) for camera `channel` would send nothing ("camera 2 is
    // not enabled"), or "" when it goes to that camera: the same decision the PTZ page makes, so
    // a stop still reaches a camera that was sent a move and has been disabled since.
    std::string (*ptz_refusal)(int channel, int action);
    // A PTZ page action on camera `channel` (see zel_ptz_action).
    void (*ptz_action)(int channel, int action);
};

// PTZ page actions.
enum PtzAction : int {
    kPtzZoomWide,
    kPtzZoomTele,
    kPtzZoomStop,
    kPtzReset,
    kPtzFocusNear,
    kPtzFocusFar,
    kPtzFocusStop,
    kPtzAutoFocusToggle,
    kPtzUp,
    kPtzDown,
    kPtzLeft,
    kPtzRight,
    kPtzUpLeft,
    kPtzUpRight,
    kPtzDownLeft,
    kPtzDownRight,
    kPtzPanTiltStop,
};

// The saved records a write changes.
enum ZelRecord : unsigned {
    kZelSettingsRecord = 1,  // save0.sav
    kZelUserPrefRecord = 2,  // UserPref.sav
    kZelCameraRecord = 4,    // the camera-control file
};

ZelOps& zel_ops();
// A table whose operations change nothing and read zeros (fuzzing, tools).
ZelOps zel_ops_inert();
// Only the default entries that stand in for a higher room's operation; the others are null
// (the wiring test checks that start-up replaced each).
ZelOps zel_ops_stand_ins();
// The defaults back in place (tests).
void zel_ops_reset();
