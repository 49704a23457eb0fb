// Senders whose frames are mid-way while the command channels change hands: the races of a
// command port whose five channels serve more senders than five.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/testing/fresh_senders.h"

namespace testing_support {

// How each new sender sends its request: the first `split` bytes, then after `pause` the rest
// (all of it at once when `split` is 0 or the whole length). With `interloper`, a new sender's
// whole request goes in the pause and is answered before the rest of the others' go, back to back.
struct SplitSending {
    int senders = 0;
    size_t split = 0;
    std::chrono::milliseconds pause{0};
    bool interloper = false;
};

// What the senders got: each counts once, by the best it got.
struct SplitAnswers {
    int senders = 0;
    int own = 0;         // its own answer (the request's answer prefix)
    int errors = 0;      // only the error answer
    int interloper = 0;  // 1 when the interloper was answered
    std::string missed;  // the first few senders with nothing, for a failure message
    std::string summary() const;
};

// One round: new senders send `make(n)` (n = 0 .. senders - 1; the interloper's is n = senders) to
// 127.0.0.1:`port` as `how` says, then each waits for its answer, all of them at most `wait`.
SplitAnswers send_split(int port, const std::function<FreshRequest(int n)>& make,
                        const SplitSending& how,
                        std::chrono::milliseconds wait = std::chrono::seconds(30));

// What a race's senders must get: each its own answer; or (past the bounds of senders mid-frame)
// each an answer, its own or the error answer; or each an answer with exactly `errors` of them
// the error answer (the senders past an exact bound).
enum class Answered { Own, OwnOrError, ExactErrors };

// A race of the programs' tables: `rounds` rounds of send_split.
struct SplitRace {
    const char* name;
    FreshRequest (*make)(int n);
    SplitSending how;
    int rounds;
    Answered answered;
    int errors = 0;  // for ExactErrors
};

// Runs the race's rounds on 127.0.0.1:`port`, printing each round's count after `label`. What went
// wrong, empty when every round got what the race asks.
std::string run_split_race(int port, const SplitRace& race, const std::string& label);

// True for an error answer: a frame text "<F" whose four data bytes are all 0xFF.
bool is_error_answer(const std::string& datagram);

// A request whose payload stops short and the same sender's next request.
struct AfterShort {
    bool refused = false;   // the short one got the error answer
    bool answered = false;  // the next one got its own answer
    long long refused_ms = 0;
};

// Sends `cut` (a frame whose payload does not come whole) from a new socket, waits for its error
// answer (at most `wait`), then `after` later sends `next` from the same socket and waits for its
// answer (at most `wait`).
AfterShort ask_after_short_payload(int port, const std::string& cut, const FreshRequest& next,
                                   std::chrono::milliseconds after,
                                   std::chrono::milliseconds wait = std::chrono::seconds(20));

// ask_after_short_payload with `whole` two bytes short and then `next`, printing the outcome after
// `label`. What went wrong, empty when the short one was refused and the next one answered.
std::string run_after_short_payload(int port, const FreshRequest& whole, const FreshRequest& next,
                                    std::chrono::milliseconds after, const std::string& label);

}  // namespace testing_support
