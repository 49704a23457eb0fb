/*
 * Holds twelve working octets that the labels, the QR code and the encoder edits share, and copies
 * them to and from UserPref. Save and the DHCP calls store into UserPref and raise a changed flag.
 * The panel timer, or leaving the panel, turns that flag into one apply to eth0, so several quick
 * changes cost one reconfiguration. An apply then arms a soft timer that loads the octets again:
 * from the interface when DHCP is on and the carrier is up, otherwise from UserPref.
 */
#include "panelui/gui/pages/page_ip_setting.h"

#include <cstdio>
#include <cstring>

#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/network/net_setup.h"
#include "panelui/network/net_state.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/settings/settings_store.h"

namespace {

constexpr const char* kIf = "eth0";
constexpr uint32_t kSelectedGreen = 0x2FDA64;

// `selected` counts from 1 so that 0 can mean none; the octet it names is octets[selected - 1].
struct IpState {
    uint8_t octets[12] = {};  // address, gateway, netmask
    int selected = 0;
    bool changed = false;
    lv_timer_t* timer = nullptr;
    // The address text of the last refresh, kept even when the QR widget is not built.
    std::string qr;
};
IpState g;

ScreenSet* ip_ui() {
    return &g_screen_set;
}

// Takes an index from 0 to 11 and does not check it. The table is filled from the screen set on
// each call, so a screen built later is picked up; an entry may be null.
lv_obj_t* octet_label(int index) {
    ScreenSet* u = ip_ui();
    lv_obj_t* labels[12] = {
        u->setting_ip_1_btn_label,   u->setting_ip_2_btn_label,   u->setting_ip_3_btn_label,
        u->setting_ip_4_btn_label,   u->setting_gw_1_btn_label,   u->setting_gw_2_btn_label,
        u->setting_gw_3_btn_label,   u->setting_gw_4_btn_label,   u->setting_mask_1_btn_label,
        u->setting_mask_2_btn_label, u->setting_mask_3_btn_label, u->setting_mask_4_btn_label};
    return labels[index];
}

lv_obj_t* octet_box(int index) {
    ScreenSet* u = ip_ui();
    lv_obj_t* boxes[12] = {u->setting_ip_1_btn,   u->setting_ip_2_btn,   u->setting_ip_3_btn,
                           u->setting_ip_4_btn,   u->setting_gw_1_btn,   u->setting_gw_2_btn,
                           u->setting_gw_3_btn,   u->setting_gw_4_btn,   u->setting_mask_1_btn,
                           u->setting_mask_2_btn, u->setting_mask_3_btn, u->setting_mask_4_btn};
    return boxes[index];
}

// The byte the encoder changes is marked green (the edited state, which outweighs the focus
// look), the others keep their look.
void select(int octet) {
    g.selected = octet;
    for (int i = 0; i < 12; ++i) {
        lv_obj_t* box = octet_box(i);
        if (!box) continue;
        lv_obj_set_style_bg_color(box, lv_color_hex(kSelectedGreen),
                                  LV_PART_MAIN | LV_STATE_EDITED);
        // `octet` counts from 1 and `i` from 0: 5 marks box 4, the first gateway byte. 0 matches
        // no box and so clears the mark everywhere.
        if (i + 1 == octet)
            lv_obj_add_state(box, LV_STATE_EDITED);
        else
            lv_obj_clear_state(box, LV_STATE_EDITED);
    }
}

void octet_show(int index) {
    lv_obj_t* l = octet_label(index);
    if (!l) return;
    char t[8];
    std::snprintf(t, sizeof t, "%d", g.octets[index]);
    lv_label_set_text(l, t);
}

void switch_show(bool on) {
    lv_obj_t* sw = ip_ui()->setting_dhcp_sw;
    if (!sw) return;
    if (on)
        lv_obj_add_state(sw, LV_STATE_CHECKED);
    else
        lv_obj_clear_state(sw, LV_STATE_CHECKED);
}

// Called on a refresh and on Save, not on an encoder step, so the code keeps the earlier address
// while an octet is being edited.
void qr_refresh() {
    char t[32];
    std::snprintf(t, sizeof t, "http://%d.%d.%d.%d", g.octets[0], g.octets[1], g.octets[2],
                  g.octets[3]);
    g.qr = t;
    if (ip_ui()->setting_ip_qrcode)
        lv_qrcode_update(ip_ui()->setting_ip_qrcode, t, static_cast<uint32_t>(std::strlen(t)));
}

// The function's address also identifies the soft timer: the reset stops it with this same
// pointer.
void refresh_timer_cb() {
    page_ip_setting_update_ui();
}

void apply_if_changed() {
    if (!g.changed) return;
    page_ip_setting_apply();
    g.changed = false;
}

}  // namespace

