#include "panelui/devices/tcp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/thread_start.h"

namespace {

std::atomic<TcpMessageCallback> g_on_message{nullptr};
std::atomic<TcpDisconnectCallback> g_on_disconnect{nullptr};

// Who still holds a socket: its owner (until tcp_close) and its receiving thread (until it ends).
struct SocketHolders {
    bool owner = true;
    bool receiver = true;
};

// Receiving threads are detached and may still run while the process exits, so the table and its
// lock are never destroyed.
std::mutex& g_lock = *new std::mutex;
std::map<int, SocketHolders>& holders() {
    static auto* table = new std::map<int, SocketHolders>;
    return *table;
}

// Drops one holder; the last one out closes the socket.
void release(int socket, bool SocketHolders::*holder) {
    bool close_now = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = holders().find(socket);
        if (it == holders().end()) return;
        it->second.*holder = false;
        if (!it->second.owner && !it->second.receiver) {
            holders().erase(it);
            close_now = true;
        }
    }
    if (close_now) close(socket);
}

void* receive_thread(void* arg) {
    const int socket = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    uint8_t buffer[2048];
    for (;;) {
        ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (TcpMessageCallback cb = g_on_message.load()) cb(socket, buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) std::perror("receive failed!");
        // Peer closed, or the socket is broken: either way the connection is over. Later sends
        // of the owner fail at once and lead to its reconnection.
        if (TcpDisconnectCallback cb = g_on_disconnect.load()) cb(socket);
        shutdown(socket, SHUT_RDWR);
        if (n == 0) std::printf("client disconnected.\n");
        std::fflush(stdout);
        break;
    }
    release(socket, &SocketHolders::receiver);
    return nullptr;
}

}  // namespace

void tcp_callbacks_set(TcpMessageCallback on_message, TcpDisconnectCallback on_disconnect) {
    g_on_message = on_message;
    g_on_disconnect = on_disconnect;
}

int tcp_connect(const char* address, int port) {
    if (!address || !*address) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, address, &addr.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        holders()[fd] = SocketHolders{};
    }
    pthread_t thread;
    if (host::thread_create(&thread, nullptr, receive_thread,
                            reinterpret_cast<void*>(static_cast<intptr_t>(fd))) != 0) {
        std::perror("create thread failed.");
        {
            std::lock_guard<std::mutex> guard(g_lock);
            holders().erase(fd);
        }
        close(fd);
        return -1;
    }
    pthread_detach(thread);
    return fd;
}

ssize_t tcp_send(int socket, const void* bytes, size_t length) {
    if (socket == -1) return -1;
    return send(socket, bytes, length, MSG_NOSIGNAL);
}

void tcp_close(int socket) {
    if (socket == -1) return;
    bool tracked;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        tracked = holders().count(socket) != 0;
    }
    if (!tracked) {
        close(socket);
        return;
    }
    // Wakes the receiving thread; the socket is closed by whichever of us lets go last.
    shutdown(socket, SHUT_RDWR);
    release(socket, &SocketHolders::owner);
}

int tcp_peer_ip_get(int socket, char* text) {
    if (!text) return -1;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sin_family != AF_INET)
        return -1;
    return inet_ntop(AF_INET, &addr.sin_addr, text, INET_ADDRSTRLEN) ? 0 : -1;
}

bool tcp_receiver_running(int socket) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = holders().find(socket);
    return it != holders().end() && it->second.receiver;
}

int tcp_receivers_running() {
    std::lock_guard<std::mutex> guard(g_lock);
    int running = 0;
    for (const auto& entry : holders())
        running += entry.second.receiver ? 1 : 0;
    return running;
}
