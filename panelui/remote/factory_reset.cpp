#include "panelui/remote/factory_reset.h"

#include <cstring>

#include "common/appliance_story.h"
#include "panelui/mixer/audio_board_setting.h"
#include "panelui/mixer/chroma_key.h"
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

}  // namespace

void factory_reset() {
    // Every road to the reset (the SETTING page, the remote, the cloud) comes here.
    story_limited("factory reset: the settings are back to their defaults");
    user_pref_reset_keep_language();
    settings_defaults();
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
    engine_config_remove();
}

void engine_config_remove() {
    // A fixed folder, passed as one argument.
    host::exec_argv({"rm", "-rf", host::device_path(kEngineConfigFolder)});
}
