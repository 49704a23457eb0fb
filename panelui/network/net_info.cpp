/*
 * Reads network settings by running the system's tools and picking known labels out of their text,
 * and can switch eth0 between DHCP and a static address. A read feeds each tool's output or
 * settings file to its parser, and all parsers fill one shared record that callers see through a
 * pointer. That record is not cleared between reads, so a label that is missing leaves the earlier
 * value standing. The local address report is separate: it asks the kernel through an ioctl and
 * keeps nothing.
 */
#include "panelui/network/net_info.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "common/regular_file.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"

namespace {

NetInfo g_info{};
// Lives only in memory, so the first switch after a program start acts whatever state the
// interface is in.
int g_switch_mode = -1;  // the mode the older switch applied last; -1 none yet

bool scan_four(const char* at, const char* format, uint8_t out[4]) {
    unsigned v[4];
    if (!at || std::sscanf(at, format, &v[0], &v[1], &v[2], &v[3]) != 4) return false;
    for (int i = 0; i < 4; ++i)
        if (v[i] > 255) return false;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v[i]);
    return true;
}

// The system's small settings files: only a regular file, never waiting on a FIFO.
constexpr size_t kDeviceFileMaxBytes = 64 * 1024;

std::string read_device_file(const char* absolute) {
    const std::string path = host::device_path(absolute);
    std::string text, refusal;
    const RegularFileResult result =
        regular_file_read_named(path, kDeviceFileMaxBytes, &text, &refusal);
    if (!refusal.empty()) std::printf("settings file %s\n", refusal.c_str());
    // A file that cannot be read becomes empty text, in which the parsers find no label.
    return result == RegularFileResult::Ok ? text : std::string();
}

std::string dotted(const uint8_t* a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return text;
}

}  // namespace

void net_info_parse_ifconfig(const char* text, NetInfo* info) {
    if (!text || !info) return;
    // The interface name runs up to the first two spaces.
    const char* gap = std::strstr(text, "  ");
    // The strict comparison keeps a byte for the terminator; a name of 16 characters or more is
    // left out rather than cut.
    if (gap && gap > text && static_cast<size_t>(gap - text) < sizeof info->name) {
        std::memcpy(info->name, text, static_cast<size_t>(gap - text));
        info->name[gap - text] = '\0';
    }
    if (const char* hw = std::strstr(text, "HWaddr ")) {
        // The six values go through a temporary so that a partly readable address does not
        // overwrite part of the stored one.
        unsigned m[6];
        if (std::sscanf(hw, "HWaddr %x:%x:%x:%x:%x:%x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) ==
            6)
            for (int i = 0; i < 6; ++i)
                info->mac[i] = static_cast<uint8_t>(m[i]);
    }
    scan_four(std::strstr(text, "inet addr:"), "inet addr:%u.%u.%u.%u", info->address);
    scan_four(std::strstr(text, "Mask:"), "Mask:%u.%u.%u.%u", info->netmask);
}

void net_info_parse_route(const char* text, NetInfo* info) {
    if (!text || !info) return;
    scan_four(std::strstr(text, "default via "), "default via %u.%u.%u.%u", info->gateway);
}

void net_info_parse_resolv(const char* text, NetInfo* info) {
    if (!text || !info) return;
    scan_four(std::strstr(text, "nameserver "), "nameserver %u.%u.%u.%u", info->name_server);
}

void net_info_parse_dhcpcd(const char* text, const char* interface, NetInfo* info) {
    if (!text || !interface || !info) return;
    // DHCP is the assumption until a line names the interface, so empty text, and with it an
    // unreadable file, gives 1. Null text returns earlier and leaves the flag alone.
    info->dhcp = 1;
    std::istringstream lines(text);
    std::string line;
    const std::string key = std::string("interface ") + interface;
    while (std::getline(lines, line))
        if (line.find(key) != std::string::npos) info->dhcp = 0;
}

void net_info_read(const char* interface) {
    if (!interface) return;
    const std::string name = interface;
    // Only a plain interface name reaches the shell.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return;
    net_info_parse_ifconfig(host::shell_capture("ifconfig " + name).c_str(), &g_info);
    net_info_parse_route(host::shell_capture("ip route show").c_str(), &g_info);
    net_info_parse_resolv(read_device_file("/etc/resolv.conf").c_str(), &g_info);
    net_info_parse_dhcpcd(read_device_file("/etc/dhcpcd.conf").c_str(), interface, &g_info);
    // Depends on the parse just above: the copy is made only while the file does not name this
    // interface, so it holds a set-up without a static entry for it.
    if (g_info.dhcp) host::shell_run("cp /etc/dhcpcd.conf /etc/dhcpcd.conf.dhcp");
}

const NetInfo* net_info_get() {
    return &g_info;
}

int net_system_version() {
    const std::string text = read_device_file("/etc/issue");
    // Only the first 'v' in the text is tried, so the version must come before any other word with
    // that letter. "v2.5" gives 2 * 256 + 5 = 517.
    const size_t at = text.find('v');
    int major = 0, minor = 0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "v%d.%d", &major, &minor) != 2)
        return 0;
    return major * 256 + minor;
}

