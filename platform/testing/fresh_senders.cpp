/*
 * Sends requests in pairs from newly made UDP sockets and counts whether each answer comes back to
 * the socket that asked. ask_fresh_pairs() drives the pairs one after another, and take_answers()
 * sorts what arrives by its first bytes. The two answer prefixes of a pair must differ, or an
 * answer gone astray would pass for the right one.
 */
#include "platform/testing/fresh_senders.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace testing_support {

namespace {

struct Asker {
    int fd = -1;
    FreshRequest request;
    bool answered = false;
};

// Reads what waits on the asker's socket; true when its own answer came. An answer that is the
// other asker's counts as misrouted.
void take_answers(Asker& self, const Asker& other, FreshPairsResult& result) {
    char buffer[4096];
    // Drains the socket without blocking, so several waiting datagrams are taken in one call.
    for (;;) {
        const ssize_t n = recv(self.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return;
        const std::string got(buffer, static_cast<size_t>(n));
        // Only the first own answer counts. A repeat of it falls through to the other prefix,
        // matches nothing and is dropped.
        if (!self.answered &&
            got.compare(0, self.request.answer_prefix.size(), self.request.answer_prefix) == 0) {
            self.answered = true;
            ++result.answered;
        } else if (got.compare(0, other.request.answer_prefix.size(),
                               other.request.answer_prefix) == 0) {
            ++result.misrouted;
        }
    }
}

}  // namespace

sockaddr_in loopback_to(int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port and address go into the structure in network byte order.
    to.sin_port = htons(static_cast<uint16_t>(port));
    return to;
}

FreshPairsResult ask_fresh_pairs(int port, int pairs,
                                 const std::function<FreshRequest(int pair, int which)>& make,
                                 std::chrono::milliseconds wait,
                                 std::chrono::milliseconds wait_after_miss) {
    FreshPairsResult result;
    const sockaddr_in to = loopback_to(port);
    int misses = 0;
    std::vector<int> unanswered;
    for (int pair = 0; pair < pairs; ++pair) {
        Asker askers[2];
        for (int which = 0; which < 2; ++which) {
            askers[which].fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            askers[which].request = make(pair, which);
        }
        // Both requests leave before either answer is read, so the port has two new senders at
        // once.
        for (Asker& a : askers) {
            sendto(a.fd, a.request.bytes.data(), a.request.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
            ++result.asked;
        }
        // The count of misses runs across pairs: one miss in pair 3 shortens the wait from pair 4
        // on, for the rest of the run.
        const auto until = std::chrono::steady_clock::now() + (misses ? wait_after_miss : wait);
        while (!(askers[0].answered && askers[1].answered) &&
               std::chrono::steady_clock::now() < until) {
            pollfd p[2] = {{askers[0].fd, POLLIN, 0}, {askers[1].fd, POLLIN, 0}};
            // Sleeps at most 50 ms at a time, so the deadline above is looked at again even when
            // nothing arrives.
            if (poll(p, 2, 50) <= 0) continue;
            take_answers(askers[0], askers[1], result);
            take_answers(askers[1], askers[0], result);
        }
        for (int which = 0; which < 2; ++which) {
            if (askers[which].answered) continue;
            // Misses past the fifth are still counted but no longer described, which keeps the
            // failure message short.
            if (++misses <= 5)
                result.missed += "pair " + std::to_string(pair) + " request " +
                                 std::to_string(which) + ": " +
                                 askers[which].request.bytes.substr(0, 19) + "\n";
        }
        // An asker whose answer did not come keeps its socket until the asks end: a late answer
        // must not reach another test's socket on the same port.
        for (Asker& a : askers)
            if (a.answered)
                close(a.fd);
            else
                unanswered.push_back(a.fd);
    }
    for (int fd : unanswered)
        close(fd);
    return result;
}

}  // namespace testing_support
