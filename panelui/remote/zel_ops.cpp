#include "panelui/remote/zel_ops.h"

#include <cstring>
#include <type_traits>

#include "panelui/engine/board_status.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/mixer/firmware_versions.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/overlay.h"
#include "panelui/mixer/safe_signal.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/network/camera_channels.h"
#include "panelui/network/camera_control.h"
#include "panelui/network/camera_motion.h"
#include "panelui/network/camera_target.h"
#include "panelui/network/net_state.h"
#include "panelui/network/sys_stats.h"
#include "panelui/remote/factory_reset.h"
#include "panelui/remote/zel_json.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/runtime/startup_clock.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_files.h"
#include "panelui/settings/settings_store.h"

namespace {

// `which` is 0 for the address, 1 for the gateway and 2 for the netmask of eth0. Any other value
// returns an empty text, as the buffer starts zeroed.
std::string live_address(int which) {
    char text[32] = {};
    if (which == 0) net_if_ip_get("eth0", text);
    if (which == 1) net_gateway_get("eth0", text);
    if (which == 2) net_if_netmask_get("eth0", text);
    return text;
}

// A stop of a motion the camera was sent goes through whatever the camera's state now.
std::string ptz_refusal(int channel, int action) {
    // Maps a stop action to the motion bit it ends; every other action gives 0 and goes straight
    // to the target check. An empty result means the action may go ahead. A zoom stop while the
    // zoom runs is let through, but a pan/tilt stop while only the zoom runs still depends on the
    // camera's target.
    const uint8_t stops = action == kPtzPanTiltStop ? kCameraPanTilt
                          : action == kPtzZoomStop  ? kCameraZoom
                          : action == kPtzFocusStop ? kCameraFocus
                                                    : 0;
    if (stops & camera_motion_running(channel)) return "";
    return camera_target_refusal(camera_target(channel));
}

// Gives the table entry its plain shape of a channel and four bytes; `ip` must have room for all
// four.
void camera_ip_read(int channel, uint8_t ip[4]) {
    camera_ip_get(channel, ip);
}

// The settings record's copy the auto-save compares against takes what is written here, so the
// auto-save does not write it again.
bool settings_record_save() {
    constexpr size_t kCompareFrom = 10;
    const uint8_t* current = reinterpret_cast<const uint8_t*>(settings_get());
    uint8_t* shadow = reinterpret_cast<uint8_t*>(settings_shadow_get());
    // Only the bytes from kCompareFrom to the end of the record are copied; the first 10 bytes of
    // the shadow keep their own content.
    std::memcpy(shadow + kCompareFrom, current + kCompareFrom, sizeof(UserSetting) - kCompareFrom);
    const SavedRecord record = settings_saved_record();
    // The write runs inside the mark's save, as for the other records in records_save, and a
    // nonzero result of write() counts as success.
    return record.mark->save([&] { return record.write() != 0; });
}

// `records` is a set of kZel...Record bits, saved in the fixed order settings, user preferences,
// camera. The first failure ends the run: later records are not tried and earlier ones stay
// written. An empty text means success, also when no bit is set.
std::string records_save(unsigned records) {
    // The settings record does not use this helper, because its save must also bring the
    // auto-save's copy up to date.
    const auto saved = [](const SavedRecord& record) {
        return record.mark->save([&] { return record.write() != 0; });
    };
    if ((records & kZelSettingsRecord) && !settings_record_save()) return write_file_failure();
    if ((records & kZelUserPrefRecord) && !saved(user_pref_saved_record()))
        return write_file_failure();
    if ((records & kZelCameraRecord) && !saved(camera_saved_record())) return write_file_failure();
    return "";
}

// Reports 0 by 0 for every picture, so a caller gets defined numbers even while no real lookup is
// installed.
void picture_size_unknown(int, int, int* width, int* height) {
    *width = 0;
    *height = 0;
}

// The entries that stand in for operations of the rooms above (pages, front panel): they note
// the call and answer nothing done. room_hooks_install replaces every one.
ZelOps stand_ins() {
    ZelOps o{};
    o.ip_setting_apply = [] { pending_note("page_ip_setting_apply"); };
    o.language_set = [](int language) { pending_note("page_language_set %d", language); };
    o.audio_mix_in = [](int p) { pending_note("page_mix_audio_input_event %d", p); };
    o.audio_afv_in = [](int p) { pending_note("page_afv_audio_input_event %d", p); };
    o.audio_mix_off = [](int p) { pending_note("page_mix_off_audio_input_event %d", p); };
    o.audio_volume_refresh = [](int p) {
        pending_note("page_afv_audio_input_volume_refresh %d", p);
    };
    o.input_source_set = [](int index, int type) {
        pending_note("page_input_source_set %d %d", index, type);
    };
    o.pst_input_set = [](int input) { pending_note("pst_input_set %d", input); };
    o.fore_img_set = [](int index) { pending_note("page_img_lib_set_fore_img %d", index); };
    o.picture_size_get = picture_size_unknown;
    o.panel_key_action = [](int key) { pending_note("panel_key_action %d", key); };
    o.custom_key_set = [](int key, int action) {
        settings_get()->custom_key_actions[key] = static_cast<uint32_t>(action);
        pending_note("custom_key_set %d %d", key, action);
    };
    // Channels count from 0 but are noted from 1: channel 0 appears as camera 1.
    o.ptz_action = [](int channel, int action) {
        pending_note("page_ptz action %d on camera %d", action, channel + 1);
    };
    return o;
}

ZelOps defaults() {
    ZelOps o = stand_ins();
    o.recording_get = output_engine_recording;
    o.record_seconds_get = output_engine_record_seconds;
    o.record_reason_get = output_engine_record_reason;
    o.disk_get = disk_entry_get;
    // Sends the record answer at once to the source of the request being handled, so it fits only
    // a call made during that request.
    o.record_ack_now = zel_record_ack;
    o.fan_auto_set = fan_auto_set;
    o.fan_auto_get = fan_auto_get;
    o.fan_speed_set = fan_speed_set;
    o.fan_speed_get = fan_speed_get;
    o.language_get = ui_language_get;
    o.factory_reset = factory_reset;
    o.carrier_up = net_eth0_link_up;
    o.live_address = live_address;
    o.temperature_get = device_temperature_read;
    o.ms_since_startup = ms_since_startup;
    o.firmware_versions_refresh = firmware_versions_refresh;
    o.fpga_version_get = fpga_version_get;
    o.mcu_version_get = mcu_version_get;
    o.cpu_load_get = sys_cpu_load_get;
    o.mem_use_get = [] { return mem_usage_measure(); };
    o.rx_kbps_get = sys_rx_kbps_get;
    o.tx_kbps_get = sys_tx_kbps_get;
    o.audio_volume_set = audio_volume_set;
    o.audio_volume_get = audio_volume_get;
    o.audio_afv_get = audio_afv_get;
    o.audio_mix_mask_get = audio_mix_mask_get;
    o.audio_mix_bit_of_input = audio_mix_bit_of_input;
    o.input_port_type_get = input_port_type_get;
    o.input_source_problem = input_port_type_problem;
    o.input_format_text = input_format_text;
    o.stream_bitrate_set = stream_bitrate_set;
    // Read straight from the settings record, so it gives the stored choice.
    o.stream_bitrate_get = [] { return static_cast<int>(settings_get()->stream_bitrate_choice); };
    o.selected_layer_set = selected_layer_set;
    o.view_recall_take = view_recall_take;
    o.view_empty_get = view_empty_query;
    o.current_view_get = current_view_get;
    o.pip_enable_set = pip_enable_set;
    o.pip_enable_get = pip_enable_get;
    o.pip_mode_set = pip_mode_set;
    o.pip_mode_get = pip_mode_get;
    o.transition_effect_set = transition_effect_set;
    o.transition_effect_get = transition_effect_get;
    o.logo_pos_x_set = logo_pos_x_set;
    o.logo_pos_y_set = logo_pos_y_set;
    o.logo_pos_x_get = logo_pos_x_get;
    o.logo_pos_y_get = logo_pos_y_get;
    o.logo_enable_set = logo_enable_set;
    o.logo_enable_get = logo_enable_get;
    o.logo_select = logo_select;
    o.logo_index_get = logo_index_get;
    o.bg_select = bg_select;
    o.bg_enable_set = bg_enable_set;
    o.bg_enable_get = bg_enable_get;
    o.bg_index_get = bg_index_get;
    o.logo_picture_check = logo_picture_check;
    o.bg_picture_check = bg_picture_check;
    o.logo_size_load = logo_size_from_picture;
    o.output_format_set = output_format_set;
    o.output_format_get = output_format_id_get;
    o.output_custom_format_set = output_custom_format_set;
    o.program_take = program_take;
    o.take_cut = take_cut;
    o.manual_take_start = SetManualTakeStart;
    o.manual_take_end = manual_take_end;
    o.safe_index_set = pgm_safe_index_set;
    o.safe_index_get = pgm_safe_index_get;
    o.tbar_position_set = tbar_position_set;
    o.custom_key_get = [](int key) {
        return static_cast<int>(settings_get()->custom_key_actions[key]);
    };
    o.camera_ip_set = camera_ip_set;
    o.camera_ip_get = camera_ip_read;
    o.camera_port_set = camera_port_set;
    o.camera_port_get = camera_port_get;
    // The speed is kept in 8 bits, so callers must stay within 0 to 255; 300 would be stored as
    // 44. The entry changes the state in memory and saves nothing itself.
    o.camera_speed_set = [](int speed) {
        camera_state_get()->ptz_speed = static_cast<uint8_t>(speed);
    };
    o.camera_speed_get = [] { return static_cast<int>(camera_state_get()->ptz_speed); };
    o.camera_enable_set = camera_enable_set;
    o.camera_enable_get = camera_enable_get;
    o.camera_control_save = camera_control_save;
    // This entry and ptz_refusal share a convention: an empty text means success or permission,
    // anything else is the reason to report.
    o.records_save = records_save;
    o.save_failure = write_file_failure;
    o.ptz_refusal = ptz_refusal;
    return o;
}

// Answers the zero value of its result and changes nothing.
template <typename R, typename... A>
R inert(A...) {
    // Gives false, 0, an empty string or a null pointer, depending on R; for a void R the
    // statement is dropped. The arguments are ignored, so results that an operation returns
    // through pointers are left unwritten.
    if constexpr (!std::is_void_v<R>) return R{};
}

// Stands in where inert would return a null pointer, so that callers can read two version bytes.
// The array is static because the pointer outlives the call.
const uint8_t* no_version() {
    static const uint8_t version[2] = {0xFF, 0xFF};
    return version;
}

// An empty text instead of the null pointer inert would give; the argument is ignored.
const char* no_text(int) {
    return "";
}

// Filled during static initialisation. defaults() only stores function addresses and calls none of
// the operations, so it does not depend on other globals being ready.
ZelOps g_ops = defaults();

}  // namespace

