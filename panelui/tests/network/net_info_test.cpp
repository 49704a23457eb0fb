// The parsers of the system tools' output, the version file, the first local address and the
// older DHCP/static switch (recorded commands).
#include "panelui/network/net_info.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/command_runner.h"
#include "platform/testing/sandbox.h"

namespace {

// Checks that tool output and configuration text become exact bytes and flags in a NetInfo, and
// that the version number, the address report and the mode switch give exact results. The parsers
// are fed literal strings and write into one shared record, so later checks rely on what earlier
// calls left there. Tests that depend on files or commands first set up a temporary root, and
// clear the recorded commands before the calls whose commands they compare.
std::string four(const uint8_t* a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
}

TEST(NetInfo, ParsersOfTheToolsOutput) {
    NetInfo info{};
    net_info_parse_ifconfig(
        "eth0      Link encap:Ethernet  HWaddr 02:1A:2B:3C:4D:5E  \n"
        "          inet addr:192.168.5.100  Bcast:192.168.5.255  Mask:255.255.255.0\n",
        &info);
    EXPECT_STREQ(info.name, "eth0");
    EXPECT_EQ(std::memcmp(info.mac, "\x02\x1A\x2B\x3C\x4D\x5E", 6), 0);
    EXPECT_EQ(four(info.address), "192.168.5.100");
    EXPECT_EQ(four(info.netmask), "255.255.255.0");

    net_info_parse_route("default via 192.168.5.254 dev eth0\n192.168.5.0/24 dev eth0\n", &info);
    EXPECT_EQ(four(info.gateway), "192.168.5.254");
    net_info_parse_resolv("# local\nnameserver 8.8.4.4\n", &info);
    EXPECT_EQ(four(info.name_server), "8.8.4.4");

    // Missing or malformed fields leave what was there.
    net_info_parse_ifconfig("lo\nnothing here", &info);
    net_info_parse_route("default via 300.1.1.1\n", &info);
    EXPECT_EQ(four(info.address), "192.168.5.100");
    EXPECT_EQ(four(info.gateway), "192.168.5.254");

    // Text that names eth0 gives 0 and text without it gives 1. The second call has to overwrite
    // the 0 left by the first, so the flag is set on both outcomes.
    net_info_parse_dhcpcd("hostname\ninterface eth0\nstatic ip_address=1.2.3.4/24\n", "eth0",
                          &info);
    EXPECT_EQ(info.dhcp, 0);
    net_info_parse_dhcpcd("hostname\n", "eth0", &info);
    EXPECT_EQ(info.dhcp, 1);
}

TEST(NetInfo, SystemVersionAndFiles) {
    testing_support::SandboxRoot root;
    EXPECT_EQ(net_system_version(), 0);
    root.write("etc/issue", "Appliance Linux v3.12 \\n \\l\n");
    // The major number counts 256 and the minor is added: v3.12 gives 780. Without the file the
    // answer is 0.
    EXPECT_EQ(net_system_version(), 3 * 256 + 12);

    root.write("etc/resolv.conf", "nameserver 10.0.0.53\n");
    // An interface line alone, with no static address below it, is enough for dhcp to become 0.
    root.write("etc/dhcpcd.conf", "interface eth0\n");
    host::clear_recorded();
    net_info_read("eth0");
    EXPECT_EQ(four(net_info_get()->name_server), "10.0.0.53");
    EXPECT_EQ(net_info_get()->dhcp, 0);
    EXPECT_EQ(host::recorded_commands(),
              (std::vector<std::string>{"ifconfig eth0", "ip route show"}));
    host::clear_recorded();
    // The name becomes part of a command line, so one that carries a second command must be
    // refused before anything is recorded.
    net_info_read("eth0; reboot");
    EXPECT_TRUE(host::recorded_commands().empty());
}

TEST(NetInfo, FirstLocalAddress) {
    EXPECT_NE(GetLocalIp(), 0u);  // the loopback at least
}

// usb0 and wlan0 lead the print, found wherever they stand in the list or "none"; then the list.
TEST(NetInfo, LocalAddressPrint) {
    // The word stays in network byte order, as inet_pton stores it, which is the form LocalAddress
    // entries and the returned first address use.
    auto word = [](const char* dotted) {
        in_addr a{};
        inet_pton(AF_INET, dotted, &a);
        return a.s_addr;
    };
    struct Case {
        const char* what;
        std::vector<LocalAddress> list;
        const char* text;
        const char* first;
    };
    // In the first case wlan0 stands before usb0 in the list, yet usb0 is printed first. Both
    // appear twice, once in the lead and once in list order. The returned address is that of the
    // list's first entry, here lo, not of the first printed line.
    const Case cases[] = {
        {"both present",
         {{"lo", word("127.0.0.1")}, {"wlan0", word("10.0.0.9")}, {"usb0", word("192.168.7.2")}},
         "usb0: 192.168.7.2\nwlan0: 10.0.0.9\nlo: 127.0.0.1\nwlan0: 10.0.0.9\n"
         "usb0: 192.168.7.2\n",
         "127.0.0.1"},
        {"neither",
         {{"eth0", word("192.168.5.10")}},
         "usb0: none\nwlan0: none\neth0: 192.168.5.10\n",
         "192.168.5.10"},
        {"empty list", {}, "usb0: none\nwlan0: none\n", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        const uint32_t first = local_address_report(c.list.data(), c.list.size(), &text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(first, word(c.first));
    }
}

TEST(NetInfo, OlderSwitchActsOnlyOnAChangeOfMode) {
    testing_support::SandboxRoot root;
    const uint8_t address[4] = {10, 1, 2, 3}, netmask[4] = {255, 0, 0, 0}, zero[4] = {};
    host::clear_recorded();
    EXPECT_EQ(net_dhcp_switch(0, address, zero, netmask, zero), 1);
    // The same mode again returns 0 and records nothing, so three calls leave only the commands of
    // the first and third.
    EXPECT_EQ(net_dhcp_switch(0, address, zero, netmask, zero), 0);
    EXPECT_EQ(net_dhcp_switch(1, address, zero, netmask, zero), 1);
    EXPECT_EQ(host::recorded_commands(),
              (std::vector<std::string>{"ifconfig eth0 down ",
                                        "ifconfig eth0 10.1.2.3 netmask 255.0.0.0 up",
                                        "udhcpc -i eth0 "}));
}

}  // namespace
