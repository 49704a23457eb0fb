/*
 * Keeps a TCP connection to the supervisor and sends a greeting over it in a loop, reconnecting
 * when a send fails.
 */
#include "mediacore/app/heartbeat.h"

#include <pthread.h>

#include "common/time_util.h"
#include "platform/host_paths.h"

namespace {
const char kSupervisorAddress[] = "127.0.0.1";
}

void heartbeat_pass(TcpClient& client, const char* address, int port) {
    // A pass that reconnects does not send again; the next "Hello" goes out after the 2-second
    // pause.
    if (client.send("Hello", 5) <= 0) client.connect(address, port);
}

void heartbeat_run(const std::atomic<bool>& running) {
    pthread_setname_np(pthread_self(), "heartbeat");
    TcpClient client;
    const int port = host::port(9999);
    client.connect(kSupervisorAddress, port);
    while (running.load()) {
        heartbeat_pass(client, kSupervisorAddress, port);
        delay_ms(2000);
    }
}

void heartbeat_thread() {
    static const std::atomic<bool> forever{true};
    heartbeat_run(forever);
}
