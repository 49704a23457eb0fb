// The queue every input source keeps its events in: order, folding of repeated values only, the
// bound and its loss report.
#include "panelui/runtime/input_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/virtual_clock.h"

namespace {

struct Ev {
    uint32_t key_value = 0;
    uint32_t key_state = 0;
    uint32_t value = 0;
    bool operator==(const Ev& o) const {
        return key_value == o.key_value && key_state == o.key_state && value == o.value;
    }
};

void PrintTo(const Ev& e, std::ostream* os) {
    *os << "{" << e.key_value << "," << e.key_state << "," << e.value << "}";
}

constexpr uint32_t R = 1, P = 2, Rep = 4, L = 8;

std::vector<Ev> take_all(InputQueue<Ev, 8>& q) {
    std::vector<Ev> out;
    for (Ev e; q.take(e);)
        out.push_back(e);
    return out;
}

TEST(InputQueue, OrderAndFoldingTable) {
    struct Case {
        const char* name;
        std::vector<Ev> puts;
        std::vector<Ev> taken;
    };
    const Case cases[] = {
        {"a tap", {{51, P, 1}, {51, R, 1}}, {{51, P, 1}, {51, R, 1}}},
        {"two taps of one key",
         {{51, P, 1}, {51, R, 1}, {51, P, 2}, {51, R, 2}},
         {{51, P, 1}, {51, R, 1}, {51, P, 2}, {51, R, 2}}},
        {"presses of two keys", {{51, P, 1}, {52, P, 1}}, {{51, P, 1}, {52, P, 1}}},
        {"repeats fold behind the first",
         {{51, P, 0}, {51, Rep, 1}, {51, Rep, 2}, {51, Rep, 3}, {51, L, 4}, {51, R, 5}},
         {{51, P, 0}, {51, Rep, 1}, {51, Rep, 3}, {51, L, 4}, {51, R, 5}}},
        {"a drag: the press stays where it went down",
         {{0, P, 10}, {0, P, 20}, {0, P, 30}, {0, P, 40}, {0, R, 40}},
         {{0, P, 10}, {0, P, 40}, {0, R, 40}}},
        {"a turn, a push, a turn",
         {{78, P, 1}, {73, P, 1}, {73, R, 1}, {78, P, 2}},
         {{78, P, 1}, {73, P, 1}, {73, R, 1}, {78, P, 2}}},
        {"fader values of two faders alternate",
         {{91, R, 1}, {92, R, 1}, {91, R, 2}},
         {{91, R, 1}, {92, R, 1}, {91, R, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputQueue<Ev, 8> q("test");
        for (const Ev& e : c.puts)
            EXPECT_TRUE(q.put(e));
        EXPECT_EQ(take_all(q), c.taken);
        EXPECT_TRUE(q.empty());
    }
}

// A reader takes a release with the event it took when the release is next in line.
TEST(InputQueue, AReleaseRightBehindTheTakenKeyIsTakenWithIt) {
    struct Case {
        const char* name;
        Ev taken;
        std::vector<Ev> waiting;
        bool with_it;
    };
    const Case cases[] = {
        {"press, its release", {51, P, 1}, {{51, R, 1}}, true},
        {"long press, its release", {51, L, 1}, {{51, R, 1}}, true},
        {"press, another key's release", {51, P, 1}, {{52, R, 1}}, false},
        {"press, another key, its release", {51, P, 1}, {{52, P, 1}, {51, R, 1}}, false},
        {"a release, a release", {51, R, 1}, {{51, R, 2}}, false},
        {"nothing waits", {51, P, 1}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputQueue<Ev, 8> q("test");
        for (const Ev& e : c.waiting)
            q.put(e);
        EXPECT_EQ(q.release_of_waits(c.taken), c.with_it);
        Ev release;
        EXPECT_EQ(q.take_release_of(c.taken, release), c.with_it);
        if (c.with_it) {
            EXPECT_EQ(release, c.waiting.front());
        }
        EXPECT_EQ(q.size(), c.waiting.size() - (c.with_it ? 1 : 0));
    }
}

// The repeat rule looks at the event put before, taken or not: a value repeated after a take
// still folds into the next untaken repeat; a clear forgets it.
TEST(InputQueue, RepeatsAfterATakeAndAfterAClear) {
    InputQueue<Ev, 8> q("test");
    q.put({78, P, 1});
    Ev e;
    ASSERT_TRUE(q.take(e));
    q.put({78, P, 2});
    q.put({78, P, 3});
    EXPECT_EQ(take_all(q), (std::vector<Ev>{{78, P, 3}}));
    q.put({78, P, 4});
    q.clear();
    q.put({78, P, 5});
    q.put({78, P, 6});
    EXPECT_EQ(take_all(q), (std::vector<Ev>{{78, P, 5}, {78, P, 6}}));
    EXPECT_EQ(q.front(), nullptr);
}

// A full queue keeps what it holds and refuses the newest; the main loop's check says the losses
// with their true count: the first at once, later ones once 10 s have passed.
TEST(InputQueue, AFullQueueRefusesTheNewestAndSaysSo) {
    VirtualClock clock;
    InputQueue<Ev, 4> q("board keys");
    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(q.put({51, i % 2 ? R : P, i}));
    EXPECT_FALSE(q.put({52, P, 9}));
    EXPECT_FALSE(q.put({52, R, 9}));
    EXPECT_EQ(input_losses_say(), 1);
    VirtualClock::advance(static_cast<uint32_t>(kInputQueueLossReportMs));
    EXPECT_FALSE(q.put({53, P, 9}));
    EXPECT_EQ(input_losses_say(), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "board keys: input came faster than it was read, 2 event(s) lost\n"
              "board keys: input came faster than it was read, 1 event(s) lost\n");
    EXPECT_EQ(q.lost_count(), 3u);
    ASSERT_NE(q.front(), nullptr);
    EXPECT_EQ(*q.front(), (Ev{51, P, 0}));
    EXPECT_EQ(q.size(), 4u);
}

// 80 touch frames into a queue of 64: the check says all 16 lost. Losses within the 10 s after a
// line are held, and said by the check once the 10 s have passed even when no later loss comes;
// after a quiet spell a new loss is said at once again. Each source speaks for itself.
TEST(InputQueue, TheCheckSaysTheTrueCountAndTheTailOfABurst) {
    VirtualClock clock;
    InputQueue<Ev, 64> touch("touch");
    InputQueue<Ev, 4> keys("panel keys");
    auto flood = [](auto& q, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            q.put({0, i % 2 ? R : P, i});
    };
    struct Step {
        const char* what;
        uint32_t advance_ms;
        uint32_t touch_puts, key_puts;
        std::string said;
    };
    const std::string t = "touch: input came faster than it was read, ";
    const std::string k = "panel keys: input came faster than it was read, ";
    const Step steps[] = {
        {"a burst of 80", 0, 80, 0, t + "16 event(s) lost\n"},
        {"the same pass again", 0, 0, 0, ""},
        {"more lost 3 s later", 3000, 5, 0, ""},
        {"just before 10 s", 6999, 0, 0, ""},
        {"10 s after the line: the tail", 1, 0, 0, t + "5 event(s) lost\n"},
        {"nothing more lost", 60000, 0, 0, ""},
        {"another source starts losing", 0, 0, 7, k + "3 event(s) lost\n"},
        {"a new loss after a quiet spell", 0, 2, 0, t + "2 event(s) lost\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        VirtualClock::advance(s.advance_ms);
        flood(touch, s.touch_puts);
        flood(keys, s.key_puts);
        testing::internal::CaptureStdout();
        input_losses_say();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), s.said);
    }
    EXPECT_EQ(touch.lost_count(), 23u);
    EXPECT_EQ(keys.lost_count(), 3u);
}

}  // namespace
