/*
 * Checks the look-ups that choose a channel: the one a source already holds, a free one of the
 * right type, or the one with the oldest stamp. They return an index, or -1 when none fits.
 */
#include "common/channel_pick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

struct PlainChannel {
    uint32_t type;
    uint64_t key;
};

// Has the same member names as PlainChannel, so the same look-up templates must compile and work
// for atomic members too.
struct AtomicChannel {
    std::atomic<uint32_t> type{0};
    std::atomic<uint64_t> key{0};
};

TEST(ChannelPick, SourceAndFreeLookUpsOnPlainAndAtomicTables) {
    // Key 0 marks a free channel, and the type must match as well: index 1 is free for type 5 but
    // not for type 6.
    const PlainChannel plain[3] = {{0, 7}, {5, 0}, {0, 9}};
    EXPECT_EQ(channel_of_source(plain, 0, 9), 2);
    EXPECT_EQ(channel_of_source(plain, 2, 9), -1);  // same key, other type
    EXPECT_EQ(channel_first_free(plain, 5), 1);
    EXPECT_EQ(channel_first_free(plain, 6), -1);

    AtomicChannel atomic[2];
    atomic[1].type = 4;
    atomic[1].key = 1;
    EXPECT_EQ(channel_of_source(atomic, 4, 1), 1);
    EXPECT_EQ(channel_first_free(atomic, 0), 0);
}

struct OldestCase {
    const char* name;
    uint32_t now;
    std::vector<uint32_t> last;  // last frame stamp per channel
    std::vector<bool> may;       // may change hands
    int chosen;
};

TEST(ChannelPick, OldestTable) {
    const OldestCase cases[] = {
        {"oldest stamp", 1000, {900, 100, 500}, {true, true, true}, 1},
        {"equal ages go to the lowest index", 1000, {400, 400, 400}, {true, true, true}, 0},
        {"all new", 1000, {1000, 1000, 1000}, {true, true, true}, 0},
        {"held channels are passed over", 1000, {900, 100, 500}, {true, false, true}, 2},
        {"none may change hands", 1000, {900, 100, 500}, {false, false, false}, -1},
        // The stamps wrapped: 0xFFFFFF00 is older than 10 at now 20.
        {"across the 32-bit wrap", 20, {10, 0xFFFFFF00u, 15}, {true, true, true}, 1},
    };
    // Ages decide, not raw stamps: at now 20 the stamps 10 and 15 are 10 and 5 old, while
    // 0xFFFFFF00 is over 200 old and wins despite being the largest number.
    for (const OldestCase& c : cases) {
        EXPECT_EQ(channel_oldest<3>(
                      c.now, [&](int i) { return static_cast<bool>(c.may[i]); },
                      [&](int i) { return c.last[i]; }),
                  c.chosen)
            << c.name;
    }
}

TEST(ChannelPick, StampAge) {
    EXPECT_EQ(stamp_age(1000, 400), 600u);
    EXPECT_EQ(stamp_age(5, 0xFFFFFFFBu), 9u);
}

}  // namespace
