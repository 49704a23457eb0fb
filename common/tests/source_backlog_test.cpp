#include "common/source_backlog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const uint8_t* bytes_of(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Channels as the drain sees them: a source gets at most `room[key]` bytes in (no entry: none).
struct Channels {
    std::map<uint64_t, size_t> room;
    std::map<uint64_t, std::string> got;
    std::vector<uint64_t> order;  // the sources in the order they were offered
    size_t operator()(uint32_t, uint64_t key, const uint8_t* bytes, size_t length) {
        order.push_back(key);
        const auto it = room.find(key);
        if (it == room.end()) return 0;
        const size_t n = length < it->second ? length : it->second;
        got[key].append(reinterpret_cast<const char*>(bytes), n);
        it->second -= n;
        return n;
    }
};

TEST(SourceBacklog, SourcesWaitInTheirOrderAndKeepTheirBytesInOrder) {
    SourceBacklog backlog;
    backlog.add(0, 1, bytes_of("<T00"), 4);
    backlog.add(0, 2, bytes_of("abc"), 3);
    backlog.add(0, 1, bytes_of("01"), 2);
    EXPECT_EQ(backlog.sources(), 2u);
    EXPECT_TRUE(backlog.holds(0, 1));
    EXPECT_FALSE(backlog.holds(5, 1));  // another port's source of the same key

    Channels channels;
    EXPECT_FALSE(backlog.drain(std::ref(channels)));  // no channel for anyone: all stay
    EXPECT_EQ(channels.order, (std::vector<uint64_t>{1, 2}));
    channels.room = {{2, 100}, {1, 3}};
    EXPECT_TRUE(backlog.drain(std::ref(channels)));
    EXPECT_EQ(channels.got[1], "<T0");  // as much as its channel takes; the rest waits
    EXPECT_EQ(channels.got[2], "abc");
    EXPECT_TRUE(backlog.holds(0, 1));
    EXPECT_FALSE(backlog.holds(0, 2));
    channels.room[1] = 100;
    EXPECT_TRUE(backlog.drain(std::ref(channels)));
    EXPECT_EQ(channels.got[1], "<T0001");
    EXPECT_TRUE(backlog.empty());
}

TEST(SourceBacklog, ItsBoundsDropTheExcessAndTheLongestWaitingSource) {
    SourceBacklog backlog;
    const std::string big(SourceBacklog::kSourceBytes - 1, 'x');
    EXPECT_EQ(backlog.add(0, 1, bytes_of(big), big.size()).bytes, 0u);
    const SourceBacklog::Dropped excess = backlog.add(0, 1, bytes_of("yz"), 2);
    EXPECT_EQ(excess.bytes, 1u);
    EXPECT_FALSE(excess.gave_way);

    for (uint64_t key = 2; key <= SourceBacklog::kSources; ++key)
        EXPECT_FALSE(backlog.add(0, key, bytes_of("a"), 1).gave_way) << key;
    const SourceBacklog::Dropped full = backlog.add(4, 99, bytes_of("b"), 1);
    ASSERT_TRUE(full.gave_way);
    EXPECT_EQ(full.gave_way_key, 1u);
    EXPECT_EQ(full.gave_way_bytes, SourceBacklog::kSourceBytes);
    EXPECT_FALSE(backlog.holds(0, 1));
    EXPECT_TRUE(backlog.holds(4, 99));
    EXPECT_EQ(backlog.sources(), SourceBacklog::kSources);
}

// A burst of new senders, each with a whole request, waits whole: up to the total, the senders
// waiting longest making room past it (a sender's own bytes are never cut for another's).
TEST(SourceBacklog, ABurstOfRequestsWaitsWholeUpToTheTotal) {
    const std::string request(100, 'r');
    const std::string big(SourceBacklog::kSourceBytes, 'b');
    const size_t fit = SourceBacklog::kTotalBytes / big.size();
    struct Case {
        const char* name;
        const std::string& bytes;
        size_t senders;
        size_t kept;  // the newest senders kept
    };
    const Case cases[] = {
        {"100 requests", request, 100, 100},
        {"as many requests as sources are kept", request, SourceBacklog::kSources,
         SourceBacklog::kSources},
        {"largest datagrams up to the total", big, fit, fit},
        {"past the total the oldest give way", big, fit + 3, fit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceBacklog backlog;
        size_t gave_way = 0;
        for (uint64_t key = 1; key <= c.senders; ++key) {
            const SourceBacklog::Dropped dropped =
                backlog.add(0, key, bytes_of(c.bytes), c.bytes.size());
            EXPECT_EQ(dropped.bytes, 0u);
            gave_way += dropped.gave_way;
        }
        EXPECT_EQ(backlog.sources(), c.kept);
        EXPECT_EQ(gave_way, c.senders - c.kept);
        EXPECT_EQ(backlog.bytes(), c.kept * c.bytes.size());
        EXPECT_TRUE(backlog.holds(0, c.senders));
        EXPECT_EQ(backlog.holds(0, 1), c.senders == c.kept);
        Channels channels;
        for (uint64_t key = 1; key <= c.senders; ++key)
            channels.room[key] = SIZE_MAX;
        backlog.drain(std::ref(channels));
        EXPECT_TRUE(backlog.empty());
        EXPECT_EQ(backlog.bytes(), 0u);
        EXPECT_EQ(channels.got[c.senders], c.bytes);
    }
}

// A burst of new senders far past the sources the backlog holds: each one that gave way keeps its
// start until the consumer takes it, so each hears the error answer (600 at once once left 83 of
// them with nothing). Only past kGaveWay starts waiting at once is the oldest dropped, and counted.
TEST(SourceBacklog, EverySourceThatGaveWayIsKeptForItsAnswer) {
    const std::string request = "<T0001e10101100000>{}";
    struct Case {
        const char* name;
        size_t senders;
        size_t kept;        // starts the consumer takes
        size_t unanswered;  // dropped and counted
    };
    const Case cases[] = {
        {"600 senders at once", 600, 600 - SourceBacklog::kSources, 0},
        {"every start the list holds", SourceBacklog::kSources + SourceBacklog::kGaveWay,
         SourceBacklog::kGaveWay, 0},
        {"three past it", SourceBacklog::kSources + SourceBacklog::kGaveWay + 3,
         SourceBacklog::kGaveWay, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceBacklog backlog;
        size_t unanswered = 0;
        for (uint64_t key = 1; key <= c.senders; ++key)
            unanswered += backlog.add(0, key, bytes_of(request), request.size()).unanswered;
        EXPECT_EQ(unanswered, c.unanswered);
        const std::vector<SourceBacklog::GaveWay> gone = backlog.take_gave_way();
        ASSERT_EQ(gone.size(), c.kept);
        // Oldest first, the newest kept; each with the start of its frame.
        EXPECT_EQ(gone.front().key, c.senders - SourceBacklog::kSources - c.kept + 1);
        EXPECT_EQ(gone.back().key, c.senders - SourceBacklog::kSources);
        EXPECT_EQ(std::string(gone.back().start.begin(), gone.back().start.end()), request);
        EXPECT_FALSE(backlog.gave_way_waiting());
    }
}

}  // namespace
