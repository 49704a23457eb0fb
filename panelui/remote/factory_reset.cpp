#include "panelui/remote/factory_reset.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/appliance_story.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/output_session.h"
#include "panelui/mixer/audio_board_setting.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/network/camera_control.h"
#include "panelui/network/net_setup.h"
#include "panelui/runtime/lang.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/settings/settings_store.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"

namespace {

constexpr uint8_t kLayerAlphaReset = 128;

void user_pref_reset_keep_language() {
    const uint8_t language = user_pref_record()->language;
    user_pref_defaults();
    UserPref* p = user_pref_record();
    p->language = language;
    lang_set(language & 1);
    user_pref_save();
    net_apply_settings(p->dhcp, p->ip, p->gateway, p->netmask, p->name_server);
}

void views_reset() {
    view_working_copy_reload();
    ViewWorkingCopy* wc = view_working_copy_get();
    wc->layers[0].scale_width = settings_output_width();
    wc->layers[0].scale_height = settings_output_height();
    wc->layer_alpha[0] = kLayerAlphaReset;
    std::memcpy(settings_pst_view_get(), wc, sizeof(ViewSave));
    std::memcpy(settings_pgm_view_get(), wc, sizeof(ViewSave));
    settings_save(0);
}

// The programme's encoding as the settings hold it: the output format (its timing slots and the
// custom format) and the stream's bit rate and display mode.
struct Encoding {
    OutputTimingSlot outputs[kOutputs];
    CustomFormatWords custom_format;
    uint8_t bitrate_choice;
    uint8_t display_mode;
    EncodeChannelConfig encode0;
};

Encoding encoding_now() {
    const UserSetting* s = settings_get();
    Encoding e{};
    std::memcpy(e.outputs, s->outputs, sizeof e.outputs);
    e.custom_format = s->custom_format;
    e.bitrate_choice = s->stream_bitrate_choice;
    e.display_mode = s->stream_display_mode;
    e.encode0 = s->encode[0];
    return e;
}

void encoding_restore(const Encoding& e) {
    UserSetting* s = settings_get();
    std::memcpy(s->outputs, e.outputs, sizeof e.outputs);
    s->custom_format = e.custom_format;
    s->stream_bitrate_choice = e.bitrate_choice;
    s->stream_display_mode = e.display_mode;
    s->encode[0] = e.encode0;
}

// The settings to their defaults. A recording holds one encoding to its end (its file has one
// picture size), so while the engine records the programme's encoding stays as it runs.
bool settings_reset_keep_recording() {
    const Encoding running = encoding_now();
    settings_defaults();
    if (!output_session_engine_records()) return false;
    encoding_restore(running);
    return true;
}

// The engine's settings folder goes (the engine writes its defaults at its next start), and the
// running engine is sent the programme's encoding the settings now hold, so every read, the
// engine's and the control program's, answers what runs, now and after a restart.
std::string engine_reset() {
    std::string failure;
    engine_config_remove(&failure);
    stream_video_cfg_send_current();
    return failure;
}

}  // namespace

void factory_reset() {
    // Every road to the reset (the SETTING page, the remote, the cloud) comes here.
    user_pref_reset_keep_language();
    const bool recording = settings_reset_keep_recording();
    user_pref_save();
    view_files_clear();
    chroma_key_reset();
    views_reset();
    link_request_a53(146, 10, 0, 0, 0);
    link_request_a53(147, 10, 0, 0, 0);
    link_request_a53(146, 42, 0, 0, 0);
    camera_control_reset();
    camera_control_save();
    audio_board_setting_reset_save();
    link_send_a53(104, 52, 0, 0, 0);
    link_send_a53(104, 6, 0, 0, 0);
    // The mixer's own reset runs its default format: it is told the one held (a recording's).
    output_format_mixer_tell();
    const std::string failure = engine_reset();
    // IN 5 and IN 6 are back to their default ports, the NDI decoders off.
    usb_camera_inputs_apply();
    mixer_hooks().ndi_decoders_engine_tell(true);
    // Each reset is a request of its own, told every time: never merged with another.
    story_note(std::string("factory reset: the settings are back to their defaults") +
               (recording ? "; the output format and bit rate stay as the recording runs" : "") +
               (failure.empty() ? "" : "; the media engine's settings not removed: " + failure));
}

bool engine_config_remove(std::string* failure) {
    std::string why;
    if (host::remove_device_tree(kEngineConfigFolder, &why) == 0) return true;
    std::printf("factory reset: %s\n", why.c_str());
    if (failure) *failure = why;
    return false;
}
