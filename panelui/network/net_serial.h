// The Ethernet MAC address derived from the device serial number, the fallback name server, and
// the stored network preferences applied at start-up.
//
// Commands go through the command runner (recorded off the device). The MAC command is built only
// from six byte values in two-digit hexadecimal and the name server from a checked IPv4 address,
// so no text of the serial number or of a setting reaches the shell. Main thread, start-up and
// factory reset.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The locally assigned prefix of the MAC address.
constexpr uint8_t kMacPrefix[4] = {0x8E, 0x1F, 0x64, 0x16};
constexpr int kSerialDigitsFirst = 14;
constexpr int kSerialDigits = 6;

// The MAC address of a 20-character serial number: the prefix, then N >> 8 and N & 0xFF with
// N = characters 14-19 read as six decimal digits (no further check), modulo 65536. False when
// character 14 is 0 (no serial number).
bool mac_from_serial(const char* serial, std::array<uint8_t, 6>* mac);
// The name server written to /etc/resolv.conf at start-up: the setting PEMO_NAME_SERVER when it
// is an IPv4 address, else 8.8.8.8.
std::string fallback_name_server();
// Start-up: the name-server file and the MAC address (when there is a serial number), then the
// stored network preferences.
void net_start_from_serial();
// The MAC address the start set (all zero before, or without a serial number). Main thread.
std::array<uint8_t, 6> net_mac_get();
// The network preferences of UserPref through the network set-up.
void net_apply_from_pref();
// Character i mod 20 of the serial number.
char serial_digit_get(int i);
