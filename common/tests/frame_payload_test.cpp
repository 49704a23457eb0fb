/*
 * Drives the record that gathers the bytes following a request frame, with a virtual clock in
 * place of real time. Once a payload is announced, bytes offered to the record are taken until the
 * count is reached or the time is up, and refused bytes are left for the frame parser. A collected
 * payload is handed to a finish function, here one that notes what it was given, while a discarded
 * or abandoned one ends without that. Time is looked at both when a byte arrives and in the idle
 * pass, so the tests reach the limit by either way.
 */
#include "common/frame_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/virtual_clock.h"

namespace {

// Lies between one and two of the 1100 ms steps used in the table: a payload is still waiting
// after one step and out of time after two, at 2200 ms.
constexpr uint32_t kLimitMs = 2004;
constexpr int kChannel = 3;

// What the program's finish saw, and what it answers.
struct Finished {
    int channel;
    std::string bytes;
    uint8_t serial;
};
// Kept outside the fixture because finish is a free function and is given only the channel and the
// payload. The fixture empties it around each test.
std::vector<Finished> g_finished;

void finish(int channel, FramePayload& payload) {
    // The record is already idle when finish is called, yet its bytes, count and request can still
    // be read.
    EXPECT_EQ(payload.mode, FramePayload::Mode::Idle);
    g_finished.push_back({channel,
                          std::string(reinterpret_cast<const char*>(payload.bytes), payload.got),
                          payload.request.serial});
}

struct FramePayloadTest : ::testing::Test {
    VirtualClock clock;
    FramePayload payload;
    PayloadPolicy policy{ClockSetBack::Elapsed, finish, false};
    LinkFrame request{0, 0x42, 0xE0, 3, 0x21, 0, 0, 0};

