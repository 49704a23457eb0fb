/*
 * Brings up the network at start: it derives a MAC address from the serial number, gives it to
 * eth0, and then applies the stored preferences. Without a serial number the name-server and MAC
 * steps are skipped, but the preferences are still applied. The address is kept in one variable
 * that later queries copy, so the start must run before they give anything but zeros.
 */
#include "panelui/network/net_serial.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>

#include "common/time_util.h"
#include "panelui/network/net_setup.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "platform/command_runner.h"

namespace {
constexpr const char* kDefaultNameServer = "8.8.8.8";
constexpr uint32_t kLinkDownMs = 1000;
std::array<uint8_t, 6> g_mac{};  // main thread
}  // namespace

bool mac_from_serial(const char* serial, std::array<uint8_t, 6>* mac) {
    if (!serial || serial[kSerialDigitsFirst] == 0) return false;
    int n = 0;
    // 48 is the character '0'. Digits "123456" give 123456 % 65536 = 57920 = 0xE240, so the
    // address ends in E2:40.
    for (int i = 0; i < kSerialDigits; ++i)
        n = n * 10 + (serial[kSerialDigitsFirst + i] - 48);
    // The cast comes before the remainder because characters that are not digits can make n
    // negative, and the bytes need a value from 0 to 65535.
    const uint32_t v = static_cast<uint32_t>(n) % 65536;
    *mac = {kMacPrefix[0],
            kMacPrefix[1],
            kMacPrefix[2],
            kMacPrefix[3],
            static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v & 0xFF)};
    return true;
}

std::string fallback_name_server() {
    const char* v = std::getenv("PEMO_NAME_SERVER");
    in_addr a;
    if (v && inet_pton(AF_INET, v, &a) == 1) {
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &a, text, sizeof text)) return text;
    }
    return kDefaultNameServer;
}

void net_start_from_serial() {
    std::array<uint8_t, 6> mac{};
    const bool from_serial = mac_from_serial(dev_info_get()->serial, &mac);
    g_mac = from_serial ? mac : std::array<uint8_t, 6>{};
    if (from_serial) {
        host::shell_run("echo nameserver " + fallback_name_server() + " > /etc/resolv.conf");
        std::printf("==========mac %02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1], mac[2], mac[3],
                    mac[4], mac[5]);
        // The interface goes down first because many drivers refuse a new hardware address while
        // it is up.
        host::shell_run("ifconfig eth0 down");
        delay_ms(kLinkDownMs);
        char command[96];
        std::snprintf(command, sizeof command,
                      "ifconfig eth0 hw  ether  %02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1],
                      mac[2], mac[3], mac[4], mac[5]);
        host::shell_run(command);
        host::shell_run("ifconfig eth0 up");
    }
    // Comes last because taking the interface down drops its routes, which settings applied
    // earlier would lose.
    net_apply_from_pref();
}

std::array<uint8_t, 6> net_mac_get() {
    return g_mac;
}

void net_apply_from_pref() {
    const UserPref* pref = user_pref_get();
    net_apply_settings(pref->dhcp, pref->ip, pref->gateway, pref->netmask, pref->name_server);
}

char serial_digit_get(int i) {
    const int n = static_cast<int>(sizeof(devInfo::serial));
    // The second remainder brings negative indexes into range: with 20 characters, -1 gives (-1 +
    // 20) % 20 = 19, the last one.
    return dev_info_get()->serial[((i % n) + n) % n];
}
