/*
 * Sends malformed datagrams over loopback UDP to a command port and checks that the sender still
 * hears back. One half builds the bytes: well-formed frames, frames with one wrong digit, and
 * seeded garbage. The other half sends them from new sockets and collects answers until a
 * deadline. Both checks return an empty string on success and a line of text on failure, and print
 * their result either way.
 */
#include "platform/testing/unit_costs.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

#include "platform/testing/channel_races.h"
#include "platform/testing/fresh_senders.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The socket is not bound: the kernel picks its source port at the first send and keeps it until
// close, so everything sent on one descriptor shares one return address.
int socket_to() {
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

void send_to(int fd, int port, const std::string& bytes) {
    const sockaddr_in to = loopback_to(port);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The next datagram of `fd` before `until`; false when none came.
bool receive_until(int fd, Clock::time_point until, std::string& got) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    // A remainder under one millisecond truncates to 0 and counts as expired; a negative one must
    // not reach poll, which would then wait without limit.
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    // Larger than any UDP payload over IPv4, so no answer is cut short.
    std::vector<char> buffer(65536);
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) return false;
    got.assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

}  // namespace

std::string command_text(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                         uint8_t serial) {
    const uint8_t bytes[7] = {0, serial, cmd, d0, d1, d2, d3};
    unsigned sum = 0;
    char text[20];
    std::string out = "<T";
    for (uint8_t b : bytes) {
        sum += b;
        std::snprintf(text, sizeof text, "%02x", b);
        out += text;
    }
    // Only the low byte of the sum is sent: 00 41 e1 03 30 a0 0f adds up to 0x204 and ends the
    // frame as "04>".
    std::snprintf(text, sizeof text, "%02x>", sum & 0xFF);
    return out + text;
}

std::vector<BadUnitCase> bad_unit_cases() {
    const auto frame = command_text;
    std::string bad_sum = frame(0xE1, 0x03, 0x30, 0xA0, 0x0F, 0x41);
    // Index 17 is the last digit of the sum, after "<T", 14 data digits and the sum's first digit;
    // here "04" becomes "00". The announced length stands low byte first, so A0 0F is 4,000.
    bad_sum[17] = bad_sum[17] == '0' ? '1' : '0';
    return {
        {"a frame announcing 4,097 bytes", frame(0xE1, 0x03, 0x30, 0x01, 0x10, 0x41)},
        {"a frame announcing 8,192 bytes", frame(0xE1, 0x03, 0x30, 0x00, 0x20, 0x41)},
        {"a frame announcing 8,192 bytes with 3,000 of them",
         frame(0xE1, 0x03, 0x30, 0x00, 0x20, 0x41) + std::string(3000, 'x')},
        {"a frame announcing 65,535 bytes with 4,000 of them",
         frame(0xE1, 0x03, 0x30, 0xFF, 0xFF, 0x41) + std::string(4000, 'x')},
        {"a broken frame announcing 4,000 bytes", bad_sum},
        {"8 KB of garbage in one datagram", broken_garbage(8192, 1)},
        {"8 KB of garbage in two datagrams", broken_garbage(4000, 2), 2},
    };
}

std::string broken_garbage(size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        // A frame start whose end is wrong, then bytes that start nothing.
        text += "<T0001e1030";
        text += "zzzzzzz)";
        // Lowercase letters cannot form another "<T", so each round of up to 219 bytes holds one
        // frame start.
        for (int i = 0; i < 200 && text.size() < bytes; ++i)
            text += static_cast<char>('a' + random() % 26);
    }
    // The fixed 19 bytes are added without a size check, so the last round can overshoot.
    text.resize(bytes);
    return text;
}

std::string ask_after_bad_unit(int port, const BadUnitCase& bad, const std::string& next,
                               const std::string& next_prefix, const std::string& label,
                               std::chrono::milliseconds wait) {
    const int fd = socket_to();
    for (int i = 0; i < bad.copies; ++i)
        send_to(fd, port, bad.datagram);
    const auto sent = Clock::now();
    send_to(fd, port, next);
    bool refused = false;
    bool answered = false;
    long long answered_ms = -1;
    std::string got;
    // The two answers may come in either order, and datagrams that are neither are passed over
    // until the shared deadline.
    while ((!refused || !answered) && receive_until(fd, sent + wait, got)) {
        if (is_error_answer(got)) refused = true;
        if (got.compare(0, next_prefix.size(), next_prefix) == 0 && !answered) {
            answered = true;
            answered_ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
        }
    }
    ::close(fd);
    std::printf("%s, %s: %s, next request %s (%lld ms)\n", label.c_str(), bad.name,
                refused ? "refused" : "not refused", answered ? "answered" : "not answered",
                answered_ms);
    if (refused && answered) return "";
    return label + ", " + bad.name + ": " + (refused ? "" : "no error answer; ") +
           (answered ? "" : "the next request not answered") + "\n";
}

std::string garbage_burst(int port, int senders, int datagrams, size_t bytes,
                          const std::string& label, std::chrono::milliseconds wait) {
    std::vector<int> fds;
    for (int i = 0; i < senders; ++i)
        fds.push_back(socket_to());
    for (int i = 0; i < senders; ++i)
        for (int d = 0; d < datagrams; ++d)
            send_to(fds[i], port, broken_garbage(bytes, static_cast<unsigned>(i * 16 + d)));
    // One deadline covers all the senders, so the whole collection takes about `wait`, not `wait`
    // per socket.
    const auto until = Clock::now() + wait;
    int silent = 0;
    std::string who;
    for (int i = 0; i < senders; ++i) {
        std::string got;
        if (!receive_until(fds[i], until, got)) {
            ++silent;
            who += " " + std::to_string(i);
        }
        ::close(fds[i]);
    }
    std::printf("%s: %d senders of %d x %zu bytes of garbage, %d without an answer\n",
                label.c_str(), senders, datagrams, bytes, silent);
    if (silent == 0) return "";
    return label + ": " + std::to_string(silent) + " of " + std::to_string(senders) +
           " senders got no answer (" + who + " )\n";
}

}  // namespace testing_support
