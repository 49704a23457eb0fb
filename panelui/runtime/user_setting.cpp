/*
 * Holds the settings records as plain globals and hands out pointers into them or single values,
 * so a write through a returned pointer changes the record at once. The shadow and the working
 * copy are separate copies filled on first use; later changes to the main record do not reach them
 * until they are copied again.
 */
#include "panelui/runtime/user_setting.h"

#include <cstring>

namespace {
UserSetting g_setting;
UserSetting g_shadow;
ViewWorkingCopy g_working_copy;
bool g_working_copy_filled = false;
UserPref g_user_pref;
devInfo g_dev_info;
}  // namespace

UserSetting* settings_get() {
    return &g_setting;
}
ViewSave* settings_view_get() {
    return &g_setting.pgm_view;
}
ViewSave* settings_pgm_view_get() {
    return &g_setting.pgm_view;
}
ViewSave* settings_pst_view_get() {
    return &g_setting.pst_view;
}
CustomFormatWords* custom_format_get() {
    return &g_setting.custom_format;
}
uint16_t settings_output_width() {
    return g_setting.outputs[0].width;
}
uint16_t settings_output_height() {
    return g_setting.outputs[0].height;
}

uint8_t* settings_pgm_layer_source_get(int slot) {
    if (slot < 0 || slot >= kViewLayers) return nullptr;
    return &g_setting.pgm_view.layers[slot].source;
}

UserSetting* settings_shadow_get() {
    // The copy brings the id along, so later calls keep the shadow as it is; while g_setting
    // itself has another id, each call copies again.
    if (g_shadow.id != kUserSettingId) std::memcpy(&g_shadow, &g_setting, sizeof g_shadow);
    return &g_shadow;
}

ViewWorkingCopy* view_working_copy_get() {
    if (!g_working_copy_filled) view_working_copy_reload();
    return &g_working_copy;
}

void view_working_copy_reload() {
    // Copies as many bytes as the working copy has, so its layout has to match the start of
    // ViewSave.
    std::memcpy(&g_working_copy, &g_setting.pgm_view, sizeof g_working_copy);
    g_working_copy_filled = true;
}

UserPref* user_pref_record() {
    return &g_user_pref;
}
uint8_t user_pref_language_get() {
    return g_user_pref.language;
}
uint8_t* user_pref_ip_get() {
    return g_user_pref.ip;
}

devInfo* dev_info_get() {
    return &g_dev_info;
}
uint32_t dev_info_word_get() {
    return g_dev_info.word_4;
}
void dev_info_word_set(uint32_t value) {
    g_dev_info.word_4 = value;
}

int settings_zero_answer() {
    return 0;
}

void settings_records_clear() {
    std::memset(&g_setting, 0, sizeof g_setting);
    std::memset(&g_shadow, 0, sizeof g_shadow);
    std::memset(&g_working_copy, 0, sizeof g_working_copy);
    g_working_copy_filled = false;
    std::memset(&g_user_pref, 0, sizeof g_user_pref);
    std::memset(&g_dev_info, 0, sizeof g_dev_info);
}
