// The tally server's reader: a client sends arbitrary bytes in pieces; every piece that fits a
// request is answered with one whole 17-byte reply, a longer one ends the connection, and the
// server keeps serving the next client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "panelui/panel/tally_server.h"

namespace {

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

int g_port = 0;

TallyServer* server() {
    static std::unique_ptr<TallyServer> s;
    if (!s) {
        g_port = free_port();
        s = std::make_unique<TallyServer>(g_port, "127.0.0.1", 2000);
        if (!s->start(false)) abort();
    }
    return s.get();
}

// Reads until `want` bytes came or nothing comes for a second.
size_t read_reply(int fd, size_t want) {
    char buffer[256];
    size_t got = 0;
    while (got < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    server();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(g_port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) abort();
    // At most a few pieces, each sent and answered before the next.
    size_t at = 0;
    for (int piece = 0; piece < 4 && at < size; ++piece) {
        const size_t length = std::min<size_t>(size - at, 1 + data[at] * 4u);
        if (send(fd, data + at, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) break;
        at += length;
        const size_t got = read_reply(fd, 17);
        if (length > kTallyRequestMaxBytes) break;  // dropped, or answered if read in parts
        if (got < 17) abort();
    }
    close(fd);
    // Whatever the last client did, the next one is served.
    const int next = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(next, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) abort();
    if (send(next, "?", 1, MSG_NOSIGNAL) != 1 || read_reply(next, 17) < 17) abort();
    close(next);
    return 0;
}
