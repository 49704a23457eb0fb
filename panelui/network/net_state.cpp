/*
 * Reads the live state of a network interface from two kinds of source: small kernel text files
 * opened below the device root, and address ioctls on a short-lived socket. Each call opens its
 * source, reads it and closes it again, so nothing is cached and two calls may see different
 * states. Both gateway readers share one parser of the route table, and the four-byte netmask is
 * parsed from the dotted text of its sibling. Success is 0 for the address and netmask getters but
 * 1 for the MAC and gateway readers.
 */
#include "panelui/network/net_state.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/device_refusal.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

// The interface's state decides the address shown and the cameras' commands: never a file
// reached through a link out of the device root.
FILE* open_device_file(const char* absolute) {
    const std::string path = host::device_path(absolute);
    FILE* file = host::device_fopen(path, "r");
    // errno must still be the one device_fopen left, so no other call may come between the open
    // and this report.
    if (!file) device_refusal_tell(path, errno);
    return file;
}

// SIOCGIF* address query into `out`; false after printing `error_text`.
bool if_address(const char* interface, unsigned long request, in_addr* out,
                const char* socket_error, const char* ioctl_error) {
    // The socket only gives the ioctl something to work on; no datagram is sent through it.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        std::printf("%s\n", socket_error);
        return false;
    }
    ifreq req{};
    std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", interface);
    req.ifr_addr.sa_family = AF_INET;
    const bool ok = ioctl(fd, request, &req) == 0;
    close(fd);
    if (!ok) {
        std::printf("%s\n", ioctl_error);
        return false;
    }
    *out = reinterpret_cast<sockaddr_in*>(&req.ifr_addr)->sin_addr;
    return true;
}

// The first route of the interface with the gateway flag; false when the file is missing.
bool route_gateway(const char* interface, uint32_t* gateway, bool* found) {
    *found = false;
    FILE* f = open_device_file("/proc/net/route");
    if (!f) return false;
    char line[200];
    while (std::fgets(line, sizeof line, f)) {
        unsigned destination = 0, gw = 0, flags = 0, mask = 0;
        // The table's heading line fails here: "Destination" yields the hex digits "De" and then
        // stops the scan, so fewer than four fields are converted.
        if (std::sscanf(line, "%*s %x %x %x %*x %*x %*x %x %*x %*x %*x\n", &destination, &gw,
                        &flags, &mask) != 4)
            continue;
        // The name must be the line's first field, so "eth0" does not match "veth0".
        const size_t n = std::strlen(interface);
        if (std::strncmp(line, interface, n) != 0 || (line[n] != ' ' && line[n] != '\t')) continue;
        if (flags & 2) {
            *gateway = gw;
            *found = true;
            break;
        }
    }
    std::fclose(f);
    return true;
}

}  // namespace

bool net_eth0_link_up() {
    FILE* f = open_device_file("/sys/class/net/eth0/carrier");
    if (!f) return false;
    // Reading the carrier of an interface that is down fails in the kernel; fgetc then gives EOF,
    // which counts as no link.
    const int first = std::fgetc(f);
    std::fclose(f);
    return first == '1';
}

int net_mac_address_read(int /*ignored*/, char* destination) {
    FILE* f = open_device_file("/sys/class/net/eth0/address");
    if (!f) {
        std::printf("Error opening file\n");
        return 0;
    }
    char text[19] = {};
    const size_t n = std::fread(text, 1, 18, f);
    std::fclose(f);
    // "aa:bb:cc:dd:ee:ff" and its line end make 18 bytes, so the line end at index 17 becomes the
    // terminator and is copied with the text. An empty file gives an empty string.
    if (n > 0) text[n - 1] = '\0';
    std::printf("MAC Address: %s\n", text);
    if (destination) std::memcpy(destination, text, n ? n : 1);
    return 1;
}

int net_if_ip_get(const char* interface, char* destination) {
    if (!interface || !destination) return -1;
    std::memset(destination, 0, 8);
    in_addr address{};
    if (!if_address(interface, SIOCGIFADDR, &address, "socket error", "ioctl error")) return -1;
    inet_ntop(AF_INET, &address, destination, INET_ADDRSTRLEN);
    return 0;
}

int net_if_netmask_get(const char* interface, char* text) {
    if (!interface || !text) return 0;
    in_addr mask{};
    if (!if_address(interface, SIOCGIFNETMASK, &mask, "socket() error", "ioctl() error")) return -1;
    inet_ntop(AF_INET, &mask, text, 16);
    std::printf("Netmask: %s\n", text);
    return 0;
}

int net_if_netmask_bytes_get(const char* interface, uint8_t bytes[4]) {
    if (!interface || !bytes) return -1;
    char text[16] = {};
    if (net_if_netmask_get(interface, text) != 0 || !text[0]) return -1;
    unsigned a, b, c, d;
    if (std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return -1;
    bytes[0] = static_cast<uint8_t>(a);
    bytes[1] = static_cast<uint8_t>(b);
    bytes[2] = static_cast<uint8_t>(c);
    bytes[3] = static_cast<uint8_t>(d);
    return 0;
}

int net_gateway_get(const char* interface, char* text) {
    uint32_t gw = 0;
    bool found = false;
    if (!route_gateway(interface, &gw, &found)) return 0;
    // The lowest byte is the first number: 0x0101A8C0 prints as 192.168.1.1.
    if (found && text)
        std::sprintf(text, "%d.%d.%d.%d", gw & 0xFF, (gw >> 8) & 0xFF, (gw >> 16) & 0xFF,
                     (gw >> 24) & 0xFF);
    return 1;
}

int net_gateway_addr_get(const char* interface, uint32_t* word) {
    uint32_t gw = 0;
    bool found = false;
    if (!route_gateway(interface, &gw, &found)) return 0;
    if (found && word) *word = gw;
    return 1;
}
