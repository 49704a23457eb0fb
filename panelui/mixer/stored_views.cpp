/*
 * Saves, recalls and clears whole mixer views by slot number, and keeps local notes about them.
 * The mixer holds the views: requests 104/24 to 104/27 recall, query, save and test them, and a
 * recall is followed by layer_apply_change so that it takes effect. Saving or recalling a view
 * also does the same for the camera presets of both PST layers' inputs. Separately, the view files
 * pass through one shared buffer, which reads, loads and default builds overwrite.
 */
#include "panelui/mixer/stored_views.h"

#include <cstdio>
#include <cstring>

#include "common/time_util.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/network/camera_control.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_files.h"

namespace {

// 0 means filled, so until the flags are read from the mixer the slots count as not empty.
uint8_t g_empty[kStoredViews] = {};
// Set while the preset is parked in the temporary slot by pst_view_clear; pst_view_restore takes
// it down.
bool g_temp_view = false;
ViewSave g_file_buffer;

bool valid_slot(int v) {
    return v >= 0 && v < kStoredViews;
}

// The camera channel of an input is its low two bits.
int camera_channel_of_pst_layer(int l) {
    // Inputs 1 and 5 both give channel 1 (5 & 3 = 1).
    return pst_layer_input_get(l) & 3;
}

void set_current(int v) {
    settings_get()->current_view = static_cast<uint8_t>(v);
}

struct ViewFileName {
    char text[16];
};

ViewFileName view_file_name(int v) {
    ViewFileName name;
    std::snprintf(name.text, sizeof name.text, "view%d.sav", v);
    return name;
}

}  // namespace

int view_is_empty(int v) {
    return valid_slot(v) ? g_empty[v] : 1;
}

void view_empty_flag_set(int v, int empty) {
    if (valid_slot(v)) g_empty[v] = empty ? 1 : 0;
}

int view_empty_query(int v) {
    if (!valid_slot(v)) return 1;
    const uint32_t answer = link_request_a53(104, 27, 1, static_cast<uint8_t>(v), 0);
    std::printf("isEmptyView index =%d,res=0x%x\r\n", v, answer);
    // The result is in the top byte of the answer: 0x01000000 means empty. A silent mixer answers
    // 0, which reads as not empty.
    return (answer >> 24) != 0 ? 1 : 0;
}

void view_empty_flag_read(int v) {
    if (!valid_slot(v)) return;
    g_empty[v] = static_cast<uint8_t>(view_empty_query(v));
    std::printf("emptyViewflag[%d]=0x%x\r\n", v, g_empty[v]);
}

void view_empty_flags_read_all() {
    for (int v = 0; v < kStoredViews; ++v) {
        view_empty_flag_read(v);
        delay_ms(5);
    }
}

int current_view_get() {
    return settings_get()->current_view;
}

void current_view_query() {
    link_request_a53(104, 25, 0, 0, 0);
}

void view_recall(int v) {
    // Wraps instead of rejecting: 17 recalls slot 1.
    const int s = v & 15;
    set_current(s);
    link_request_a53(104, 24, static_cast<uint8_t>(s), 0, 0);
    layer_apply_change();
    pst_camera_presets_recall(s);
}

void pst_view_save(int v) {
    // Both times are cut to 32 bits and subtracted unsigned, so the duration stays right when the
    // counter wraps between them.
    const uint32_t t0 = static_cast<uint32_t>(now_ms());
    // A slot outside 0-15 saves nothing, but the time is still printed.
    if (valid_slot(v)) {
        g_empty[v] = 0;
        set_current(v);
        view_save_request(v);
        pst_camera_presets_save(v);
    }
    std::printf("save view used time = %d\r\n",
                static_cast<int>(static_cast<uint32_t>(now_ms()) - t0));
}

void pst_view_save_current() {
    pst_view_save(current_view_get());
}

void view_recall_take(int v) {
    view_recall(v);
    program_take(kTakeAuto);
    set_current(v);
}

