#include "panelui/app/heartbeat_client.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "common/time_util.h"
#include "panelui/devices/tcp_client.h"
#include "platform/host_paths.h"

namespace {

constexpr char kAddress[] = "127.0.0.1";
constexpr uint32_t kPeriodMs = 2000;

std::atomic<bool> g_alive{false};

void print_message(int socket, const uint8_t* bytes, size_t length) {
    char peer[16] = "";
    tcp_peer_ip_get(socket, peer);
    std::printf("from %s: %.*s\n\n", peer, static_cast<int>(length),
                reinterpret_cast<const char*>(bytes));
    std::fflush(stdout);
}

void print_disconnect(int socket) {
    char peer[16] = "";
    tcp_peer_ip_get(socket, peer);
    std::printf("%s disconnectd", peer);
    std::fflush(stdout);
}

int connect_supervisor(int port) {
    int socket = tcp_connect(kAddress, port);
    if (socket < 0) {
        std::printf("tcp_connect  failed.\n");
        std::fflush(stdout);
    }
    return socket;
}

void* heartbeat_thread(void*) {
    tcp_callbacks_set(print_message, print_disconnect);
    const int port = host::port(9998);
    int socket = connect_supervisor(port);
    for (;;) {
        // Once without connection the thread stays so: the supervisor then restarts the program,
        // which connects anew.
        if (socket >= 0 && g_alive.exchange(false)) {
            if (tcp_send(socket, "Hello", 5) <= 0) {
                tcp_close(socket);
                delay_ms(10);
                socket = connect_supervisor(port);
            }
        }
        delay_ms(kPeriodMs);
    }
    return nullptr;
}

}  // namespace

void heartbeat_start() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, heartbeat_thread, nullptr) != 0) {
        std::printf("create thread failed...\n");
        std::fflush(stdout);
        return;
    }
    pthread_detach(thread);
}

void heartbeat_alive_set() {
    if (!g_alive.load(std::memory_order_relaxed)) g_alive.store(true, std::memory_order_relaxed);
}
