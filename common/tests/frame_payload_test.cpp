#include "common/frame_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/virtual_clock.h"

namespace {

constexpr uint32_t kLimitMs = 2004;
constexpr int kChannel = 3;

// What the program's finish saw, and what it answers.
struct Finished {
    int channel;
    std::string bytes;
    uint8_t serial;
};
std::vector<Finished> g_finished;
bool g_take = true;

bool finish(int channel, FramePayload& payload) {
    EXPECT_EQ(payload.mode, FramePayload::Mode::Idle);
    g_finished.push_back({channel,
                          std::string(reinterpret_cast<const char*>(payload.bytes), payload.got),
                          payload.request.serial});
    return g_take;
}

struct FramePayloadTest : ::testing::Test {
    VirtualClock clock;
    FramePayload payload;
    PayloadPolicy policy{ClockSetBack::Elapsed, finish, false};
    LinkFrame request{0, 0x42, 0xE0, 3, 0x21, 0, 0, 0};

    void SetUp() override {
        g_finished.clear();
        g_take = true;
    }
    void TearDown() override {
        g_finished.clear();
        g_take = true;
    }
    void feed(const std::string& bytes) {
        for (char c : bytes)
            payload_byte(policy, kChannel, payload, static_cast<uint8_t>(c));
    }
};

struct CollectCase {
    const char* name;
    uint32_t announced;
    std::vector<std::string> arrivals;  // each followed by an idle pass, 1100 ms apart
    bool take;                          // what the command answers
    std::vector<std::string> finished;  // bytes handed to the finish, in order
    bool waiting_after;                 // the channel's bytes still belong to the payload
};

TEST_F(FramePayloadTest, CollectTable) {
    const CollectCase cases[] = {
        {"whole payload in one read", 5, {"abcde"}, true, {"abcde"}, false},
        {"split over reads", 5, {"ab", "cde"}, true, {"abcde"}, false},
        {"bytes beyond the payload are not its", 2, {"ab"}, true, {"ab"}, false},
        {"short: finished once its time is up", 5, {"abc", "", ""}, true, {"abc"}, false},
        {"not before its time", 5, {"abc"}, true, {}, true},
        {"refused short payload drops its missing bytes", 5, {"abc", "", ""}, false, {"abc"}, true},
        {"refused whole payload leaves nothing to drop", 2, {"ab"}, false, {"ab"}, false},
    };
    for (const CollectCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_take = c.take;
        payload = FramePayload{};
        payload_collect(payload, request, c.announced, kLimitMs);
        EXPECT_TRUE(payload_waiting(payload));
        for (const std::string& bytes : c.arrivals) {
            feed(bytes);
            payload_idle(policy, kChannel, payload);
            VirtualClock::advance(1100);
        }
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

TEST_F(FramePayloadTest, DroppedBytesEndAtTheCountOrAfterSilence) {
    payload_discard(payload, 3, kLimitMs);
    feed("<T0");
    EXPECT_FALSE(payload_waiting(payload));
    EXPECT_TRUE(g_finished.empty());

    // Each dropped byte starts the silence anew.
    payload_discard(payload, 100, kLimitMs);
    VirtualClock::advance(kLimitMs - 1);
    payload_idle(policy, kChannel, payload);
    feed("x");
    VirtualClock::advance(kLimitMs - 1);
    payload_idle(policy, kChannel, payload);
    EXPECT_TRUE(payload_waiting(payload));
    VirtualClock::advance(1);
    payload_idle(policy, kChannel, payload);
    EXPECT_FALSE(payload_waiting(payload));
    EXPECT_TRUE(g_finished.empty());

    payload_discard(payload, 0, kLimitMs);
    EXPECT_FALSE(payload_waiting(payload));
}

TEST_F(FramePayloadTest, AbandonReportsOnlyAWaitingFrame) {
    payload_collect(payload, request, 4, kLimitMs);
    feed("ab");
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
        VirtualClock::set(4000000);
        payload_idle(policy, kChannel, payload);
        EXPECT_EQ(g_finished.size(), rule == ClockSetBack::Elapsed ? 1u : 0u);
        payload_abandon(payload);
    }
}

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