void pst_view_clear() {
    // The preset must be parked before the clear slot is recalled, since that recall replaces it.
    // Slot 14 is overwritten by each clear.
    link_request_a53(104, 26, 1, kViewTempSlot, 0);
    std::printf("printf clear pst view ,cur view = %d\r\n", current_view_get());
    g_temp_view = true;
    link_request_a53(104, 24, kViewClearSlot, 0, 0);
    layer_apply_change();
}

void pst_view_restore() {
    if (!g_temp_view) return;
    std::printf("recall temp view!!!!\r");
    // Taken down before the recall, so a second restore without a new clear does nothing.
    g_temp_view = false;
    link_request_a53(104, 24, kViewTempSlot, 0, 0);
    layer_apply_change();
}

bool pst_view_is_cleared() {
    // The flag alone is enough; without it the preset counts as cleared when both layers, the
    // background, the still and the logo are off.
    if (g_temp_view) return true;
    const ViewSave* v = view_working_copy_get();
    return !pst_layer_enabled(0) && !pst_layer_enabled(1) && !v->background_on && !v->still_on &&
           !v->logo_on;
}

void view_files_clear() {
    g_file_buffer.marker = 0;
    for (int v = 0; v < kStoredViews; ++v)
        file_remove(view_file_name(v).text);
}

void pst_camera_presets_save(int v) {
    camera_preset_post(camera_channel_of_pst_layer(0), v, CameraPreset::Save);
    camera_preset_post(camera_channel_of_pst_layer(1), v, CameraPreset::Save);
}

void pst_camera_presets_recall(int v) {
    camera_preset_post(camera_channel_of_pst_layer(0), v, CameraPreset::Recall);
    camera_preset_post(camera_channel_of_pst_layer(1), v, CameraPreset::Recall);
}

// Points at the shared buffer, so its content changes with the next read, load or default build.
ViewSave* view_file_buffer() {
    return &g_file_buffer;
}

int view_file_read(int v) {
    if (!valid_slot(v)) return 0;
    // Read into a scratch copy, so a short file leaves the buffer as it was.
    ViewSave scratch = g_file_buffer;
    const size_t got = read_file_whole(view_file_name(v).text, &scratch, sizeof scratch);
    if (got != sizeof scratch) return 0;
    g_file_buffer = scratch;
    return 1;
}

int view_file_write(int v) {
    if (!valid_slot(v)) return 0;
    // The marker is set in the buffer itself and stays there after the write.
    g_file_buffer.marker = kViewFileMarker;
    return write_file_whole(view_file_name(v).text, &g_file_buffer, sizeof g_file_buffer);
}

void view_file_load(int v) {
    if (!view_file_read(v)) g_file_buffer = *view_working_copy_get();
}

void view_default_build() {
    const ViewSave* pgm = settings_pgm_view_get();
    // Only layers, alphas, alpha positions, byte 0 and the marker are written; the other fields
    // keep what the buffer held before.
    std::memcpy(g_file_buffer.layers, pgm->layers, sizeof g_file_buffer.layers);
    for (int l = 0; l < kViewLayers; ++l) {
        g_file_buffer.layer_alpha_pos[l] = static_cast<uint8_t>(kViewLayers - 1 - l);
        g_file_buffer.layer_alpha[l] = 0;
    }
    g_file_buffer.header[0] = 0;
    g_file_buffer.marker = kViewFileMarker;
}

// Unlike pst_view_save, leaves the empty flag, the current view number and the camera presets
// alone.
void view_save_request(int v) {
    link_request_a53(104, 26, 1, static_cast<uint8_t>(v), 0);
}

bool view_file_layers_off(int v) {
    // Reading replaces the buffer's content as a side effect. A missing or short file answers
    // false, which does not mean that a layer is on.
    return view_file_read(v) && g_file_buffer.layer_alpha[0] == 0 &&
           g_file_buffer.layer_alpha[1] == 0;
}

void stored_views_state_reset() {
    std::memset(g_empty, 0, sizeof g_empty);
    g_temp_view = false;
}