    void SetUp() override { g_finished.clear(); }
    void TearDown() override { g_finished.clear(); }
    // The bytes the record took; the rest are the source's next input.
    std::string feed(const std::string& bytes) {
        // Bytes go on being offered after a refusal. Callers treat what was taken as the front
        // part of the input, which holds because a record that has refused a byte stays idle.
        std::string taken;
        for (char c : bytes)
            if (payload_byte(policy, kChannel, payload, static_cast<uint8_t>(c))) taken += c;
        return taken;
    }
};

struct CollectCase {
    const char* name;
    uint32_t announced;
    std::vector<std::string> arrivals;  // each followed by an idle pass, 1100 ms apart
    std::vector<std::string> finished;  // bytes handed to the finish, in order
    std::string not_taken;              // bytes left to the parser
    bool waiting_after;                 // the channel's bytes still belong to the payload
};

TEST_F(FramePayloadTest, CollectTable) {
    // In the short case "abc" comes at 0 ms, the idle pass at 1100 ms does nothing, and the one at
    // 2200 ms finishes with three bytes of five. In the late case "x" at 1100 ms does not extend
    // the time, and the '<' at 2200 ms makes the record finish "abcx" before refusing it.
    const CollectCase cases[] = {
        {"whole payload in one read", 5, {"abcde"}, {"abcde"}, "", false},
        {"split over reads", 5, {"ab", "cde"}, {"abcde"}, "", false},
        {"bytes beyond the payload are not its", 2, {"abcd"}, {"ab"}, "cd", false},
        {"short: finished once its time is up", 5, {"abc", "", ""}, {"abc"}, "", false},
        {"not before its time", 5, {"abc"}, {}, "", true},
        {"bytes after its time begin afresh", 5, {"abc", "", "", "<T"}, {"abc"}, "<T", false},
        {"bytes read late: the frame is finished first",
         5,
         {"abc", "x", "<T"},
         {"abcx"},
         "<T",
         false},
    };
    for (const CollectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand because the framework runs it once for the whole test, while each case
        // needs an empty list.
        SetUp();
        payload = FramePayload{};
        payload_collect(payload, request, c.announced, kLimitMs);
        EXPECT_TRUE(payload_waiting(payload));
        std::string not_taken;
        for (size_t i = 0; i < c.arrivals.size(); ++i) {
            const std::string& bytes = c.arrivals[i];
            const std::string taken = feed(bytes);
            not_taken += bytes.substr(taken.size());
            // The last arrival of the late case is read before any idle pass saw the time up.
            if (i + 1 < c.arrivals.size() || bytes.empty()) payload_idle(policy, kChannel, payload);
            VirtualClock::advance(1100);
        }
        EXPECT_EQ(not_taken, c.not_taken);
        std::vector<std::string> got;
        for (const Finished& f : g_finished) {
            got.push_back(f.bytes);
            EXPECT_EQ(f.channel, kChannel);
            EXPECT_EQ(f.serial, 0x42);
        }
        EXPECT_EQ(got, c.finished);
        EXPECT_EQ(payload_waiting(payload), c.waiting_after);
    }
}

TEST_F(FramePayloadTest, DroppedBytesEndAtTheCountOrTheTime) {
    payload_discard(payload, 3, kLimitMs);
    // A '<' among the dropped bytes has no special meaning: three are taken by count, and the next
    // '<' is the first one refused.
    EXPECT_EQ(feed("<T0<T"), "<T0");
    EXPECT_FALSE(payload_waiting(payload));
    EXPECT_TRUE(g_finished.empty());

    // Bytes that keep coming do not stretch the time: after it they are the source's next input.
    payload_discard(payload, 100, kLimitMs);
    // One millisecond before the limit a byte is still taken. At exactly 2004 ms the next is
    // refused, so the limit itself is already too late.
    VirtualClock::advance(kLimitMs - 1);
    payload_idle(policy, kChannel, payload);
    EXPECT_EQ(feed("x"), "x");
    EXPECT_TRUE(payload_waiting(payload));
    VirtualClock::advance(1);
    EXPECT_EQ(feed("<T"), "");
    EXPECT_FALSE(payload_waiting(payload));
    payload_discard(payload, 100, kLimitMs);
    VirtualClock::advance(kLimitMs);
    payload_idle(policy, kChannel, payload);
    EXPECT_FALSE(payload_waiting(payload));
    EXPECT_TRUE(g_finished.empty());

    // With nothing to drop the record must not wait at all, or it would hold up the next frame
    // until the limit.
    payload_discard(payload, 0, kLimitMs);
    EXPECT_FALSE(payload_waiting(payload));
}

TEST_F(FramePayloadTest, AbandonReportsOnlyAWaitingFrame) {
    payload_collect(payload, request, 4, kLimitMs);
    feed("ab");
    // True tells the caller that a request was left unanswered. Dropped bytes belong to no
    // request, so abandoning them gives false, as does an idle record.
    EXPECT_TRUE(payload_abandon(payload));
    EXPECT_FALSE(payload_waiting(payload));
    payload_discard(payload, 4, kLimitMs);
    EXPECT_FALSE(payload_abandon(payload));
    EXPECT_FALSE(payload_waiting(payload));
    EXPECT_FALSE(payload_abandon(payload));
    feed("cd");  // an idle record takes nothing
    EXPECT_TRUE(g_finished.empty());
}

TEST_F(FramePayloadTest, ClockSetBackFollowsTheProgramsRule) {
    for (const ClockSetBack rule : {ClockSetBack::Elapsed, ClockSetBack::NotElapsed}) {
        SetUp();
        VirtualClock::set(5000000);
        policy.clock = rule;
        payload_collect(payload, request, 4, kLimitMs);
        // The clock now reads earlier than the start of the wait. Under Elapsed the next idle pass
        // finishes the payload with no bytes, and under NotElapsed it goes on waiting.
        VirtualClock::set(4000000);
        payload_idle(policy, kChannel, payload);
        EXPECT_EQ(g_finished.size(), rule == ClockSetBack::Elapsed ? 1u : 0u);
        // Ends the wait that NotElapsed leaves open.
        payload_abandon(payload);
    }
}

// One missing byte is allowed: 4 of 5 is complete and 3 of 5 is not. By the same rule 0 of 1 is
// complete, though nothing came.
TEST(PayloadComplete, WholeOrOneByteShort) {
    struct Case {
        size_t got;
        uint32_t length;
        bool complete;
    } cases[] = {{0, 0, true},  {5, 5, true}, {4, 5, true},
                 {3, 5, false}, {0, 1, true}, {0, 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(payload_complete(c.got, c.length), c.complete) << c.got << " of " << c.length;
}

}  // namespace