// The reference is to the live table: an entry assigned through it serves every later call until
// zel_ops_reset().
ZelOps& zel_ops() {
    return g_ops;
}

ZelOps zel_ops_inert() {
    ZelOps o{};
    // Each assignment makes the compiler deduce R and A of inert from the type of the entry, so
    // one template fits all the signatures.
    o.recording_get = inert;
    o.record_seconds_get = inert;
    o.record_reason_get = inert;
    o.disk_get = inert;
    o.record_ack_now = inert;
    o.ip_setting_apply = inert;
    o.fan_auto_set = inert;
    o.fan_auto_get = inert;
    o.fan_speed_set = inert;
    o.fan_speed_get = inert;
    o.language_set = inert;
    o.language_get = inert;
    o.factory_reset = inert;
    o.carrier_up = inert;
    o.live_address = inert;
    o.temperature_get = inert;
    o.ms_since_startup = inert;
    o.firmware_versions_refresh = inert;
    o.fpga_version_get = inert;
    o.mcu_version_get = inert;
    o.cpu_load_get = inert;
    o.mem_use_get = inert;
    o.rx_kbps_get = inert;
    o.tx_kbps_get = inert;
    o.audio_volume_set = inert;
    o.audio_volume_get = inert;
    o.audio_afv_get = inert;
    o.audio_mix_mask_get = inert;
    o.audio_mix_bit_of_input = inert;
    o.audio_mix_in = inert;
    o.audio_afv_in = inert;
    o.audio_mix_off = inert;
    o.audio_volume_refresh = inert;
    o.input_source_set = inert;
    o.input_port_type_get = inert;
    o.input_source_problem = inert;
    o.input_format_text = inert;
    o.stream_bitrate_set = inert;
    o.stream_bitrate_get = inert;
    o.selected_layer_set = inert;
    o.pst_input_set = inert;
    o.view_recall_take = inert;
    o.view_empty_get = inert;
    o.current_view_get = inert;
    o.pip_enable_set = inert;
    o.pip_enable_get = inert;
    o.pip_mode_set = inert;
    o.pip_mode_get = inert;
    o.transition_effect_set = inert;
    o.transition_effect_get = inert;
    o.logo_pos_x_set = inert;
    o.logo_pos_y_set = inert;
    o.logo_pos_x_get = inert;
    o.logo_pos_y_get = inert;
    o.fore_img_set = inert;
    o.logo_enable_set = inert;
    o.logo_enable_get = inert;
    o.logo_select = inert;
    o.logo_index_get = inert;
    o.bg_select = inert;
    o.bg_enable_set = inert;
    o.bg_enable_get = inert;
    o.bg_index_get = inert;
    o.logo_picture_check = inert;
    o.bg_picture_check = inert;
    o.logo_size_load = inert;
    o.picture_size_get = inert;
    o.output_format_set = inert;
    o.output_format_get = inert;
    o.output_custom_format_set = inert;
    o.program_take = inert;
    o.take_cut = inert;
    o.manual_take_start = inert;
    o.manual_take_end = inert;
    o.safe_index_set = inert;
    o.safe_index_get = inert;
    o.tbar_position_set = inert;
    o.panel_key_action = inert;
    o.custom_key_set = inert;
    o.custom_key_get = inert;
    o.camera_ip_set = inert;
    // The four address bytes are not written either; a caller that reads them must have set them
    // first.
    o.camera_ip_get = inert;
    o.camera_port_set = inert;
    o.camera_port_get = inert;
    o.camera_speed_set = inert;
    o.camera_speed_get = inert;
    o.camera_enable_set = inert;
    o.camera_enable_get = inert;
    o.camera_control_save = inert;
    // The empty text counts as success, so with this table every save appears to work although
    // nothing is written.
    o.records_save = inert;
    o.save_failure = inert;
    // Empty again, which here means that no PTZ action is refused.
    o.ptz_refusal = inert;
    o.ptz_action = inert;
    // These three replace the inert entries set above, whose null pointers callers could not read,
    // so they must stay after them.
    o.fpga_version_get = no_version;
    o.mcu_version_get = no_version;
    o.input_format_text = no_text;
    return o;
}

ZelOps zel_ops_stand_ins() {
    return stand_ins();
}

void zel_ops_reset() {
    g_ops = defaults();
}
