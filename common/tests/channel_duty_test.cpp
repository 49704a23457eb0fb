#include "common/channel_duty.h"

#include <gtest/gtest.h>

namespace {

using State = ChannelDuty::State;

// What the producer and the consumer did, in order, and whether a new source may then take the
// channel.
struct DutyCase {
    const char* name;
    const char* steps;  // 't' taken, 's' stored, 'r' read all and answered,
                        // 'h' read all with a frame unfinished, 'n' read but bytes still unread
    State state;
    bool may_change_hands;
};

TEST(ChannelDuty, Table) {
    const DutyCase cases[] = {
        {"never used", "", State::Rest, true},
        {"just taken, bytes on their way", "t", State::Owed, false},
        {"a request stored", "s", State::Owed, false},
        {"read and answered", "sr", State::Rest, true},
        {"read but not all of it", "sn", State::Owed, false},
        {"a second request after the first was answered", "srs", State::Owed, false},
        // A source sending faster than it is read keeps its channel until it is read out.
        {"stored again before it was read", "ss", State::Owed, false},
        {"a taken channel owes its new source", "srt", State::Owed, false},
        // The consumer parks a half frame with its source: it does not hold the channel.
        {"half a frame, read", "sh", State::Waiting, true},
        {"its rest came", "shs", State::Owed, false},
        {"its rest came and was answered", "shsr", State::Rest, true},
    };
    for (const DutyCase& c : cases) {
        ChannelDuty duty;
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
                case 't':
                    channel_duty_taken(duty);
                    break;
                case 's':
                    channel_duty_stored(duty);
                    break;
                case 'r':
                case 'h':
                case 'n':
                    channel_duty_settle(duty, *step != 'n', *step == 'h');
                    break;
            }
        }
        EXPECT_EQ(duty.state, c.state) << c.name;
        EXPECT_EQ(channel_duty_may_change_hands(duty), c.may_change_hands) << c.name;
    }
}

TEST(ChannelDuty, SettleTellsWhenTheChannelWasJustReadOut) {
    ChannelDuty duty;
    EXPECT_FALSE(channel_duty_settle(duty, true, false));  // nothing was owed
    channel_duty_stored(duty);
    EXPECT_FALSE(channel_duty_settle(duty, false, false));  // bytes unread
    EXPECT_TRUE(channel_duty_settle(duty, true, true));     // read, a frame unfinished
    EXPECT_FALSE(channel_duty_settle(duty, true, false));
}

}  // namespace
