#include "panelui/remote/remote_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/time_util.h"
#include "common/udp_receive.h"
#include "panelui/remote/command_channel.h"
#include "platform/host_paths.h"
#include "platform/realtime.h"
#include "platform/repeat_limit.h"
#include "platform/thread_start.h"

namespace {

struct UdpServer {
    int port;  // documented port
    uint32_t source_type;
    std::atomic<int> fd{-1};
    std::atomic<uint64_t> last_sender{0};
};

UdpServer g_udp1000{kRemotePort1000, kSourceUdp1000};
UdpServer g_udp2000{kRemotePort2000, kSourceUdp2000};

void receive_loop(UdpServer* server) {
    host::realtime_priority_request();
    static thread_local uint8_t buffer[kRemoteDatagramMax];
    UdpReceiver receiver{server->fd.load(), buffer, sizeof buffer};
    for (;;) {
        uint64_t key = 0;
        size_t length = 0;
        switch (udp_receive(receiver, key, length)) {
            case UdpReceive::Datagram:
                server->last_sender.store(key);
                if (receiver.cut)
                    IsrReceiveCut(server->source_type, key, buffer, length);
                else
                    IsrReceiveBuffer(server->source_type, key, buffer, length);
                break;
            case UdpReceive::FirstError:
                std::printf("udp%d recvfrom: %s\n", server->port, std::strerror(errno));
                break;
            case UdpReceive::Nothing:
            case UdpReceive::RepeatedError:
                break;
        }
    }
}

// The bound socket, no receiver yet; the reason of a failed bind in `bind_error`, printed by the
// caller (a port taken by an instance on this device root is told as that instead).
PortOpen server_bind(const UdpServer& server, int* fd_out, int* bind_error) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        std::perror("socket");
        return PortOpen::NoSocket;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(host::port(server.port)));
    // Off the device the ports stay on the loopback interface.
    address.sin_addr.s_addr = htonl(host::on_device() ? INADDR_ANY : INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0) {
        *bind_error = errno;
        close(fd);
        return PortOpen::NotBound;
    }
    *fd_out = fd;
    return PortOpen::Ok;
}

void bind_refusal_print(const UdpServer& server, int error) {
    errno = error;
    std::perror("bind");
    // Which port: a person who set PEMO_PORT_<n> (or runs a second appliance) must see it.
    std::fprintf(stderr, "remote port %d (UDP, PEMO_PORT_%d) cannot be bound: %s\n",
                 host::port(server.port), server.port, std::strerror(error));
}

// Port 1000 as bound by udp1000_port_take, until its server starts; -1 for none.
std::atomic<int> g_taken_1000{-1};

// `bound_fd`: a socket already bound to the port, or -1 to bind one here.
PortOpen server_open(UdpServer& server, int bound_fd = -1) {
    int fd = bound_fd;
    if (fd < 0) {
        int bind_error = 0;
        const PortOpen bound = server_bind(server, &fd, &bind_error);
        if (bound == PortOpen::NotBound) bind_refusal_print(server, bind_error);
        if (bound != PortOpen::Ok) return bound;
    }
    server.fd.store(fd);
    const int granted = udp_receive_buffer_grow(fd);
    if (granted < kCommandPortReceiveBytes)
        std::fprintf(stderr, "remote port %d: receive buffer %d bytes, %d asked\n",
                     host::port(server.port), granted, kCommandPortReceiveBytes);
    // The port stays bound (a second instance still stops at it) even without its receiver.
    if (!host::thread_start_detached(receive_loop, &server))
        std::fprintf(
            stderr,
            "remote port %d (UDP, PEMO_PORT_%d) has no receiver: nothing sent to it is read\n",
            host::port(server.port), server.port);
    return PortOpen::Ok;
}

sockaddr_in key_address(uint64_t key) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = source_key_address(key);
    to.sin_port = htons(source_key_port(key));
    return to;
}

// Sends the bytes as datagrams of at most 1152 bytes; each is tried up to `attempts` times.
template <typename BeforeEach>
void send_chunks(const UdpServer& server, uint64_t key, const uint8_t* bytes, size_t length,
                 int attempts, BeforeEach before_each) {
    int fd = server.fd.load();
    if (fd < 0 || !bytes) return;
    sockaddr_in to = key_address(key);
    static thread_local uint8_t chunk[kRemoteSendChunk];
    for (size_t offset = 0; offset < length; offset += kRemoteSendChunk) {
        size_t size = length - offset < kRemoteSendChunk ? length - offset : kRemoteSendChunk;
        std::memcpy(chunk, bytes + offset, size);
        before_each(to, size);
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            if (sendto(fd, chunk, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) >= 0)
                break;
            if (attempt < attempts) delay_ms(10);
        }
    }
}

}  // namespace

PortOpen udp1000_port_take(int* bind_error) {
    if (g_taken_1000.load() >= 0) return PortOpen::Ok;
    int unused = 0;
    int fd = -1;
    const PortOpen bound = server_bind(g_udp1000, &fd, bind_error ? bind_error : &unused);
    if (bound == PortOpen::Ok) g_taken_1000.store(fd);
    return bound;
}

void udp1000_bind_refusal_print(int bind_error) {
    bind_refusal_print(g_udp1000, bind_error);
}

PortOpen udp1000_server_start() {
    return server_open(g_udp1000, g_taken_1000.exchange(-1));
}

bool udp2000_server_start() {
    return server_open(g_udp2000) == PortOpen::Ok;
}

void udp1000_send(uint64_t key, const uint8_t* bytes, size_t length) {
    send_chunks(g_udp1000, key, bytes, length, 6, [](const sockaddr_in&, size_t) {});
}

void udp2000_send(uint64_t key, const uint8_t* bytes, size_t length) {
    send_chunks(g_udp2000, key, bytes, length, 1, [](const sockaddr_in& to, size_t size) {
        // One line per datagram while answers are few; a flood of them is summed up.
        static RepeatLimit send_log{kAnswerLogPeriodMs};
        uint64_t count = 0;
        if (!send_log.note(now_ms(), &count)) return;
        std::printf("send_rem_port=%d,ip=0x%x,len=%zu%s\n", ntohs(to.sin_port), to.sin_addr.s_addr,
                    size, repeat_suffix(count, "datagrams").c_str());
    });
}

uint64_t udp1000_last_sender() {
    return g_udp1000.last_sender.load();
}
uint64_t udp2000_last_sender() {
    return g_udp2000.last_sender.load();
}
