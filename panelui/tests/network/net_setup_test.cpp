// Ethernet set-up as recorded command sequences, and the readers of /sys and /proc below a
// temporary device root, and the SIOCGIF helpers on the loopback interface.
#include "panelui/network/net_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "panelui/network/net_state.h"
#include "platform/command_runner.h"
#include "platform/testing/sandbox.h"

namespace {

using Commands = std::vector<std::string>;

const uint8_t kAddress[4] = {192, 168, 1, 100};
const uint8_t kNetmask[4] = {255, 255, 255, 0};
const uint8_t kGateway[4] = {192, 168, 1, 1};
const uint8_t kZero[4] = {0, 0, 0, 0};

// Cases pick entries by index, so the positions matter: 3 is the gateway, 4 the name server and 5
// the final up. The DHCP client is stopped first, since a running one could replace the static
// address. Spaces count too, as the one after "down", because the strings are compared exactly.
const Commands kStatic = {
    "pkill -f \"udhcpc -i eth0\"",
    "ifconfig eth0 down ",
    "ifconfig eth0 192.168.1.100 netmask 255.255.255.0 up",
    "ip route replace default via 192.168.1.1",
    "echo nameserver 192.168.1.1 | tee /etc/resolv.conf > /dev/null",
    "ifconfig eth0 up",
};

Commands joined(std::initializer_list<Commands> parts) {
    Commands out;
    for (const Commands& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(NetSetup, RecordedCommandSequences) {
    testing_support::SandboxRoot root;
    // Creates the tmp folder that holds the command log read at the end of the test.
    root.write("tmp/.keep", "");
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the cases use the
        // constants at namespace level.
        void (*apply)();
        Commands commands;
    };
    const Case cases[] = {
        {"DHCP",
         [] { set_eth_dhcp_v2(1, kAddress, kGateway, kNetmask, kGateway); },
         {"udhcpc -i eth0 &"}},
        {"static", [] { set_eth_dhcp_v2(0, kAddress, kGateway, kNetmask, kGateway); }, kStatic},
        {"static without gateway",
         [] { set_eth_dhcp_v2(0, kAddress, nullptr, kNetmask, kGateway); },
         {kStatic[0], kStatic[1], kStatic[2], kStatic[4], kStatic[5]}},
        {"DHCP then static",
         [] {
             // The DHCP client is started in the background, so the static sequence after it must
             // be complete, beginning with the pkill: one command plus six.
             net_apply_settings(1, kAddress, kGateway, kNetmask, kGateway);
             net_apply_settings(0, kAddress, kGateway, kNetmask, kGateway);
         },
         joined({{"udhcpc -i eth0 &"}, kStatic})},
        {"zero gateway and name server count as absent",
         [] { set_eth_dhcp_v2(0, kAddress, kZero, kNetmask, kZero); },
         {kStatic[0], kStatic[1], kStatic[2], kStatic[5]}},
        {"no address: interface only down and up",
         [] { set_eth_dhcp_v2(0, nullptr, nullptr, kNetmask, nullptr); },
         {kStatic[0], kStatic[1], kStatic[5]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this each case would also see the commands of the cases before it.
        host::clear_recorded();
        c.apply();
        EXPECT_EQ(host::recorded_commands(), c.commands);
    }
    // A person can read what would have been done.
    EXPECT_NE(root.read("tmp/host-commands.log").find("recorded: ifconfig eth0 up"),
              std::string::npos);
}

TEST(NetState, CarrierFile) {
    testing_support::SandboxRoot root;
    struct Case {
        const char* contents;  // nullptr: no file
        bool up;
    };
    for (const Case c :
         {Case{"1\n", true}, Case{"0\n", false}, Case{nullptr, false}, Case{"", false}}) {
        SCOPED_TRACE(c.contents ? c.contents : "missing");
        if (c.contents) root.write("sys/class/net/eth0/carrier", c.contents);
        EXPECT_EQ(net_eth0_link_up(), c.up);
    }
}

TEST(NetState, MacAddressFile) {
    testing_support::SandboxRoot root;
    char mac[32] = "unchanged";
    EXPECT_EQ(net_mac_address_read(0, mac), 0);
    // A failed read must leave the caller's buffer alone. A successful one drops the newline at
    // the end of the file.
    EXPECT_STREQ(mac, "unchanged");
    root.write("sys/class/net/eth0/address", "02:11:22:33:44:55\n");
    EXPECT_EQ(net_mac_address_read(0, mac), 1);
    EXPECT_STREQ(mac, "02:11:22:33:44:55");
}

constexpr char kRouteHead[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(NetState, GatewayFromTheRouteTable) {
    testing_support::SandboxRoot root;
    // Sixteen bytes just hold the longest dotted address, 15 characters, and its terminating zero.
    char text[16] = "unchanged";
    uint32_t word = 7;
    EXPECT_EQ(net_gateway_get("eth0", text), 0);  // no file

    // Neither row may match: veth0 has a default route but only ends in the wanted name, and the
    // eth0 row has a destination other than 0.
    root.write("proc/net/route",
               std::string(kRouteHead) +
                   "veth0\t00000000\t0A0A0A0A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                   "eth0\t0005A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
    // The result 1 says that the table was read, not that a gateway was found. With no default
    // route the output keeps its old value, so a caller must set it beforehand to tell the two
    // apart.
    EXPECT_EQ(net_gateway_get("eth0", text), 1);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(net_gateway_addr_get("eth0", &word), 1);
    EXPECT_EQ(word, 7u);

    // The default route is the second eth0 row, so the search must go on past the first one.
    root.write("proc/net/route",
               std::string(kRouteHead) +
                   "eth0\t0005A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                   "eth0\t00000000\t0105A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    EXPECT_EQ(net_gateway_get("eth0", text), 1);
    EXPECT_STREQ(text, "192.168.5.1");
    EXPECT_EQ(net_gateway_addr_get("eth0", &word), 1);
    // The table's hex word is kept as it stands. On a little-endian machine 0x0105A8C0 lies in
    // memory as C0 A8 05 01, which reads 192.168.5.1.
    EXPECT_EQ(word, 0x0105A8C0u);
}

TEST(NetState, AddressAndNetmaskOfAnInterface) {
    char text[16];
    // These helpers return 0 for success and -1 for failure, unlike the gateway readers, where 0
    // is the failure.
    EXPECT_EQ(net_if_ip_get("lo", text), 0);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(net_if_netmask_get("lo", text), 0);
    EXPECT_STREQ(text, "255.0.0.0");
    uint8_t bytes[4] = {};
    EXPECT_EQ(net_if_netmask_bytes_get("lo", bytes), 0);
    EXPECT_EQ(std::memcmp(bytes, "\xFF\0\0\0", 4), 0);

    EXPECT_EQ(net_if_ip_get("nosuchif0", text), -1);
    EXPECT_EQ(net_if_netmask_get("nosuchif0", text), -1);
    EXPECT_EQ(net_if_netmask_bytes_get("nosuchif0", bytes), -1);
    // A null name is accepted where an unknown one fails, while a null output gives -1.
    EXPECT_EQ(net_if_netmask_get(nullptr, text), 0);
    EXPECT_EQ(net_if_netmask_bytes_get("lo", nullptr), -1);
}

}  // namespace
