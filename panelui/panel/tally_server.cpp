#include "panelui/panel/tally_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "common/time_util.h"
#include "panelui/panel/tally_state.h"
#include "platform/host_paths.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"

namespace {

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

TallyServer::TallyServer(int port, std::string bind_address, uint32_t idle_timeout_ms)
    : port_(port), bind_address_(std::move(bind_address)), idle_timeout_ms_(idle_timeout_ms) {
    // Room for every client up front: keeping one never allocates while others are served.
    clients_.reserve(kTallyMaxClients);
}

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
    // Non-blocking: the serving thread accepts what is pending and never waits in accept().
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
    thread_ = host::thread_start([this, realtime] {
        if (realtime) host::realtime_priority_request();
        run();
    });
    if (!thread_.joinable()) {
        stop();
        return false;
    }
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

void TallyServer::run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        fds.assign({{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}});
        for (const Client& c : clients_)
            fds.push_back({c.fd, POLLIN, 0});
        const int n = poll(fds.data(), fds.size(), idle_wait_ms(now_ms()));
        if (n < 0 && errno != EINTR) {
            perror("tally poll");
            break;
        }
        if (stopping_ || (fds[1].revents & POLLIN)) break;
        const uint64_t now = now_ms();
        // Clients first (their indices match fds), from the back so a drop keeps the rest in place.
        for (size_t i = clients_.size(); n > 0 && i-- > 0;)
            if (fds[i + 2].revents && !serve(clients_[i], now)) drop(i, nullptr);
        for (size_t i = clients_.size(); i-- > 0;)
            if (now - clients_[i].last_ms >= idle_timeout_ms_) drop(i, "idle");
        if (n > 0 && (fds[0].revents & POLLIN)) accept_pending();
    }
    while (!clients_.empty()) {
        close(clients_.back().fd);
        clients_.pop_back();
    }
}

int TallyServer::idle_wait_ms(uint64_t now) const {
    int wait = -1;
    for (const Client& c : clients_) {
        const uint64_t due = c.last_ms + idle_timeout_ms_;
        const int left = due > now ? static_cast<int>(due - now) : 0;
        if (wait < 0 || left < wait) wait = left;
    }
    return wait;
}

void TallyServer::accept_pending() {
    // A bounded batch per pass, so clients already connected are served in between.
    for (int batch = 0; batch < 32; ++batch) {
        sockaddr_in peer{};
        socklen_t peer_len = sizeof peer;
        const int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &peer_len,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            perror("accept failed");
            // Out of descriptors and the like: do not spin on a listener that stays readable.
            pollfd wake{wake_pipe_[0], POLLIN, 0};
            poll(&wake, 1, 100);
            return;
        }
        client_add(fd, peer);
    }
}

bool TallyServer::client_add(int fd, const sockaddr_in& peer) {
    try {
        if (record_failures_ > 0) {
            --record_failures_;
            throw std::bad_alloc();
        }
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        Client client{fd, text, ntohs(peer.sin_port), now_ms(), false};
        if (clients_.size() >= kTallyMaxClients) {
            size_t idlest = 0;
            for (size_t i = 1; i < clients_.size(); ++i)
                if (clients_[i].last_ms < clients_[idlest].last_ms) idlest = i;
            drop(idlest, "too many clients");
        }
        clients_.push_back(std::move(client));
        return true;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        perror("malloc client data failed");
        close(fd);
        return false;
    }
}

bool TallyServer::serve(Client& client, uint64_t now) {
    // One byte more than a request may hold: a longer read is not a request.
    char buffer[kTallyRequestMaxBytes + 1];
    const ssize_t n = read(client.fd, buffer, sizeof buffer);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return true;
        perror("read data failed");
        return false;
    }
    if (n == 0) return false;
    if (static_cast<size_t>(n) > kTallyRequestMaxBytes) {
        client.sent_garbage = true;
        return false;
    }
    client.last_ms = now;
    char reply[kTallyReplyLength];
    const int length = tally_reply_build(reply);
    // The reply goes whole into the socket buffer or the client, which is not taking its
    // replies, is dropped: the thread never waits on one client.
    const ssize_t sent =
        send(client.fd, reply, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent != length) {
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) perror("write data failed");
        return false;
    }
    return true;
}

void TallyServer::drop(size_t index, const char* why) {
    Client& c = clients_[index];
    if (!why && c.sent_garbage) why = "sent no request";
    uint64_t count = 0;
    if (why && drop_log_.note(now_ms(), &count)) {
        std::printf("tally client %s:%d dropped (%s); %llu dropped since the last note\n",
                    c.address.c_str(), c.port, why, static_cast<unsigned long long>(count));
        std::fflush(stdout);
    }
    close(c.fd);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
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
        std::printf("tally server not started on port %d; running without tally\n",
                    host::port(kTallyPort));
        std::fflush(stdout);
        delete candidate;
        return;
    }
    server = candidate;
}
