#include "panelui/gui/pages/page_panel_ops.h"

#include <cstring>

#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/stored_views.h"

namespace {

// The record's fields as the stand-in keeps them (defaults of the settings file).
constexpr int kSlots = 9;
struct LocalCameraRecord {
    int channel = 0;
    int speed = 13;
    int enable[kSlots] = {};
    int focus_mode[kSlots] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t ip[kSlots][4] = {};
    uint16_t port[kSlots] = {1259, 1259, 1259, 1259, 1259, 1259, 1259, 1259, 1259};
};
LocalCameraRecord g_record;

int slot(int channel) {
    return channel < 0 ? 0 : channel % kSlots;
}

PagePanelOps stand_in() {
    PagePanelOps o{};
    o.view_key_recall = [](int v) { view_recall(v); };
    o.pip_layout_key = [](int mode) { pip_mode_set(mode); };
    o.layer_fullscreen_key = [] {};
    o.current_channel_get = [] { return g_record.channel; };
    o.current_channel_store = [](int ch) { g_record.channel = ch; };
    o.speed_get = [] { return g_record.speed; };
    o.speed_store = [](int s) { g_record.speed = s; };
    o.enable_flag_get = [](int ch) { return g_record.enable[slot(ch)]; };
    o.focus_mode_get = [](int ch) { return g_record.focus_mode[slot(ch)]; };
    o.focus_mode_store = [](int ch, int m) { g_record.focus_mode[slot(ch)] = m; };
    o.camera_channel_set = [](int) {};
    o.camera_enable_set = [](int ch, int f) { g_record.enable[slot(ch)] = f; };
    o.camera_enable_get = [](int ch) { return g_record.enable[slot(ch)]; };
    o.camera_ip_get = [](int ch, uint8_t out[4]) {
        std::memcpy(out, g_record.ip[slot(ch)], 4);
        uint32_t v;
        std::memcpy(&v, out, 4);
        return v;
    };
    o.camera_ip_set = [](int ch, const uint8_t ip[4]) {
        std::memcpy(g_record.ip[slot(ch)], ip, 4);
    };
    o.camera_port_get = [](int ch) { return static_cast<int>(g_record.port[slot(ch)]); };
    o.camera_port_set = [](int ch, uint16_t p) { g_record.port[slot(ch)] = p; };
    o.camera_control_save = [] {};
    o.camera_move = [](int, int) {};
    o.camera_pan_tilt_stop = [] {};
    o.camera_pan_tilt_home = [] {};
    o.camera_zoom_tele = [](int) {};
    o.camera_zoom_wide = [](int) {};
    o.camera_zoom_stop = [] {};
    o.camera_zoom_reset = [] {};
    o.camera_focus_far = [](int) {};
    o.camera_focus_near = [](int) {};
    o.camera_focus_stop = [] {};
    o.camera_focus_reset = [] {};
    o.camera_focus_auto_set = [](int) {};
    return o;
}

}  // namespace

PagePanelOps& page_panel_ops() {
    static PagePanelOps ops = stand_in();
    return ops;
}

void page_panel_ops_reset() {
    g_record = LocalCameraRecord{};
    page_panel_ops() = stand_in();
}
