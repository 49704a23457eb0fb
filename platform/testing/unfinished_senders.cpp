/*
 * Puts a UDP server under load and measures how it answers meanwhile. UnfinishedSenders sends the
 * same bytes over and over from a background thread, spread evenly over a duration, and keeps its
 * sockets open until it is destroyed. ask_steadily runs in the caller's thread: it sends one
 * request at a time, waits for an answer with the expected prefix, and gathers counts, the slowest
 * time and the first misses in a SteadyAsks.
 */
#include "platform/testing/unfinished_senders.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

UnfinishedSenders::UnfinishedSenders(int port, const UnfinishedSending& sending) {
    thread_ = std::thread([this, port, sending] {
        const sockaddr_in to = loopback_to(port);
        for (int i = 0; i < sending.sources; ++i)
            sockets_.push_back(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const size_t shared = sockets_.size();
        const auto start = Clock::now();
        // With 10 datagrams over 1000 ms, datagram 3 is due 300 ms after the start. stop_ is
        // looked at before the sleep, so one more datagram may leave after it is set.
        for (int n = 0; n < sending.datagrams && !stop_; ++n) {
            // Datagram n leaves at its share of the duration, however late the one before left.
            std::this_thread::sleep_until(start + sending.duration * n / sending.datagrams);
            int fd = -1;
            // Without shared sources each datagram gets a socket of its own, kept open so that its
            // source port is not given out again to a later one.
            if (shared == 0) {
                fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockets_.push_back(fd);
            } else {
                // Sources take turns: with 3 of them, datagrams 0 to 3 use sockets 0, 1, 2 and 0.
                fd = sockets_[static_cast<size_t>(n) % shared];
            }
            sendto(fd, sending.bytes.data(), sending.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
            ++sent_;
        }
    });
}

UnfinishedSenders::~UnfinishedSenders() {
    // The thread adds to sockets_ while it runs, so it must have ended before the sockets are
    // closed.
    stop_ = true;
    join();
    for (int fd : sockets_)
        if (fd >= 0) close(fd);
}

void UnfinishedSenders::join() {
    if (thread_.joinable()) thread_.join();
}

std::string SteadyAsks::summary() const {
    return std::to_string(answered) + " of " + std::to_string(asked) + " answered, slowest " +
           std::to_string(slowest_ms) + " ms";
}

SteadyAsks ask_steadily(int port, const std::function<FreshRequest(int n)>& make,
                        Clock::time_point until, std::chrono::milliseconds interval,
                        std::chrono::milliseconds deadline, AskFrom from) {
    SteadyAsks result;
    const sockaddr_in to = loopback_to(port);
    const int one = from == AskFrom::OneSocket ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) : -1;
    std::vector<int> unanswered;
    // The first ask is made even when `until` has already passed.
    for (int n = 0; n == 0 || Clock::now() < until; ++n) {
        const auto asked_at = Clock::now();
        const FreshRequest request = make(n);
        const int fd = one >= 0 ? one : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sendto(fd, request.bytes.data(), request.bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ++result.asked;
        bool answered = false;
        while (!answered && Clock::now() < asked_at + deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                asked_at + deadline - Clock::now());
            pollfd p{fd, POLLIN, 0};
            // The time left is rounded down to whole milliseconds; without the 1 added, the last
            // fraction would become a poll of 0 and a busy loop.
            if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
            char buffer[4096];
            const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) continue;
            const std::string text(buffer, static_cast<size_t>(got));
            // A datagram with another start, such as a late answer to an earlier ask on the one
            // shared socket, is dropped and the wait goes on.
            answered = text.compare(0, request.answer_prefix.size(), request.answer_prefix) == 0;
        }
        // A socket whose answer did not come stays open until the asks end: a late answer must
        // not reach another test's socket on the same port.
        if (fd != one && answered) close(fd);
        if (fd != one && !answered) unanswered.push_back(fd);
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked_at).count());
        // An answer can still come in during the extra millisecond of the poll: at a deadline of
        // 200 ms, one measured at 201 counts as missed.
        if (answered && ms <= deadline.count()) {
            ++result.answered;
            if (ms > result.slowest_ms) result.slowest_ms = ms;
        } else if (result.asked - result.answered <= 5) {
            // asked already includes this ask, so the first five misses are noted, each with at
            // most 19 bytes of its request.
            result.missed += "ask " + std::to_string(n) + ": " + request.bytes.substr(0, 19) + "\n";
        }
        // The interval runs from one ask's start to the next; after an ask that took longer, the
        // next follows at once.
        std::this_thread::sleep_until(asked_at + interval);
    }
    if (one >= 0) close(one);
    for (int fd : unanswered)
        close(fd);
    return result;
}

}  // namespace testing_support