// The mutex is not recursive: a thread that holds it must give it back before calling
// page_ip_setting_apply, or page_ip_setting_stop with a change pending.
std::mutex& page_ip_setting_net_mutex() {
    static std::mutex m;
    return m;
}

void page_ip_setting_net_lock() {
    page_ip_setting_net_mutex().lock();
}

void page_ip_setting_net_unlock() {
    page_ip_setting_net_mutex().unlock();
}

void page_ip_setting_selection_clear() {
    select(0);
}

void page_ip_setting_dhcp_flag_set(int on) {
    user_pref_get()->dhcp = on ? 1 : 0;
}

std::vector<lv_obj_t*> page_ip_setting_group() {
    ScreenSet* u = ip_ui();
    return {u->setting_dhcp_btn,   u->setting_ip_1_btn,    u->setting_ip_2_btn,
            u->setting_ip_3_btn,   u->setting_ip_4_btn,    u->setting_gw_1_btn,
            u->setting_gw_2_btn,   u->setting_gw_3_btn,    u->setting_gw_4_btn,
            u->setting_mask_1_btn, u->setting_mask_2_btn,  u->setting_mask_3_btn,
            u->setting_mask_4_btn, u->setting_ip_save_btn, u->setting_ip_back_btn};
}

// Replaces the working octets, so edits not yet saved give way to the loaded values. With the
// panel hidden the octets and the QR code are still refreshed; only the switch and the octet
// labels are left alone.
void page_ip_setting_update_ui() {
    const bool shown = page_setting_ip_panel_is_shown();
    UserPref* p = user_pref_get();
    if (shown) switch_show(p->dhcp != 0);
    if (p->dhcp && net_eth0_link_up()) {
        char t[32] = {};
        if (net_if_ip_get(kIf, t) == 0) {
            // Parsed into a local array first, so an incomplete address leaves the previous octets
            // whole.
            int a[4] = {};
            if (std::sscanf(t, "%d.%d.%d.%d", &a[0], &a[1], &a[2], &a[3]) == 4)
                for (int i = 0; i < 4; ++i)
                    g.octets[i] = static_cast<uint8_t>(a[i]);
        }
        char mask[16] = {};
        net_if_netmask_get(kIf, mask);
        std::printf("==dbg %s,%d,gateway:%s \n", __func__, __LINE__, mask);
        net_if_netmask_bytes_get(kIf, g.octets + 8);
        char gw[16] = {};
        net_gateway_get(kIf, gw);
        std::printf("==dbg %s,%d,gateway:%s \n", __func__, __LINE__, gw);
        uint32_t word = 0;
        // The first octet sits in the low byte: 0x0101A8C0 gives 192, 168, 1, 1. On any other
        // result the old gateway octets stay.
        if (net_gateway_addr_get(kIf, &word) == 1)
            for (int i = 0; i < 4; ++i)
                g.octets[4 + i] = static_cast<uint8_t>(word >> (8 * i));
        std::printf("=====dbg %s,%d ,gateway:%d,%d,%d,%d ---\n", __func__, __LINE__, g.octets[4],
                    g.octets[5], g.octets[6], g.octets[7]);
    } else {
        std::memcpy(g.octets, p->ip, 4);
        std::memcpy(g.octets + 4, p->gateway, 4);
        std::memcpy(g.octets + 8, p->netmask, 4);
    }
    if (shown)
        for (int i = 0; i < 12; ++i)
            octet_show(i);
    qr_refresh();
}

