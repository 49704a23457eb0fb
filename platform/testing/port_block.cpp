/*
 * Looks for a run of consecutive loopback ports by random trial. Each candidate block is first
 * bound port by port for TCP and UDP, then claimed through port_reserve, and the first block that
 * passes both steps is returned.
 */
#include "platform/testing/port_block.h"

#include "platform/testing/port_reserve.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace testing_support {
namespace {

// The socket is closed again at once, so the answer holds only for the moment of the call.
bool free_for(int type, int port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

}  // namespace

int free_port_block(int count) {
    constexpr int kFirst = 10000;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    if (!(range >> low >> high)) low = 32768;
    // The highest start whose block still ends below the range: with low 32768 and count 10, last
    // is 32758 and that block ends at 32767.
    const int last = low - count;
    if (last - kFirst < 1000) return -1;
    std::minstd_rand pick(static_cast<unsigned>(std::random_device{}()) ^
                          static_cast<unsigned>(getpid()));
    for (int tries = 0; tries < 1000; ++tries) {
        const int first = kFirst + static_cast<int>(pick() % unsigned(last - kFirst + 1));
        bool free = true;
        for (int port = first; free && port < first + count; ++port)
            free = free_for(SOCK_STREAM, port) && free_for(SOCK_DGRAM, port);
        // Claimed port by port: a block another test process holds in part is passed over (the
        // ports claimed before the clash stay this process's, unused).
        for (int port = first; free && port < first + count; ++port)
            free = port_reserve(port);
        if (free) return first;
    }
    return -1;
}

}  // namespace testing_support
