/*
 * Binds a UDP socket and runs one thread that receives into a single reused buffer and passes the
 * datagrams to the record's callback. The caller and that thread share the record's running flag
 * and socket: start fills in both before the thread exists, and stop clears the flag before it
 * wakes the thread. Init clears callback and user, so the owner sets them after init and before
 * start.
 */
#include "mediacore/outputs/udp/udp_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/thread_start.h"

namespace {
void receive_loop(udp_server* s) {
    std::vector<uint8_t> buffer(kUdpServerBuffer);
    while (s->running) {
        // Set again on each pass because recvfrom overwrites it with the size of the address it
        // stored.
        socklen_t len = sizeof s->peer;
        const ssize_t n = recvfrom(s->socket, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&s->peer), &len);
        if (!s->running) break;  // shut down by udp_server_stop
        if (n < 0) {
            if (errno == EINTR) continue;
            std::printf("client disconnected.\n");
            std::fflush(stdout);
            break;
        }
        // The buffer is wiped and reused once the callback returns, so a callback that keeps the
        // data has to copy it. The length may be 0.
        if (s->callback) s->callback(s, buffer.data(), static_cast<int>(n), s->peer);
        std::memset(buffer.data(), 0, static_cast<size_t>(n));
    }
    s->running = 0;
}
}  // namespace

void udp_server_init(udp_server* s, int socket_value) {
    if (!s || s->thread.joinable()) return;
    s->first_word = 0;
    s->running = 0;
    s->callback = nullptr;
    s->user = nullptr;
    s->socket = socket_value;
    s->peer = sockaddr_in{};
}

int udp_server_start(udp_server* s, int port) {
    if (!s || s->running) return -1;
    s->socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (s->socket < 0) {
        std::perror("Create Socket Failed:");
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(s->socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        std::perror("Server Bind Failed:");
        close(s->socket);
        s->socket = -1;
        return -1;
    }
    // A thread that ended on a receive error has cleared running but is still joinable, and
    // assigning over a joinable std::thread terminates the process.
    if (s->thread.joinable()) s->thread.join();
    // Must precede the thread, whose loop tests the flag first and would return at once.
    s->running = 1;
    s->thread = host::thread_start(receive_loop, s);
    if (!s->thread.joinable()) {
        s->running = 0;
        std::printf("create thread failed.\n");
        std::perror("create thread failed.");
        close(s->socket);
        s->socket = -1;
        return -1;
    }
    return 1;
}

void udp_server_stop(udp_server* s) {
    if (!s) return;
    s->running = 0;
    // Wakes the blocked receive; the thread sees running 0 and ends.
    if (s->socket >= 0) shutdown(s->socket, SHUT_RDWR);
    // Joined before the close, so that the descriptor number cannot be reused while the thread may
    // still receive on it.
    if (s->thread.joinable()) s->thread.join();
    udp_close(s->socket);
    s->socket = -1;
}

int udp_server_send_to(int socket, const uint8_t* data, int length, const sockaddr_in& address) {
    if (socket == -1) return -1;
    return static_cast<int>(sendto(socket, data, static_cast<size_t>(length), 0,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

void udp_close(int socket) {
    if (socket != -1) close(socket);
}
