#include "panelui/panel/tally_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "panelui/panel/tally_state.h"
#include "platform/host_paths.h"
#include "platform/realtime.h"

namespace {

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Writes all of `data`; a peer that has gone must not raise SIGPIPE.
bool send_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

TallyServer::TallyServer(int port, std::string bind_address, uint32_t idle_timeout_ms)
    : port_(port), bind_address_(std::move(bind_address)), idle_timeout_ms_(idle_timeout_ms) {}

TallyServer::~TallyServer() {
    stop();
}

bool TallyServer::open() {
    if (listen_fd_ >= 0) return true;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    if (inet_pton(AF_INET, bind_address_.c_str(), &addr.sin_addr) != 1) {
        std::printf("tally server: bad bind address %s\n", bind_address_.c_str());
        return false;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror("socket create failed");
        return false;
    }
    // A restart must not wait for the old connections' TIME_WAIT; a live listener still refuses.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        perror("bind failed");
        close(fd);
        return false;
    }
    std::printf("TCP socket create success,listen_fd: %d\n", fd);
    if (listen(fd, 10) < 0) {
        perror("listen failed");
        close(fd);
        return false;
    }
    std::printf("listen success,wait conect...\n");
    std::fflush(stdout);
    listen_fd_ = fd;
    return true;
}

bool TallyServer::start(bool realtime) {
    if (running()) return true;
    if (!open()) return false;
    if (pipe2(wake_pipe_, O_CLOEXEC) < 0) {
        perror("tally server pipe");
        close_fd(listen_fd_);
        return false;
    }
    stopping_ = false;
    thread_ = std::thread([this, realtime] {
        if (realtime) host::realtime_priority_request();
        run();
    });
    return true;
}

void TallyServer::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        char byte = 1;
        ssize_t ignored = write(wake_pipe_[1], &byte, 1);
        (void)ignored;
        thread_.join();
    }
    close_fd(wake_pipe_[0]);
    close_fd(wake_pipe_[1]);
    close_fd(listen_fd_);
}

int TallyServer::wait_readable(int fd, int timeout_ms) {
    for (;;) {
        if (stopping_) return -1;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        int n = poll(fds, 2, timeout_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (stopping_ || (fds[1].revents & POLLIN)) return -1;
        if (n == 0) return 0;
        return 1;
    }
}

void TallyServer::run() {
    while (!stopping_) {
        if (wait_readable(listen_fd_, -1) < 0) break;
        sockaddr_in peer{};
        socklen_t peer_len = sizeof peer;
        int client =
            accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            perror("accept failed");
            // Out of descriptors and the like: do not spin on a listener that stays readable.
            wait_readable(wake_pipe_[0], 100);
            continue;
        }
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        serve(client, text, ntohs(peer.sin_port));
    }
}

void TallyServer::serve(int client, const std::string& address, int port) {
    char buffer[1024];
    char reply[kTallyReplyLength];
    // A client that sends but never reads must not hold the server in a blocked write either.
    timeval send_limit{};
    send_limit.tv_sec = static_cast<time_t>(idle_timeout_ms_ / 1000);
    send_limit.tv_usec = static_cast<suseconds_t>((idle_timeout_ms_ % 1000) * 1000);
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    for (;;) {
        int ready = wait_readable(client, static_cast<int>(idle_timeout_ms_));
        if (ready < 0) break;
        if (ready == 0) {
            std::printf("tally client %s:%d idle for %u ms, dropped\n", address.c_str(), port,
                        idle_timeout_ms_);
            std::fflush(stdout);
            break;
        }
        std::memset(buffer, 0, sizeof buffer);
        ssize_t n = read(client, buffer, sizeof buffer - 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            perror("read data failed");
            break;
        }
        if (n == 0) break;
        int length = tally_reply_build(reply);
        if (!send_all(client, reply, static_cast<size_t>(length))) {
            perror("write data failed");
            break;
        }
    }
    close(client);
}

void tally_server_start() {
    static std::mutex lock;
    static TallyServer* server = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (server) return;
    // Lives for the rest of the program; its thread serves until the process ends.
    // Off the device the server stays on the loopback.
    auto* candidate =
        new TallyServer(host::port(kTallyPort), host::on_device() ? "0.0.0.0" : "127.0.0.1");
    if (!candidate->start(true)) {
        std::printf("tally server not started: port %d cannot be opened; running without tally\n",
                    host::port(kTallyPort));
        std::fflush(stdout);
        delete candidate;
        return;
    }
    server = candidate;
}
