/*
 * Exercises a bounded first-in, first-out list of packets shared between threads. A push adds at
 * the back and drops the oldest packet when the list is full; a taker gets either a copy of the
 * bytes or the packet itself, which it must then free. The fixture supplies an initialised list of
 * depth 20, while the plain tests manage their own to reach the null, uninitialised and destroyed
 * states. The threaded tests cover competing takers and a consumer that sleeps until a push, or
 * until its flag is cleared and the list is woken.
 */
#include "common/safe_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ListFixture : ::testing::Test {
    SafeList list;
    void SetUp() override { safe_list_init(&list, 20); }
    void TearDown() override { safe_list_destroy(&list); }

    // The two zeros are the packet's time and flag, which most of these tests do not look at.
    void push_text(const std::string& text, uint32_t value = 1) {
        safe_list_push_copy(&list, text.data(), static_cast<int>(text.size()), value, 0, 0);
    }
    // Builds the string from the returned length, as the copied bytes carry no terminator. An
    // empty list gives "", and a packet over 256 bytes would be cut.
    std::string pop_text() {
        char buffer[256];
        const size_t n = safe_list_pop_copy(&list, buffer, sizeof buffer);
        return std::string(buffer, n);
    }
};

TEST_F(ListFixture, FullListDropsTheOldestAndKeepsOrder) {
    // Fills the list exactly to its depth, so the next push is the first that has to drop
    // something: "message 1".
    for (int i = 1; i <= 20; ++i)
        push_text("message " + std::to_string(i));
    const std::string last = "message 21";
    // The push that made room says so, for the caller's line.
    EXPECT_EQ(safe_list_push_copy(&list, last.data(), static_cast<int>(last.size()), 1, 0, 0), 1);
    EXPECT_EQ(safe_list_count(&list), 20);
    EXPECT_EQ(pop_text(), "message 2");
    EXPECT_EQ(pop_text(), "message 3");
    EXPECT_EQ(safe_list_count(&list), 18);
}

TEST_F(ListFixture, PopCopyCutsALongPacketAndRemovesIt) {
    // 25 bytes meet a buffer of 10: the first 10 are copied and the other 15 are lost with the
    // packet, so the second pop finds nothing.
    push_text(std::string(25, 'x'));
    char buffer[10];
    EXPECT_EQ(safe_list_pop_copy(&list, buffer, sizeof buffer), 10u);
    EXPECT_EQ(safe_list_count(&list), 0);
    EXPECT_EQ(safe_list_pop_copy(&list, buffer, sizeof buffer), 0u);
}

TEST_F(ListFixture, PushCopyStoresItsArgumentsAndRefusesEmptyInput) {
    const char bytes[] = "abc";
    // Zero length, negative length, null bytes and a null list are each ignored without adding a
    // packet.
    safe_list_push_copy(&list, bytes, 0, 1, 0, 0);
    safe_list_push_copy(&list, bytes, -3, 1, 0, 0);
    safe_list_push_copy(&list, nullptr, 3, 1, 0, 0);
    safe_list_push_copy(nullptr, bytes, 3, 1, 0, 0);
    EXPECT_EQ(safe_list_count(&list), 0);

    // The last three arguments land in value, time and flag; kind is not an argument here and
    // comes out as 0.
    safe_list_push_copy(&list, bytes, 3, 7, 1234, 5);
    SafeListPacket* packet = nullptr;
    // The packet leaves the list with its ownership, hence the free at the end.
    safe_list_take(&list, &packet);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->size, 3);
    EXPECT_EQ(packet->kind, 0);
    EXPECT_EQ(packet->value, 7u);
    EXPECT_EQ(packet->time, 1234);
    EXPECT_EQ(packet->flag, 5);
    EXPECT_EQ(std::memcmp(packet->data, "abc", 3), 0);
    safe_list_packet_free(packet);
}

