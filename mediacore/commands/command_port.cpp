/*
 * Binds the engine's UDP command port on the loopback and runs the thread that moves each datagram
 * into its sender's channel. The socket can be bound early by command_port_take, which parks it in
 * g_taken; command_port_open then claims it, or binds one itself, and gives it to the reply side
 * before the receive thread starts. That thread parses nothing: the command loop reads the
 * channels on its own thread and answers through the same socket.
 */
#include "mediacore/commands/command_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/engine_datagram.h"
#include "common/udp_receive.h"
#include "mediacore/commands/command_channels.h"
#include "mediacore/commands/command_replies.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"
#include "platform/host_paths.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"

namespace {

// Whatever an empty channel can hold, so a request with the largest payload is taken whole.
constexpr size_t kDatagramMax = kEngineDatagramMax;
static_assert(kEngineDatagramMax == kChannelRingSize - 1, "a datagram fills an empty channel");

// Key of the newest datagram's sender, 0 until one has come. It is atomic because the receive
// thread writes it while udp_feed_last_sender may read it from another thread.
std::atomic<uint64_t> last_sender{0};

// The socket number travels inside the pointer argument itself, so there is no argument object to
// keep alive until the thread has read it.
void* server_thread(void* arg) {
    pthread_setname_np(pthread_self(), "cmd-port-rx");
    // Datagrams are taken from the socket at once, whatever the other threads do.
    host::realtime_priority_request();
    command_port_receive(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
    return nullptr;
}

}  // namespace

// Runs without end, so its caller's thread is given up to it. The buffer is static and shared by
// all calls, so two receivers must not run at once.
void command_port_receive(int fd) {
    LOG_I("ui server_fun start");
    static uint8_t buffer[kDatagramMax + 1] = {};
    UdpReceiver receiver{fd, buffer, kDatagramMax};
    for (;;) {
        uint64_t key = 0;
        size_t length = 0;
        // Any other result carries no bytes to hand on, so neither last_sender nor a channel is
        // touched.
        if (udp_receive(receiver, key, length) != UdpReceive::Datagram) continue;
        last_sender = key;
        if (receiver.cut)
            IsrReceiveCut(kSourceUdp, key, buffer, length);
        else
            IsrReceiveBuffer(kSourceUdp, key, buffer, length);
    }
}

namespace {

// The port as bound by command_port_take, until command_port_open starts it; -1 for none.
std::atomic<int> g_taken{-1};

// A socket bound to the command port in `fd`; Taken when another program has the port, Failed for
// any other failure. On failure `step` names the call that failed ("socket", "bind") and errno
// says why.
CommandPortOpen command_port_bind(int port, int* fd, const char** step) {
    *fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (*fd < 0) {
        *step = "socket";
        return CommandPortOpen::Failed;
    }
    // Only the control program on this device may command the engine.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Closing the socket may overwrite errno, so the bind's reason is kept here and put back
        // for the caller's perror.
        const int why = errno;
        ::close(*fd);
        *fd = -1;
        *step = "bind";
        errno = why;
        // No address reuse is asked for on the socket, so a second engine's bind to the same port
        // fails with EADDRINUSE. This is what lets the port show that another engine runs.
        return why == EADDRINUSE ? CommandPortOpen::Taken : CommandPortOpen::Failed;
    }
    return CommandPortOpen::Ok;
}

}  // namespace

// A repeated call while the socket is still parked answers Ok without binding again, since a
// second bind would collide with our own socket.
CommandPortOpen command_port_take() {
    if (g_taken.load() >= 0) return CommandPortOpen::Ok;
    int fd = -1;
    const char* step = "";
    const CommandPortOpen bound = command_port_bind(host::port(kCommandPort), &fd, &step);
    if (bound == CommandPortOpen::Ok) g_taken.store(fd);
    return bound;
}

CommandPortOpen command_port_open() {
    int port = host::port(kCommandPort);
    console_print("udpecho_init... SEVER_PORT=%d\r\n", port);
    // Taking the socket out and leaving -1 in one step gives it a single owner: a later call
    // cannot start a second thread on it.
    int fd = g_taken.exchange(-1);
    if (fd < 0) {
        const char* step = "";
        const CommandPortOpen bound = command_port_bind(port, &fd, &step);
        if (bound != CommandPortOpen::Ok) {
            // This comes before the other prints because they could change errno, which still
            // holds the reason left by command_port_bind.
            std::perror(step);
            if (std::strcmp(step, "bind") == 0) console_print("Failed to bind socket\r\n");
        }
        if (bound == CommandPortOpen::Failed) return CommandPortOpen::Failed;
        // Kept apart from Failed because initAll ends the process on Taken, but carries on after
        // Failed.
        if (bound == CommandPortOpen::Taken) {
            LOG_I("command port %d is taken: another engine runs", port);
            console_print("mediacore: command port %d is taken (another engine runs?)\r\n", port);
            return CommandPortOpen::Taken;
        }
    }
    // The answers must leave from the port the requests came to, and the socket is set before the
    // thread can take the first request.
    reply_socket_set(fd);
    const int granted = udp_receive_buffer_grow(fd);
    if (granted < kCommandPortReceiveBytes)
        LOG_I("command port %d: receive buffer %d bytes, %d asked", port, granted,
              kCommandPortReceiveBytes);

    pthread_t thread;
    if (host::thread_create(&thread, nullptr, server_thread,
                            reinterpret_cast<void*>(static_cast<intptr_t>(fd))) != 0) {
        console_print("udpecho_init: receive thread not started\r\n");
        return CommandPortOpen::Failed;
    }
    pthread_detach(thread);
    return CommandPortOpen::Ok;
}

void udp_feed_last_sender(const uint8_t* data, size_t length) {
    IsrReceiveBuffer(kSourceUdp, last_sender.load(), data, length);
}

int udp_socket_test() {
    constexpr size_t kTestDatagramMax = 1024;
    const int port = host::port(kCommandPort);
    console_print("udp_socket_test... SEVER_PORT=%d\r\n", port);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        console_print("Failed to create socket\r\n");
        return 1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (bound != 0) {
        console_print("Failed to bind socket ret=%d\r\n", bound);
        ::close(fd);
        return 1;
    }
    // One byte longer than recv may fill and zeroed first, so the text ends in a zero even after a
    // full 1024 bytes.
    char buffer[kTestDatagramMax + 1] = {};
    const ssize_t got = ::recv(fd, buffer, kTestDatagramMax, 0);
    ::close(fd);
    // An empty datagram gives 0 and still counts as received; just a negative result is a failure.
    if (got < 0) {
        console_print("Failed to receive data\r\n");
        return 1;
    }
    // Outside bytes on a console: control bytes (a zero too) are shown as '.'.
    for (ssize_t i = 0; i < got; ++i)
        if (static_cast<unsigned char>(buffer[i]) < 0x20 || buffer[i] == 0x7F) buffer[i] = '.';
    // Zeros inside the data were replaced above, so %s does not stop early: the bytes 41 00 0A 42
    // print as "A..B".
    console_print("Received data: %s\r\n", buffer);
    return 0;
}
