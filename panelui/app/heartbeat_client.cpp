/*
 * Runs a detached thread that owns the supervisor connection and sends a beat only if the main
 * loop has raised a flag since the last one. That atomic flag is all the two threads share here.
 * Connecting, sending and reconnecting all happen on the heartbeat thread, so a slow connect does
 * not hold up the main loop.
 */
#include "panelui/app/heartbeat_client.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "common/time_util.h"
#include "panelui/devices/tcp_client.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

constexpr char kAddress[] = "127.0.0.1";
constexpr uint32_t kPeriodMs = 2000;

std::atomic<bool> g_alive{false};

// The explicit length bounds the print, so the message needs no terminating zero.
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

// `reported`: a failed connect was printed already; the same outage is not printed again.
int connect_supervisor(int port, bool* reported) {
    int socket = tcp_connect(kAddress, port);
    if (socket < 0 && !*reported) {
        std::printf("tcp_connect  failed.\n");
        std::fflush(stdout);
    }
    *reported = socket < 0;
    return socket;
}

void* heartbeat_thread(void*) {
    tcp_callbacks_set(print_message, print_disconnect);
    const int port = host::port(9998);
    bool reported = false;
    int socket = connect_supervisor(port, &reported);
    for (;;) {
        // Without connection it tries again every beat: a supervisor that died and was started
        // again hears the program at once and leaves it running.
        if (socket < 0) socket = connect_supervisor(port, &reported);
        // Taking the flag also clears it, so each beat needs a fresh raise. The socket is tested
        // first, so a raise made during an outage is kept for the first beat after reconnecting.
        if (socket >= 0 && g_alive.exchange(false)) {
            if (tcp_send(socket, "Hello", 5) <= 0) {
                tcp_close(socket);
                delay_ms(10);
                socket = connect_supervisor(port, &reported);
            }
        }
        delay_ms(kPeriodMs);
    }
    return nullptr;
}

}  // namespace

void heartbeat_start() {
    pthread_t thread;
    if (host::thread_create(&thread, nullptr, heartbeat_thread, nullptr) != 0) {
        std::printf("create thread failed...\n");
        std::fflush(stdout);
        return;
    }
    pthread_detach(thread);
}

void heartbeat_alive_set() {
    // Relaxed order is enough because the flag guards no other data, and loading first avoids a
    // shared write on every pass.
    if (!g_alive.load(std::memory_order_relaxed)) g_alive.store(true, std::memory_order_relaxed);
}
