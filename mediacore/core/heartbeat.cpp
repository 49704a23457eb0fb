/*
 * Sends a short greeting to a local TCP port again and again from a detached thread, and
 * reconnects whenever a send fails.
 */
#include "mediacore/core/heartbeat.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "common/time_util.h"
#include "platform/host_paths.h"

namespace {

int connect_loopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void* heartbeat_entry(void*) {
    heartbeat_thread();
    return nullptr;
}

}  // namespace

void heartbeat_thread() {
    const int port = host::port(9999);
    int fd = connect_loopback(port);
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by
        // default end the process. A missing descriptor is treated as a failed send.
        ssize_t sent = fd >= 0 ? send(fd, "Hello", 5, MSG_NOSIGNAL) : -1;
        if (sent <= 0) {
            if (fd >= 0) close(fd);
            // The new connection gets its first greeting on the next pass, so the 2 s pause also
            // spaces out connection attempts.
            fd = connect_loopback(port);
        }
        delay_ms(2000);
    }
}

void heartbeat_start() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, heartbeat_entry, nullptr) != 0) {
        std::printf("create thread failed...\r\n");
        return;
    }
    pthread_detach(thread);
}