TEST_F(ListFixture, TakeOnEmptyListLeavesOutAndNullOutFreesThePacket) {
    // An address that is never dereferenced. It differs from null, so the check can tell an
    // untouched out pointer from one set to null.
    SafeListPacket* sentinel = reinterpret_cast<SafeListPacket*>(0x1);
    SafeListPacket* out = sentinel;
    safe_list_take(&list, &out);
    EXPECT_EQ(out, sentinel);
    push_text("one");
    push_text("two");
    // With nowhere to put the packet, the list still removes the oldest one, "one", and frees it,
    // so "two" comes next.
    safe_list_take(&list, nullptr);
    EXPECT_EQ(pop_text(), "two");
}

TEST(SafeList, NullAndDestroyedListsAreHarmless) {
    EXPECT_EQ(safe_list_count(nullptr), 0);
    char buffer[4];
    EXPECT_EQ(safe_list_pop_copy(nullptr, buffer, sizeof buffer), 0u);
    // A push takes ownership even when it cannot store the packet, so the caller must not free it
    // afterwards.
    safe_list_push(nullptr, safe_list_packet_make("ab", 2, 0, nullptr));  // freed (ASan checks)
    safe_list_packet_free(nullptr);

    // Relies on the list's initial member values alone: without safe_list_init it stores nothing,
    // and the pushed packet is still consumed.
    SafeList never_initialised;
    safe_list_push(&never_initialised, safe_list_packet_make("ab", 2, 0, nullptr));
    EXPECT_EQ(safe_list_count(&never_initialised), 0);

    SafeList list;
    safe_list_init(&list, 4);
    safe_list_push_copy(&list, "ab", 2, 1, 0, 0);
    safe_list_destroy(&list);
    // After destruction the depth is 0, and a later push adds nothing.
    EXPECT_EQ(list.depth, 0);
    safe_list_push_copy(&list, "cd", 2, 1, 0, 0);
    EXPECT_EQ(safe_list_count(&list), 0);

    // A destroyed list may be initialised again.
    safe_list_init(&list, 2);
    safe_list_push_copy(&list, "ef", 2, 1, 0, 0);
    EXPECT_EQ(safe_list_count(&list), 1);
    safe_list_destroy(&list);
}

TEST(SafeList, KeepsTheTagAndSizeOfMadePackets) {
    SafeList list;
    safe_list_init(&list, 10);
    // The data begins with a zero byte, so its length has to be passed and cannot be found as for
    // a text.
    SafeListPacket* packet = safe_list_packet_make("\x00\x01", 2, 1, "H264");
    packet->width = 1920;
    packet->height = 1080;
    safe_list_push(&list, packet);
    SafeListPacket* out = nullptr;
    safe_list_pop(&list, &out);
    // The same pointer comes back, not a copy, so this is a single packet and is freed once.
    ASSERT_EQ(out, packet);
    EXPECT_STREQ(out->tag, "H264");
    EXPECT_EQ(out->width, 1920);
    EXPECT_EQ(out->kind, 1);
    safe_list_packet_free(out);
    safe_list_destroy(&list);
}

// One producer and two takers: every message leaves exactly once and within the depth.
TEST(SafeList, ConcurrentTakersNeverShareAPacket) {
    SafeList list;
    safe_list_init(&list, 20);
    constexpr int kMessages = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    // Plain integers shared by both takers, so they are only touched under seen_mutex until the
    // threads are joined.
    std::vector<int> seen(kMessages, 0);
    std::mutex seen_mutex;
    auto taker = [&] {
        // Seeing done is not enough to leave: packets may still be waiting, so the takers go on
        // until the list is empty too.
        while (!done || safe_list_count(&list) > 0) {
            int index = 0;
            // The other taker may have emptied the list since the count was read. The pop then
            // returns 0, and index holds no message.
            if (safe_list_pop_copy(&list, &index, sizeof index) == sizeof index) {
                std::lock_guard<std::mutex> lock(seen_mutex);
                ++seen[static_cast<size_t>(index)];
                ++taken;
            }
        }
    };
    std::thread a(taker), b(taker);
    for (int i = 0; i < kMessages; ++i) {
        safe_list_push_copy(&list, &i, sizeof i, 1, 0, 0);
        EXPECT_LE(safe_list_count(&list), 20);
    }
    // Set only after the last push, so no taker can leave while messages are still to come.
    done = true;
    a.join();
    b.join();
    // At most once, not exactly once: when the producer outruns the takers, the full list drops
    // its oldest messages. A count of 2 would mean that both takers got the same packet.
    for (int count : seen)
        EXPECT_LE(count, 1);
    EXPECT_GT(taken.load(), 0);
    safe_list_destroy(&list);
}

