#include "common/channel_duty.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using State = ChannelDuty::State;

// What the producer and the consumer did, in order, and whether a new source may then take the
// channel.
struct DutyCase {
    const char* name;
    const char* steps;  // 't' taken, 's' stored, 'd' stored with drops, 'r' read all and answered,
                        // 'h' read all with a frame unfinished, 'n' read but bytes still unread
    uint32_t later_ms;  // the clock's step after the steps
    State state;
    bool may_change_hands;
};

TEST(ChannelDuty, Table) {
    const DutyCase cases[] = {
        {"never used", "", 0, State::Rest, true},
        {"just taken, bytes on their way", "t", 0, State::Owed, false},
        {"a request stored", "s", 0, State::Owed, false},
        {"read and answered", "sr", 0, State::Rest, true},
        {"read but not all of it", "sn", 0, State::Owed, false},
        {"a second request after the first was answered", "srs", 0, State::Owed, false},
        {"a source that floods", "sd", 0, State::Owed, true},
        {"the flood drained", "sdr", 0, State::Rest, true},
        {"drained, the next one fits again", "sdrs", 0, State::Owed, false},
        {"a taken channel forgets the old source's flood", "sdt", 0, State::Owed, false},
        {"half a frame, just read", "sh", 0, State::Waiting, false},
        {"half a frame, not yet long", "sh", kChannelWaitingHoldMs - 1, State::Waiting, false},
        {"half a frame for too long", "sh", kChannelWaitingHoldMs, State::Waiting, true},
        {"its rest came", "shs", kChannelWaitingHoldMs, State::Owed, false},
        {"its rest came and was answered", "shsr", 0, State::Rest, true},
    };
    for (const DutyCase& c : cases) {
        ChannelDuty duty;
        const uint32_t start = 1000;
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
                case 't':
                    channel_duty_taken(duty);
                    break;
                case 's':
                case 'd':
                    channel_duty_stored(duty, *step == 'd');
                    break;
                case 'r':
                case 'h':
                case 'n':
                    channel_duty_settle(duty, *step != 'n', *step == 'h', start);
                    break;
            }
        }
        EXPECT_EQ(duty.state, c.state) << c.name;
        EXPECT_EQ(channel_duty_may_change_hands(duty, start + c.later_ms), c.may_change_hands)
            << c.name;
    }
}

TEST(ChannelDuty, SettleTellsWhenTheChannelComesToRest) {
    ChannelDuty duty;
    EXPECT_FALSE(channel_duty_settle(duty, true, false, 0));  // was at rest already
    channel_duty_stored(duty, false);
    EXPECT_FALSE(channel_duty_settle(duty, false, false, 0));  // bytes unread
    EXPECT_FALSE(channel_duty_settle(duty, true, true, 0));    // a frame unfinished
    EXPECT_TRUE(channel_duty_settle(duty, true, false, 0));
}

TEST(ChannelDuty, StoreWaitsUntilAChannelComesToRest) {
    ArrivalCounter vacancies;
    // Stored at once, or refused at once: no wait.
    int tries = 0;
    EXPECT_EQ(channel_store_waiting(vacancies, 60000,
                                    [&] {
                                        ++tries;
                                        return ChannelStore::Stored;
                                    }),
              ChannelStore::Stored);
    EXPECT_EQ(channel_store_waiting(vacancies, 60000, [] { return ChannelStore::Refused; }),
              ChannelStore::Refused);
    // No wait allowed: one try.
    tries = 0;
    EXPECT_EQ(channel_store_waiting(vacancies, 0,
                                    [&] {
                                        ++tries;
                                        return ChannelStore::NoChannel;
                                    }),
              ChannelStore::NoChannel);
    EXPECT_EQ(tries, 1);

    // A consumer thread brings a channel to rest: the waiting store takes it.
    std::atomic<bool> vacant{false};
    std::thread consumer([&] {
        vacant = true;
        vacancies.note();
    });
    EXPECT_EQ(channel_store_waiting(
                  vacancies, 60000,
                  [&] { return vacant ? ChannelStore::Stored : ChannelStore::NoChannel; }),
              ChannelStore::Stored);
    consumer.join();
}

}  // namespace
