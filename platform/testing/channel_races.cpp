/*
 * Plays many UDP senders against one local port and judges what each got back. send_split gives
 * every sender its own socket, sends all first parts before any second part, and then sorts the
 * senders into own answer, error answer or nothing; run_split_race repeats that and turns
 * deviations into text. ask_after_short_payload instead follows one socket through a cut request
 * and a whole one. Both rest on wait_answers, which polls the sockets and records results in the
 * Sender flags, so a flag left set from an earlier request would end the next wait at once.
 */
#include "platform/testing/channel_races.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// One simulated sender. The socket gets its source port at the first send and keeps it, so both
// parts of a request come from the same address. Both flags can be set, as an own answer may
// follow an error answer.
struct Sender {
    int fd = -1;
    FreshRequest request;
    bool own = false;
    bool error = false;
};

void send_bytes(const Sender& s, const sockaddr_in& to, const std::string& bytes) {
    if (bytes.empty()) return;
    sendto(s.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Takes what waits on the sender's socket.
void take_answers(Sender& s) {
    char buffer[8192];
    for (;;) {
        // Reads without blocking until the socket is empty, as several answers may be queued.
        const ssize_t n = recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return;
        const std::string got(buffer, static_cast<size_t>(n));
        const std::string& prefix = s.request.answer_prefix;
        // An empty prefix would match every datagram, so it is left out; such a request can then
        // only register the error answer.
        if (!prefix.empty() && got.compare(0, prefix.size(), prefix) == 0)
            s.own = true;
        else if (is_error_answer(got))
            s.error = true;
    }
}

// Waits until every sender has an answer (its own or the error answer) or `until`.
void wait_answers(std::vector<Sender>& senders, Clock::time_point until) {
    std::vector<pollfd> polls;
    for (;;) {
        polls.clear();
        // The list is rebuilt on each pass, so senders that already have an answer no longer wake
        // the poll.
        for (const Sender& s : senders)
            if (!s.own && !s.error) polls.push_back({s.fd, POLLIN, 0});
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (polls.empty() || left <= 0) return;
        // A time-out or an interrupted poll goes back to the top, where the deadline decides.
        if (poll(polls.data(), polls.size(), static_cast<int>(left)) <= 0) continue;
        for (Sender& s : senders)
            take_answers(s);
    }
}

}  // namespace

bool is_error_answer(const std::string& datagram) {
    // The data bytes stand as eight hex digits at offsets 8 to 15, compared in either case; the
    // length check comes first and keeps those offsets inside the text.
    return datagram.size() >= 19 && datagram.compare(0, 2, "<F") == 0 &&
           strncasecmp(datagram.c_str() + 8, "ffffffff", 8) == 0;
}

std::string SplitAnswers::summary() const {
    return std::to_string(senders) + " senders: " + std::to_string(own) + " own answers, " +
           std::to_string(errors) + " error answers, " + std::to_string(senders - own - errors) +
           " nothing";
}

SplitAnswers send_split(int port, const std::function<FreshRequest(int n)>& make,
                        const SplitSending& how, std::chrono::milliseconds wait) {
    const sockaddr_in to = loopback_to(port);
    std::vector<Sender> senders(static_cast<size_t>(how.senders));
    for (size_t n = 0; n < senders.size(); ++n) {
        senders[n].fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        senders[n].request = make(static_cast<int>(n));
    }
    // The part that goes out first. With a split of 10, a request of 30 bytes goes as 10 and then
    // 20; a split past the end gives the whole request.
    const auto first = [&how](const Sender& s) {
        return how.split == 0 ? s.request.bytes : s.request.bytes.substr(0, how.split);
    };
    for (const Sender& s : senders)
        send_bytes(s, to, first(s));
    SplitAnswers result;
    result.senders = how.senders;
    if (how.split != 0) {
        // The others' first parts have been read by then, on any machine that keeps up at all; a
        // slower one serves the same race a little later.
        std::this_thread::sleep_for(how.pause);
        // The interloper only takes part when there is a split. Its answer is awaited here, while
        // the other requests are still incomplete, and this wait has its own limit, separate from
        // the final one.
        if (how.interloper) {
            std::vector<Sender> one(1);
            one[0].fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            one[0].request = make(how.senders);
            send_bytes(one[0], to, one[0].request.bytes);
            wait_answers(one, Clock::now() + wait);
            result.interloper = one[0].own ? 1 : 0;
            close(one[0].fd);
        }
        // The rest starts where the first part really ended. If nothing is left, send_bytes skips
        // it, so no empty datagram goes out.
        for (const Sender& s : senders)
            send_bytes(s, to, s.request.bytes.substr(first(s).size()));
    }
    wait_answers(senders, Clock::now() + wait);
    int silent = 0;
    for (Sender& s : senders) {
        take_answers(s);  // a second answer, when the first was the error answer
        // Own is tested first, so a sender with both answers counts once, as own. Only the first
        // five silent senders are quoted, to keep the message short.
        if (s.own)
            ++result.own;
        else if (s.error)
            ++result.errors;
        else if (++silent <= 5)
            result.missed += s.request.bytes.substr(0, 19) + "\n";
        close(s.fd);
    }
    return result;
}

AfterShort ask_after_short_payload(int port, const std::string& cut, const FreshRequest& next,
                                   std::chrono::milliseconds after,
                                   std::chrono::milliseconds wait) {
    const sockaddr_in to = loopback_to(port);
    std::vector<Sender> one(1);
    one[0].fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto start = Clock::now();
    send_bytes(one[0], to, cut);
    wait_answers(one, start + wait);
    AfterShort result;
    result.refused = one[0].error;
    // Measured before the sleep below. Without an error answer this is roughly the whole `wait`.
    result.refused_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The time after the error answer is what the case is about.
    std::this_thread::sleep_for(after);
    // Cleared so that wait_answers waits for the second request; a sender with its error flag set
    // is not polled.
    one[0].error = false;
    one[0].request = next;
    send_bytes(one[0], to, next.bytes);
    wait_answers(one, Clock::now() + wait);
    result.answered = one[0].own;
    close(one[0].fd);
    return result;
}

std::string run_split_race(int port, const SplitRace& race, const std::string& label) {
    std::string wrong;
    for (int round = 0; round < race.rounds; ++round) {
        const SplitAnswers got = send_split(port, race.make, race.how);
        std::printf("%s, %s: %s\n", label.c_str(), race.name, got.summary().c_str());
        const std::string at = label + ", " + race.name + ", round " + std::to_string(round);
        if (race.how.interloper && got.interloper != 1)
            wrong += at + ": the sender between the halves was not answered\n";
        // Own accepts nothing but own answers; the other two kinds accept either answer. With 8
        // senders and ExactErrors of 2, 7 own and 1 error pass here but fail the exact count
        // below.
        const int wanted = race.answered == Answered::Own ? got.own : got.own + got.errors;
        if (wanted != got.senders) wrong += at + ": " + got.summary() + "\n" + got.missed;
        if (race.answered == Answered::ExactErrors && got.errors != race.errors)
            wrong += at + ": " + std::to_string(got.errors) + " error answers where " +
                     std::to_string(race.errors) + " were due\n";
    }
    return wrong;
}

std::string run_after_short_payload(int port, const FreshRequest& whole, const FreshRequest& next,
                                    std::chrono::milliseconds after, const std::string& label) {
    const AfterShort got =
        ask_after_short_payload(port, whole.bytes.substr(0, whole.bytes.size() - 2), next, after);
    // The same text serves as the printed line and as the failure message; "none" stands where no
    // error answer came.
    const std::string outcome =
        std::to_string(after.count()) + " ms after the error answer (" +
        (got.refused ? std::to_string(got.refused_ms) + " ms" : std::string("none")) +
        "): " + (got.answered ? "answered" : "not answered");
    std::printf("%s, %s\n", label.c_str(), outcome.c_str());
    return got.refused && got.answered ? "" : label + ", " + outcome + "\n";
}

}  // namespace testing_support