// Zero is not positive: it comes back as itself, like the negative numbers.
TEST(SafeListHelpers, PositiveAsOne) {
    const int cases[][2] = {{5, 1}, {1, 1}, {0, 0}, {-3, -3}};
    for (const auto& c : cases)
        EXPECT_EQ(safe_list_positive_as_one(c[0]), c[1]) << c[0];
    safe_list_noop();
}

// A consumer asleep on its list: a push wakes it with the packet; a stop (its flag cleared, then
// safe_list_wake) wakes it without one. Its own bound is far beyond the test's deadline, so only a
// wake-up can end the wait in time.
TEST_F(ListFixture, WaiterWakesForAPushAndForTheStop) {
    // Ten minutes, against a deadline of 30 seconds.
    constexpr uint32_t kNeverMs = 600000;
    constexpr auto kDeadline = std::chrono::seconds(30);
    std::atomic<bool> keep_waiting{true};
    auto waiter = std::async(std::launch::async,
                             [&] { return safe_list_wait(&list, keep_waiting, kNeverMs); });
    // The push may come before or after the waiter has fallen asleep; the wait must return true
    // either way.
    push_text("unit");
    ASSERT_EQ(waiter.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
    // The wait only reports the packet and leaves it on the list, so it can still be popped.
    EXPECT_EQ(pop_text(), "unit");

    waiter = std::async(std::launch::async,
                        [&] { return safe_list_wait(&list, keep_waiting, kNeverMs); });
    // Cleared before the wake: a waiter woken with the flag still set and no packet would have
    // reason to go back to sleep.
    keep_waiting = false;
    safe_list_wake(&list);
    ASSERT_EQ(waiter.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
}

TEST_F(ListFixture, WaitReturnsAtOnceWhenAPacketIsThereOrTheStopCameFirst) {
    std::atomic<bool> keep_waiting{true};
    push_text("waiting already");
    EXPECT_TRUE(safe_list_wait(&list, keep_waiting, 600000));
    // Empties the list, so that only the cleared flag can end the next wait at once.
    pop_text();
    keep_waiting = false;
    EXPECT_FALSE(safe_list_wait(&list, keep_waiting, 600000));
    EXPECT_FALSE(safe_list_wait(nullptr, keep_waiting, 600000));
}

TEST_F(ListFixture, TakeAllMovesEveryPacketInOrderAndLeavesTheListUsable) {
    std::vector<SafeListPacket*> out;
    EXPECT_EQ(safe_list_take_all(&list, &out), 0u);
    // The 21st push drops "message 1", leaving 20 packets. Behind the null at index 0, out[1] is
    // therefore "message 2" and out[20] is "message 21".
    for (int i = 1; i <= 21; ++i)
        push_text("message " + std::to_string(i));
    out.push_back(nullptr);  // taken packets are appended behind what the caller holds
    ASSERT_EQ(safe_list_take_all(&list, &out), 20u);
    ASSERT_EQ(out.size(), 21u);
    for (size_t i = 1; i < out.size(); ++i) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out[i]->data), out[i]->size),
                  "message " + std::to_string(i + 1));
        safe_list_packet_free(out[i]);
    }
    EXPECT_EQ(safe_list_count(&list), 0);
    push_text("after");
    EXPECT_EQ(pop_text(), "after");
}

TEST(SafeList, TakeAllOfNullOrDestroyedListsTakesNothing) {
    std::vector<SafeListPacket*> out;
    EXPECT_EQ(safe_list_take_all(nullptr, &out), 0u);
    SafeList list;
    safe_list_init(&list, 4);
    safe_list_push_copy(&list, "x", 1, 0, 0, 0);
    // Without a vector to fill, the call reports 0 although a packet is waiting.
    EXPECT_EQ(safe_list_take_all(&list, nullptr), 0u);
    safe_list_destroy(&list);
    EXPECT_EQ(safe_list_take_all(&list, &out), 0u);
    EXPECT_TRUE(out.empty());
}

}  // namespace
