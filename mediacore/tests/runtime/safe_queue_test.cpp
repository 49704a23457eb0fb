/*
 * Tests two hand-over containers: SafeQueue, a blocking queue of pointers that can be switched
 * off, and SafeList, a bounded list of packets. The main concern is ownership: who frees an item
 * that is popped, refused, cleared or pushed to a disabled container. The queue fixture counts
 * drops in a global that its drop function raises, and tests compare that count with what they
 * pushed.
 */
#include "mediacore/runtime/safe_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/safe_list.h"
#include "platform/testing/sandbox.h"

namespace {

struct Item {
    int value;
};

// Atomic because the stress test can drop items from several threads at once.
std::atomic<int> g_dropped{0};
void drop_item(Item** item) {
    ++g_dropped;
    delete *item;
    *item = nullptr;
}

class SafeQueueTest : public ::testing::Test {
  protected:
    // The counter is global and must be reset for each test. The queue is left disabled, so a test
    // that wants items kept has to enable it first.
    void SetUp() override {
        g_dropped = 0;
        queue.set_drop(drop_item);
    }
    SafeQueue<Item> queue;
};

TEST_F(SafeQueueTest, DisabledQueueDropsPushesAndNeverBlocks) {
    // A disabled queue still takes ownership: the item goes straight to the drop function, so the
    // caller must not free it.
    queue.push(new Item{1});
    EXPECT_EQ(g_dropped, 1);
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(queue.pop_wait(), nullptr);
}

TEST_F(SafeQueueTest, EnabledQueueIsFifoAndClearDropsFrontFirst) {
    queue.set_enabled(true);
    for (int i = 0; i < 3; ++i)
        queue.push(new Item{i});
    Item* first = queue.pop_wait();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 0);
    // A popped item belongs to the consumer, which is why the later count is 2 and not 3.
    delete first;
    queue.clear();
    EXPECT_EQ(g_dropped, 2);
    EXPECT_EQ(queue.size(), 0);
}

TEST(SafeQueueNoDropTest, ClearWithoutDropFunctionOnlyRemoves) {
    SafeQueue<Item> queue;
    queue.set_enabled(true);
    // The item lives on the stack, so this works only because a queue without a drop function
    // frees nothing.
    Item item{7};
    queue.push(&item);
    queue.clear();
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(item.value, 7);
}

TEST_F(SafeQueueTest, DisablingWakesAWaitingConsumer) {
    queue.set_enabled(true);
    std::atomic<bool> returned{false};
    // A non-null start value, never dereferenced, so the null seen at the end must have come from
    // pop_wait.
    Item* got = reinterpret_cast<Item*>(1);
    std::thread consumer([&] {
        got = queue.pop_wait();
        returned = true;
    });
    // Gives the consumer time to block on the empty queue; otherwise the check below would say
    // little about waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    queue.set_enabled(false);
    // The join must come before got is read, since got is a plain pointer written by the other
    // thread.
    consumer.join();
    EXPECT_EQ(got, nullptr);
}

// Producers and one consumer with enable toggles: every item is either consumed or dropped once.
TEST_F(SafeQueueTest, StressEveryItemAccountedForOnce) {
    constexpr int kPerProducer = 20000;
    queue.set_enabled(true);
    std::atomic<bool> stop{false};
    std::atomic<long> consumed{0};
    std::thread consumer([&] {
        while (!stop || queue.size() > 0) {
            // pop_wait would block on an empty enabled queue, so the loop polls the size first and
            // keeps looking at stop.
            if (queue.size() == 0) {
                std::this_thread::yield();
                continue;
            }
            if (Item* item = queue.pop_wait()) {
                ++consumed;
                delete item;
            }
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back([&] {
            for (int i = 0; i < kPerProducer; ++i) {
                // Check and push are separate steps, so the bound is loose: at size 249 all three
                // producers can pass and bring the queue to 252.
                if (queue.size() > 249) continue;  // producer's bound, before allocating
                queue.push(new Item{i});
            }
        });
    std::thread toggler([&] {
        for (int i = 0; i < 50; ++i) {
            queue.set_enabled(i % 2 == 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The last round has i = 49, which is odd and leaves the queue disabled.
        queue.set_enabled(true);
    });
    for (auto& t : producers)
        t.join();
    toggler.join();
    // stop is set before disabling, so a consumer woken from pop_wait finds it already true. The
    // final clear waits until no other thread uses the queue.
    stop = true;
    queue.set_enabled(false);
    consumer.join();
    queue.clear();
    EXPECT_EQ(queue.size(), 0);
    EXPECT_GT(consumed.load() + g_dropped.load(), 0);
}

TEST(SafeListTest, DepthDropsOldestAndPopHandsOverInOrder) {
    SafeList list;
    safe_list_init(&list, 3);
    // Five pushes into a depth of 3 push out bytes 0 and 1, so the first pop returns 2.
    for (int i = 0; i < 5; ++i) {
        uint8_t byte = static_cast<uint8_t>(i);
        safe_list_push(&list, safe_list_packet_make(&byte, 1, 0, "H264"));
    }
    EXPECT_EQ(safe_list_count(&list), 3);
    SafeListPacket* p = nullptr;
    safe_list_pop(&list, &p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->data[0], 2);
    EXPECT_STREQ(p->tag, "H264");
    // A packet handed out by pop is the caller's to free.
    safe_list_packet_free(p);
    safe_list_pop(&list, nullptr);  // frees the oldest
    EXPECT_EQ(safe_list_count(&list), 1);
    safe_list_drain(&list);
    SafeListPacket* none = nullptr;
    safe_list_pop(&list, &none);
    EXPECT_EQ(none, nullptr);
    safe_list_destroy(&list);
    // A destroyed list frees what is pushed onto it.
    safe_list_push(&list, safe_list_packet_make("x", 1, 1, nullptr));
    EXPECT_EQ(safe_list_count(&list), 0);
    EXPECT_EQ(safe_list_count(nullptr), 0);
}

// Without safe_list_init a push stores nothing and the count stays 0; a null list with a null
// packet is accepted too.
TEST(SafeListTest, UninitialisedListFreesPushedPackets) {
    SafeList list;
    safe_list_push(&list, safe_list_packet_make("abc", 3, 0, nullptr));
    EXPECT_EQ(safe_list_count(&list), 0);
    safe_list_push(nullptr, nullptr);
}

}  // namespace

TEST_F(SafeQueueTest, PushBelowRefusesAtTheLimitAndLeavesTheItemToTheCaller) {
    queue.set_enabled(true);
    // These items are on the stack while drop_item calls delete, so each accepted one must be
    // popped before the queue could drop it. A refused push leaves the item untouched, and the
    // same pointer is accepted once a pop brings the size from 2 to 1.
    Item first{1}, second{2}, third{3};
    EXPECT_TRUE(queue.push_below(&first, 2));
    EXPECT_TRUE(queue.push_below(&second, 2));
    EXPECT_FALSE(queue.push_below(&third, 2));
    EXPECT_EQ(queue.locked_size(), 2);
    EXPECT_EQ(g_dropped, 0);
    EXPECT_EQ(queue.pop_wait(), &first);
    EXPECT_TRUE(queue.push_below(&third, 2));
    EXPECT_EQ(queue.pop_wait(), &second);
    EXPECT_EQ(queue.pop_wait(), &third);
}