void page_ip_setting_start() {
    page_ip_setting_selection_clear();
    page_ip_setting_update_ui();
    if (!g.timer)
        g.timer = lv_timer_create(page_ip_setting_timer_cb, kIpTimerPeriodMs, nullptr);
    else
        lv_timer_resume(g.timer);
    // Makes the timer due at once, so a pending change need not wait a full period.
    lv_timer_ready(g.timer);
    page_ip_setting_selection_clear();
}

void page_ip_setting_stop() {
    page_ip_setting_selection_clear();
    // Must happen here: the timer callback ignores a hidden panel, and the timer is about to be
    // paused.
    apply_if_changed();
    if (g.timer) lv_timer_pause(g.timer);
}

int page_ip_setting_selected_octet() {
    return g.selected;
}

void page_ip_setting_octet_step(int key, int step) {
    if (g.selected < 1 || g.selected > 12) return;
    const int i = g.selected - 1;
    int v = g.octets[i];
    if (key == 78) v += step;
    if (key == 77) v -= step;
    // Adding 256 before the second modulo brings negative results back into range: 3 - 5 = -2
    // becomes 254, and 250 + 10 = 260 becomes 4. Only the working copy changes; Save stores it.
    g.octets[i] = static_cast<uint8_t>(((v % 256) + 256) % 256);
    octet_show(i);
}

void page_ip_setting_octet_click(int row, int position) {
    if (row < 0 || row > 2 || position < 1 || position > 4) return;
    // Row 1, position 3 gives 7, the third gateway byte. Clicking the selected octet again
    // deselects it.
    const int index = row * 4 + position;
    if (g.selected == index) {
        select(0);
        return;
    }
    select(user_pref_get()->dhcp ? 0 : index);
}

void page_ip_setting_dhcp_toggle() {
    UserPref* p = user_pref_get();
    p->dhcp = p->dhcp ? 0 : 1;
    user_pref_save();
    g.changed = true;
    if (p->dhcp) select(0);  // addresses come from the server: nothing to edit
    switch_show(p->dhcp != 0);
}

void page_ip_setting_dhcp_set(int on) {
    UserPref* p = user_pref_get();
    const uint8_t flag = on ? 1 : 0;
    if (p->dhcp != flag) {
        p->dhcp = flag;
        user_pref_save();
    }
    // Raised even when the flag already had this value, so setting it again also leads to a new
    // apply. The switch widget is not touched here; the refresh after the apply brings it in line.
    g.changed = true;
    if (flag) select(0);
}

void page_ip_setting_save() {
    UserPref* p = user_pref_get();
    std::memcpy(p->ip, g.octets, 4);
    std::memcpy(p->gateway, g.octets + 4, 4);
    std::memcpy(p->netmask, g.octets + 8, 4);
    user_pref_save();
    g.changed = true;
    qr_refresh();
    if (ip_ui()->setting_ip_save_btn)
        lv_obj_add_state(ip_ui()->setting_ip_save_btn, LV_STATE_FOCUS_KEY);
}

void page_ip_setting_apply() {
    const UserPref* p = user_pref_get();
    if (net_eth0_link_up()) {
        // Held only around the interface call; arming the refresh needs no lock.
        std::lock_guard<std::mutex> lock(page_ip_setting_net_mutex());
        set_eth_dhcp_v2(p->dhcp, p->ip, p->gateway, p->netmask, p->name_server);
    }
    soft_timer_start(refresh_timer_cb, p->dhcp ? kIpRefreshDhcpMs : kIpRefreshStaticMs);
}

void page_ip_setting_timer_cb(lv_timer_t*) {
    // While the panel is hidden the changed flag stays up, to be handled by a later tick or by
    // page_ip_setting_stop.
    if (!page_setting_ip_panel_is_shown()) return;
    std::printf("---%s----\r\n", "page_ip_setting_timer_cb");
    apply_if_changed();
}

const uint8_t* page_ip_setting_octets() {
    return g.octets;
}
bool page_ip_setting_changed() {
    return g.changed;
}
std::string page_ip_setting_qr_text() {
    return g.qr;
}

void page_ip_setting_reset() {
    // Stopped first, so that a refresh armed by an earlier apply does not load octets into the
    // fresh state.
    soft_timer_stop(refresh_timer_cb);
    g = IpState{};  // the toolkit that held the timer is gone
}
