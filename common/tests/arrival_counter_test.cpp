#include "common/arrival_counter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ArrivalCounter, WaitEndsWithAnArrivalFromAnotherThread) {
    ArrivalCounter arrivals;
    const uint64_t seen = arrivals.count();
    std::thread producer([&] { arrivals.note(); });
    // The deadline only bounds a broken wake-up; the wait ends with the note.
    arrivals.wait(seen, 60000);
    EXPECT_EQ(arrivals.count(), seen + 1);
    producer.join();
}

TEST(ArrivalCounter, ArrivalBeforeTheWaitIsNotMissed) {
    ArrivalCounter arrivals;
    const uint64_t seen = arrivals.count();
    arrivals.note();
    arrivals.wait(seen, 60000);  // returns at once: the count already moved
    EXPECT_EQ(arrivals.count(), seen + 1);
    arrivals.wait(arrivals.count(), 1);  // nothing new: ends at its time
    EXPECT_EQ(arrivals.count(), seen + 1);
}

}  // namespace
