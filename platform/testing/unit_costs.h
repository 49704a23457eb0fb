// Units that cannot be a request, sent to a running program's command port: each must be answered
// with the error answer and cost nothing after it (the sender's next request, sent at once, is
// answered), and a burst of senders of such units must leave none without an answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One datagram that cannot be a request, or the datagrams of one sender.
struct BadUnitCase {
    const char* name;
    std::string datagram;
    int copies = 1;  // sent back to back
};

// The "<T" text of a command frame (address 0, sum set).
std::string command_text(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                         uint8_t serial);

// The table both programs' ports are tried with: frames announcing payloads over 4096 bytes (with
// and without bytes carried), a broken frame announcing one, and garbage longer than a port takes.
std::vector<BadUnitCase> bad_unit_cases();

// About `bytes` of garbage whose frame starts are all broken (seeded by `seed`): each gets the
// error answer, so a sender of it hears of it.
std::string broken_garbage(size_t bytes, unsigned seed);

// A new socket sends the case's datagrams, then at once `next`; waits (at most `wait`) for the
// error answer and for an answer beginning with `next_prefix`. Empty when both came, else what
// went wrong, after `label`.
std::string ask_after_bad_unit(int port, const BadUnitCase& bad, const std::string& next,
                               const std::string& next_prefix, const std::string& label,
                               std::chrono::milliseconds wait = std::chrono::seconds(10));

// `senders` new sockets each send `datagrams` datagrams of `bytes` bytes of broken garbage back
// to back; each waits for any answer, all at most `wait`. Empty when every sender got one, else how
// many did not, after `label`.
std::string garbage_burst(int port, int senders, int datagrams, size_t bytes,
                          const std::string& label,
                          std::chrono::milliseconds wait = std::chrono::seconds(20));

}  // namespace testing_support