// Builds the text in two passes: the two fixed names first, each with a line even when absent,
// then the whole list in its own order. A present usb0 therefore shows up twice. The answer
// depends on list order alone, with no interface preferred, and `text` may be null.
uint32_t local_address_report(const LocalAddress* list, size_t count, std::string* text) {
    auto dotted_of = [](uint32_t address) {
        in_addr a{};
        a.s_addr = address;
        char out[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a, out, sizeof out);
        return std::string(out);
    };
    uint32_t found = 0;
    std::string out;
    // The two interfaces a technician asks about first: the USB gadget and the wireless link.
    for (const char* wanted : {"usb0", "wlan0"}) {
        std::string line = std::string(wanted) + ": none\n";
        for (size_t i = 0; i < count; ++i)
            if (std::strcmp(list[i].name, wanted) == 0) {
                line = std::string(wanted) + ": " + dotted_of(list[i].address) + "\n";
                break;
            }
        out += line;
    }
    for (size_t i = 0; i < count; ++i) {
        out += std::string(list[i].name) + ": " + dotted_of(list[i].address) + "\n";
        // An address of 0 is still printed but not taken as the answer, since 0 is how the caller
        // learns that none was found.
        if (!found && list[i].address != 0) found = list[i].address;
    }
    if (text) *text = out;
    return found;
}

uint32_t GetLocalIp() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    ifreq requests[16];
    ifconf conf{};
    // Goes in as the size of the buffer in bytes and comes back as the bytes the kernel filled,
    // from which the number of entries is computed. At most 16 entries fit.
    conf.ifc_len = sizeof requests;
    conf.ifc_req = requests;
    LocalAddress list[16] = {};
    size_t count = 0;
    if (ioctl(fd, SIOCGIFCONF, &conf) == 0) {
        const int listed = conf.ifc_len / static_cast<int>(sizeof(ifreq));
        for (int i = 0; i < listed && count < 16; ++i, ++count) {
            // A kernel name can fill all 16 bytes without a terminator, so the precision bounds
            // the read and the 17-byte target has room to end it.
            std::snprintf(list[count].name, sizeof list[count].name, "%.*s",
                          static_cast<int>(sizeof requests[i].ifr_name), requests[i].ifr_name);
            list[count].address =
                reinterpret_cast<const sockaddr_in*>(&requests[i].ifr_addr)->sin_addr.s_addr;
        }
    }
    close(fd);
    std::string text;
    const uint32_t found = local_address_report(list, count, &text);
    std::fputs(text.c_str(), stdout);
    return found;
}

int net_dhcp_switch(int dhcp, const uint8_t* address, const uint8_t* gateway,
                    const uint8_t* netmask, const uint8_t* name_server) {
    const int mode = dhcp ? 1 : 0;
    // Only the mode is compared, so a call with new static addresses while already static runs
    // nothing and answers 0.
    if (mode == g_switch_mode) return 0;
    // Remembered before the commands run, and their results are not looked at: 1 means the
    // commands were issued, not that they worked.
    g_switch_mode = mode;
    if (mode) {
        host::shell_run("udhcpc -i eth0 ");
        return 1;
    }
    host::shell_run("ifconfig eth0 down ");
    // Each part is optional. Without both address and netmask the interface is not configured
    // again after the down above, and an all-zero gateway or name server counts as not set.
    if (address && netmask)
        host::shell_run("ifconfig eth0 " + dotted(address) + " netmask " + dotted(netmask) + " up");
    if (gateway && (gateway[0] | gateway[1] | gateway[2] | gateway[3]))
        host::shell_run("ip route replace default via " + dotted(gateway));
    if (name_server && (name_server[0] | name_server[1] | name_server[2] | name_server[3]))
        host::shell_run("echo nameserver " + dotted(name_server) +
                        " | tee /etc/resolv.conf > /dev/null");
    return 1;
}
