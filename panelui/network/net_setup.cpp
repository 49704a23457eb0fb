#include "panelui/network/net_setup.h"

#include <cstdio>
#include <string>

#include "platform/command_runner.h"

namespace {

bool present(const uint8_t* address) {
    return address && (address[0] | address[1] | address[2] | address[3]) != 0;
}

std::string setup_dotted(const uint8_t* a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return text;
}

// Runs one command; a failure is logged, never hidden. `quiet_status` is a status that means
// "nothing to do" for this command (pkill finding no client).
int run(const std::string& command, int quiet_status = -1) {
    const int status = host::shell_run(command);
    std::printf("==*****dbg %s,%d,cmd:%s --\n", "set_eth_dhcp_v2", __LINE__, command.c_str());
    if (status != 0 && status != quiet_status) {
        std::printf("set_eth_dhcp_v2: \"%s\" failed with status %d\n", command.c_str(), status);
        return 1;
    }
    return 0;
}

}  // namespace

int set_eth_dhcp_v2(uint8_t dhcp, const uint8_t* address, const uint8_t* gateway,
                    const uint8_t* netmask, const uint8_t* name_server) {
    if (dhcp) return run("udhcpc -i eth0 &");
    int failed = 0;
    // A DHCP client left running would put its own address and route back at its next renewal.
    failed += run("pkill -f \"udhcpc -i eth0\"", 1);
    failed += run("ifconfig eth0 down ");
    if (address && netmask)
        failed += run("ifconfig eth0 " + setup_dotted(address) + " netmask " +
                      setup_dotted(netmask) + " up");
    if (present(gateway)) {
        // "replace" also succeeds when an old default route is still there, which "add" refuses.
        const std::string route = "ip route replace default via " + setup_dotted(gateway);
        std::printf("cmdstr_c: %s\n", route.c_str());
        failed += run(route);
    }
    if (present(name_server))
        failed += run("echo nameserver " + setup_dotted(name_server) +
                      " | tee /etc/resolv.conf > /dev/null");
    failed += run("ifconfig eth0 up");
    return failed;
}

void net_apply_settings(uint8_t dhcp, const uint8_t* address, const uint8_t* gateway,
                        const uint8_t* netmask, const uint8_t* name_server) {
    set_eth_dhcp_v2(dhcp, address, gateway, netmask, name_server);
}
