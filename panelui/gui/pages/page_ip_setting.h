// The IP Setting panel of the SETTINGS screen: the device's IPv4 address, gateway and netmask, a
// QR code of its web address, DHCP on or off, and with DHCP off the twelve octets edited with the
// rotary encoder. Saved settings live in UserPref and are applied to eth0 by the panel's 500 ms
// timer (through set_eth_dhcp_v2, recorded off the device) when the carrier is up.
//
// Thread: main thread; the network lock serialises the apply with other users of the helpers.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "lvgl.h"

constexpr uint32_t kIpTimerPeriodMs = 500;
constexpr uint32_t kIpRefreshDhcpMs = 5000;
constexpr uint32_t kIpRefreshStaticMs = 3000;

void page_ip_setting_start();
// Leaving the panel: a change not yet applied is applied first, then the timer pauses.
void page_ip_setting_stop();
// 0 none, 1-4 address, 5-8 gateway, 9-12 netmask.
int page_ip_setting_selected_octet();
// Encoder turn: key 78 adds `step`, 77 subtracts it, modulo 256.
void page_ip_setting_octet_step(int key, int step);
// Octet button clicked: row 0 address, 1 gateway, 2 netmask; position 1-4.
void page_ip_setting_octet_click(int row, int position);
void page_ip_setting_dhcp_toggle();
void page_ip_setting_dhcp_set(int on);
void page_ip_setting_save();
void page_ip_setting_apply();
void page_ip_setting_update_ui();
void page_ip_setting_timer_cb(lv_timer_t* timer);
// The panel's input group: DHCP, the twelve octets in row order, Save, back.
std::vector<lv_obj_t*> page_ip_setting_group();
std::mutex& page_ip_setting_net_mutex();
// The network lock taken and given back by callers that cannot hold a guard.
void page_ip_setting_net_lock();
void page_ip_setting_net_unlock();
// No octet selected: the encoder moves the focus again.
void page_ip_setting_selection_clear();
// The DHCP flag in UserPref (in memory: no save, nothing applied).
void page_ip_setting_dhcp_flag_set(int on);

// Read-outs.
const uint8_t* page_ip_setting_octets();  // 12 working octets
bool page_ip_setting_changed();
std::string page_ip_setting_qr_text();
// Tests, with a fresh toolkit: state back to its start (its timer forgotten).
void page_ip_setting_reset();
