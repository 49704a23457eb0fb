/*
 * Tests a fixed number of places where the state of a source waits until that source takes it
 * back. A source is known by two numbers together, and taking its state frees the place. Parking
 * into a full store pushes out the entry parked longest and reports it through the callback passed
 * to park.
 */
#include "common/source_parking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SourceParking, ASourceGetsBackItsOwnStateOnce) {
    SourceParking<std::string, 4> parking;
    // Fails the test if any source is made to give way while there is still room.
    const auto never = [](uint32_t, uint64_t, const std::string&) { FAIL(); };
    parking.park(0, 1, "<T00", never);
    parking.park(5, 1, "<T0001", never);  // port 2000's source of the same key
    std::string state;
    EXPECT_FALSE(parking.take(0, 2, state));
    ASSERT_TRUE(parking.take(0, 1, state));
    EXPECT_EQ(state, "<T00");
    EXPECT_FALSE(parking.take(0, 1, state));
    ASSERT_TRUE(parking.take(5, 1, state));
    EXPECT_EQ(state, "<T0001");
    EXPECT_EQ(parking.parked(), 0u);
}

TEST(SourceParking, WhenFullTheSourceParkedLongestGivesWay) {
    SourceParking<int, 3> parking;
    std::vector<uint64_t> gave_way;
    const auto note = [&](uint32_t, uint64_t key, const int&) { gave_way.push_back(key); };
    parking.park(0, 1, 10, note);
    parking.park(0, 2, 20, note);
    parking.park(0, 3, 30, note);
    int state = 0;
    ASSERT_TRUE(parking.take(0, 1, state));  // source 1 had a channel again
    parking.park(0, 4, 40, note);            // its place is free
    EXPECT_TRUE(gave_way.empty());
    parking.park(0, 5, 50, note);
    parking.park(0, 6, 60, note);
    // Sources 2, 3 and 4 filled the three places, so parking 5 pushed out 2 and parking 6 pushed
    // out 3.
    EXPECT_EQ(gave_way, (std::vector<uint64_t>{2, 3}));
    EXPECT_FALSE(parking.take(0, 2, state));
    ASSERT_TRUE(parking.take(0, 4, state));
    EXPECT_EQ(state, 40);
}

TEST(SourceParking, ASweepLetsGoWhatItAnswersTrueFor) {
    SourceParking<int, 4> parking;
    const auto never = [](uint32_t, uint64_t, const int&) { FAIL(); };
    for (int key = 1; key <= 4; ++key)
        parking.park(0, static_cast<uint64_t>(key), key, never);
    // Lets go of the even states 2 and 4; 1 and 3 stay parked.
    parking.sweep([](uint32_t, uint64_t, int& state) { return state % 2 == 0; });
    EXPECT_EQ(parking.parked(), 2u);
    int state = 0;
    EXPECT_FALSE(parking.take(0, 2, state));
    EXPECT_TRUE(parking.take(0, 3, state));
}

}  // namespace
