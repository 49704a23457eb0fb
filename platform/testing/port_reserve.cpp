#include "platform/testing/port_reserve.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace testing_support {

bool port_reserve(int port) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without sockets nothing can be claimed; the port's own check still stands.
    if (fd < 0) return true;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An abstract name: a zero byte first, no file anywhere.
    const int length =
        std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "appliance-test-port-%d", port);
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
        close(fd);
        return false;
    }
    // Kept open on purpose: the claim lasts as long as the process.
    return true;
}

}  // namespace testing_support
