/*
 * Asks the kernel for an interface's IPv4 address through an ioctl on a short-lived datagram
 * socket, and sets the caller's string only on success.
 */
#include "mediacore/runtime/interface_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mediacore/runtime/console.h"

int get_interface_ip(const char* interface_name, std::string& address) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        console_print("socket error: %s\n", std::strerror(errno));
        return -1;
    }
    ifreq request{};
    // Copies at most IFNAMSIZ - 1 characters; the zeroed request supplies the terminator, and a
    // longer name is cut.
    std::strncpy(request.ifr_name, interface_name, IFNAMSIZ - 1);
    request.ifr_addr.sa_family = AF_INET;
    if (::ioctl(fd, SIOCGIFADDR, &request) != 0) {
        // Printed before close, which could change errno.
        console_print("ioctl error: %s\n", std::strerror(errno));
        ::close(fd);
        return -1;
    }
    ::close(fd);
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    console_print("interfac: %s, ip: %s\n", request.ifr_name, text);
    address = text;
    return 0;
}
