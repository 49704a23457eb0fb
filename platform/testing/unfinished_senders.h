// Senders that leave their frames unfinished, and a PC that keeps asking meanwhile: the test of a
// command port whose senders' half frames and missing payloads must cost only themselves.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/fresh_senders.h"

namespace testing_support {

// What the hostile senders send: `datagrams` datagrams of `bytes`, spread evenly over `duration`.
// With `sources` > 0 they come from that many sockets in turn (each socket keeps its port);
// with 0 each datagram comes from a socket of its own (a new source port each time).
struct UnfinishedSending {
    std::string bytes;
    int sources = 0;
    int datagrams = 0;
    std::chrono::milliseconds duration{0};
};

// Sends on a thread of its own from construction until done or destroyed.
class UnfinishedSenders {
  public:
    UnfinishedSenders(int port, const UnfinishedSending& sending);
    ~UnfinishedSenders();
    UnfinishedSenders(const UnfinishedSenders&) = delete;
    UnfinishedSenders& operator=(const UnfinishedSenders&) = delete;
    // Waits until every datagram has left.
    void join();
    int sent() const { return sent_.load(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    // Every socket the senders used, closed only when they are destroyed: the program answers a
    // refused frame seconds after it came, and a port closed by then may already be another
    // test's (such an error answer once reached a PC of another suite on the machine).
    std::vector<int> sockets_;
    std::thread thread_;
};

struct SteadyAsks {
    int asked = 0;
    int answered = 0;    // within the deadline, to the socket that asked
    int slowest_ms = 0;  // the slowest answer among those that came within the deadline
    std::string missed;  // the first few asks without their answer, for a failure message
    std::string summary() const;
};

// Where the asks come from: a new socket each time (as a PC's tool asks), or one socket for all
// (as the control program polls the engine).
enum class AskFrom { NewSocket, OneSocket };

// Asks once every `interval` until `until` (once at least): `make(n)` gives ask n and how its
// answer begins (the asks must differ there, so that a late answer is not taken for a later ask's).
// Each ask waits for its answer at most `deadline`; a later answer counts as none.
SteadyAsks ask_steadily(int port, const std::function<FreshRequest(int n)>& make,
                        std::chrono::steady_clock::time_point until,
                        std::chrono::milliseconds interval, std::chrono::milliseconds deadline,
                        AskFrom from = AskFrom::NewSocket);

}  // namespace testing_support
