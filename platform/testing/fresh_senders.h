// Requests from sockets that never spoke before, two at once: the test of a command port whose
// senders are told apart by their address and port (each new one takes a channel).
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

// 127.0.0.1:`port`.
sockaddr_in loopback_to(int port);

// One request of a pair and how its answer begins (the bytes that tell it from the other's).
struct FreshRequest {
    std::string bytes;
    std::string answer_prefix;
};

struct FreshPairsResult {
    int asked = 0;
    int answered = 0;    // answers that reached the socket that asked
    int misrouted = 0;   // answers that reached the other socket of the pair
    std::string missed;  // the first few requests without their answer, for the failure message
};

// For each pair, two fresh UDP sockets send their requests to 127.0.0.1:`port` back to back; then
// both wait for their answers, at most `wait` (until the first request went unanswered; after it
// the rest of the run waits `wait_after_miss`, so a port that loses requests is counted in
// minutes, not hours). `make(pair, which)` gives request `which` (0 or 1) of pair `pair`.
FreshPairsResult ask_fresh_pairs(
    int port, int pairs, const std::function<FreshRequest(int pair, int which)>& make,
    std::chrono::milliseconds wait = std::chrono::seconds(20),
    std::chrono::milliseconds wait_after_miss = std::chrono::milliseconds(1500));

}  // namespace testing_support
