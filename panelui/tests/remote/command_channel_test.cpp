#include "panelui/remote/command_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/time_util.h"

namespace {

uint64_t g_now = 0;
uint64_t test_clock() {
    return g_now;
}

class CommandChannels : public testing::Test {
  protected:
    void SetUp() override {
        command_channels_reset();
        g_now = 1000;
        set_test_clock(test_clock);
    }
    void TearDown() override { set_test_clock(nullptr); }

    static void feed(uint64_t key, const std::string& bytes, uint32_t type = kSourceUdp1000) {
        IsrReceiveBuffer(type, key, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    static int channel_of(uint32_t type, uint64_t key) {
        for (int i = 0; i < kCommandChannelCount; ++i)
            if (command_channel(i).type == type && command_channel(i).key == key) return i;
        return -1;
    }
    // Reads the channel as the main loop does; `unfinished` when a frame of it is still incomplete.
    static std::string drain(int channel, bool unfinished = false) {
        std::string out;
        command_channel_handover_take(channel);
        uint8_t b;
        while (command_channel_get(channel, b) > 0)
            out.push_back(static_cast<char>(b));
        command_channel_settle(channel, unfinished);
        return out;
    }
    // A source's bytes, read at once.
    static void feed_read(uint64_t key, const std::string& bytes, uint32_t type = kSourceUdp1000) {
        feed(key, bytes, type);
        const int channel = channel_of(type, key);
        if (channel >= 0) drain(channel);
    }
};

// Polls `done` until it holds, at most a minute.
template <typename Done>
bool wait_for(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

uint64_t pc(int n, uint16_t port = 1000) {
    return udp_source_key(0x0100000A + (static_cast<uint32_t>(n) << 24), port);
}

struct Step {
    const char* what;
    uint64_t now;
    uint64_t source;  // 0: no new source in this step
    int expected;     // channel the source must get
    int touch = -1;   // channel whose frame runs at `now`
};

// Six PCs in turn: free channels first, then the one whose last frame is oldest; a channel that
// never ran a frame counts as oldest of all.
TEST_F(CommandChannels, SourcesTakeFreeThenOldestChannel) {
    const Step steps[] = {
        {"pc1 gets free 0", 1000, pc(1), 0, 0},
        {"pc2 gets free 1", 2000, pc(2), 1, 1},
        {"pc3 gets free 2", 3000, pc(3), 2, 2},
        {"pc4 gets free 3", 4000, pc(4), 3, -1},  // never runs a frame
        {"pc5 gets free 4", 5000, pc(5), 4, 4},
        {"pc1 runs again", 5500, 0, 0, 0},
        {"pc6 takes never-used 3", 6000, pc(6), 3, 3},
        {"pc7 takes oldest 1", 7000, pc(7), 1, 1},
        {"pc2 comes back, takes oldest 2", 8000, pc(2), 2, 2},
        {"same address, other port", 9000, pc(1, 1001), 4, 4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        g_now = s.now;
        if (s.source) {
            feed_read(s.source, "x");
            EXPECT_EQ(channel_of(kSourceUdp1000, s.source), s.expected);
        }
        if (s.touch >= 0) command_channel_touch(s.touch);
    }
    EXPECT_EQ(channel_of(kSourceUdp1000, pc(1)), 0);
    EXPECT_EQ(channel_of(kSourceUdp1000, pc(2)), 2);
    EXPECT_EQ(channel_of(kSourceUdp1000, pc(1, 1001)), 4);
}

TEST_F(CommandChannels, EqualAgesGoToLowestIndex) {
    for (int i = 0; i < kCommandChannelCount; ++i)
        feed_read(pc(i), "x");
    g_now = 5000;
    for (int i = 0; i < kCommandChannelCount; ++i)
        command_channel_touch(i);
    feed_read(pc(9), "x");  // every age 0
    EXPECT_EQ(channel_of(kSourceUdp1000, pc(9)), 0);
    g_now = 6000;
    command_channel_touch(0);
    feed(pc(10), "x");  // channels 1-4 tie
    EXPECT_EQ(channel_of(kSourceUdp1000, pc(10)), 1);
}

TEST_F(CommandChannels, SourceTypesAreDistinct) {
    feed(0, "a", kSourceSerial);
    feed(0, "b", kSourceCloud);
    feed(pc(1), "c", kSourceUdp1000);
    feed(pc(1), "d", kSourceUdp2000);
    EXPECT_EQ(channel_of(kSourceSerial, 0), 0);
    EXPECT_EQ(channel_of(kSourceCloud, 0), 1);
    EXPECT_EQ(channel_of(kSourceUdp1000, pc(1)), 2);
    EXPECT_EQ(channel_of(kSourceUdp2000, pc(1)), 3);
}

// A channel that changes hands must not give the old source's half frame or unread bytes to the
// new source: a half frame does not hold its channel (the main loop parks it with its source), and
// unread bytes do.
TEST_F(CommandChannels, HandOverDropsOldBytes) {
    for (int i = 0; i < kCommandChannelCount; ++i) {
        g_now = 1000 + i;
        feed(pc(i), "<T00");
        drain(i, true);
        command_channel_touch(i);
    }
    feed(pc(7), "<T000168010000006a>");  // pc7 takes the oldest channel, 0, at once
    ASSERT_EQ(channel_of(kSourceUdp1000, pc(7)), 0);
    EXPECT_TRUE(command_channel_handover_take(0));  // the parser starts afresh
    EXPECT_EQ(drain(0), "<T000168010000006a>");
    command_channel_touch(0);  // pc7's frame ran
    feed(pc(2), "<T0001");     // pc2 keeps its channel and its bytes
    EXPECT_EQ(drain(2, true), "<T0001");

    // pc3 sends more than its ring holds: the rest waits whole, and pc3 keeps its channel until
    // every byte of it is read (once its channel went to the next new source with the bytes
    // unread, and pc3 heard nothing). The new source waits in the backlog meanwhile.
    for (int owner : {7, 1, 2, 4})
        feed(pc(owner), "<");  // the other channels owe their sources a read
    feed(pc(3), std::string(ByteRing::kCapacity + 10, 'f'));
    feed(pc(8), "zz");
    EXPECT_EQ(channel_of(kSourceUdp1000, pc(8)), -1);
    EXPECT_EQ(drain(3), std::string(ByteRing::kCapacity, 'f'));
    EXPECT_EQ(drain(3), std::string(10, 'f'));
    ASSERT_EQ(channel_of(kSourceUdp1000, pc(8)), 3);
    EXPECT_TRUE(command_channel_handover_take(3));
    EXPECT_EQ(drain(3), "zz");
}

// A channel changes hands between the main loop's look for a hand-over and its next read: the new
// source's first byte is not given before the hand-over is taken, else the old source's parse
// would take the '<' and the new source's frame, parsed afresh without it, would go unanswered.
TEST_F(CommandChannels, ANewOwnersBytesWaitForItsHandOverToBeTaken) {
    for (int i = 0; i < kCommandChannelCount; ++i) {
        g_now = 1000 + i;
        feed_read(pc(i), "<T000168010000006a>");
        command_channel_touch(i);
    }
    EXPECT_FALSE(command_channel_handover_take(0));
    feed(pc(7), "<T000168010000006a>");  // takes channel 0, idle longest
    ASSERT_EQ(channel_of(kSourceUdp1000, pc(7)), 0);
    uint8_t b = 0;
    EXPECT_EQ(command_channel_get(0, b), -1);
    EXPECT_EQ(command_channel_get(0, b), -1);
    EXPECT_TRUE(command_channel_handover_take(0));
    EXPECT_EQ(command_channel(0).reading.key, pc(7));
    EXPECT_EQ(drain(0), "<T000168010000006a>");
}

// A channel changes hands while the main loop reads it, at any moment of the read: every byte read
// belongs to the owner the reader has taken up (a hand-over that came just after the reader's look
// for one once let the new source's first byte through to the old source's parse, where it began
// a frame that source never sent). The other channels owe their sources a read, so every new
// source takes channel 0; each comes once the last is read, after a pause of varying length. The
// moment is a few instructions wide: 60,000 hand-overs hit it a few times on a machine with idle
// cores (about a second). On a busy machine each hand-over waits for the scheduler, so the run
// ends after 10 s with fewer: it can then only miss the moment, never fail for it.
TEST_F(CommandChannels, EveryByteReadIsTheReadersOwnersWhileTheChannelChangesHands) {
    auto source = [](int n) { return udp_source_key(0x0100007F, static_cast<uint16_t>(n)); };
    feed_read(source(1), "x");
    for (int i = 1; i < kCommandChannelCount; ++i)
        feed(source(i + 1), "unread");
    constexpr int kFirst = kCommandChannelCount + 1;
    constexpr int kSources = 60000;
    std::atomic<int> read{0};
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        uint32_t pause = 1;
        for (int n = kFirst; n < kFirst + kSources && !stop; ++n) {
            while (read.load() < n - kFirst && !stop)
                std::this_thread::yield();
            pause = pause * 1103515245u + 12345u;
            for (volatile uint32_t spin = (pause >> 16) % 256; spin > 0; spin = spin - 1) {
            }
            // Each source's one byte names it.
            feed(source(n), std::string(1, static_cast<char>(n & 0xFF)));
        }
    });
    int strays = 0;
    CommandSource owner = command_channel(0).reading;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read.load() < kSources && std::chrono::steady_clock::now() < until) {
        if (command_channel_handover_take(0)) owner = command_channel(0).reading;
        uint8_t b = 0;
        const int got = command_channel_get(0, b);
        if (got < 0) continue;
        if (got > 0) {
            if (b != (source_key_port(owner.key) & 0xFF)) ++strays;
            ++read;
        }
        command_channel_settle(0, false);
    }
    stop = true;
    receiver.join();
    EXPECT_EQ(strays, 0) << "of " << read.load() << " bytes read";
    EXPECT_GT(read.load(), 0);
}

// Every channel has an owner; new sources come while the owners are in the states below. A channel
// whose source has unread bytes never goes to another source.
TEST_F(CommandChannels, NewSourcesTakeOnlyChannelsThatOweNothing) {
    struct Case {
        const char* name;
        // Per owner: 'r' read and answered, 'u' an unread request, 'h' a half frame read,
        // 'f' a flood that overflowed its ring.
        const char* owners;
        uint64_t later_ms;  // the clock's step before the new sources come
        std::vector<uint64_t> news;
        std::vector<int> expected;  // channel each new source gets, -1 none
    };
    const uint64_t cloud = 0;
    const Case cases[] = {
        {"two new PCs at once take two channels", "rrrrr", 0, {pc(10), pc(11)}, {0, 1}},
        {"two new PCs on one address, other ports", "rrrrr", 0, {pc(10, 1), pc(10, 2)}, {0, 1}},
        {"unread requests are passed over", "uurrr", 0, {pc(10), pc(11)}, {2, 3}},
        {"every channel owes: no channel", "uuuuu", 0, {pc(10)}, {-1}},
        {"a half frame does not hold its channel", "hhhhr", 0, {pc(10), pc(11)}, {0, 1}},
        {"a source sending more than its ring holds keeps it", "uuuuf", 0, {pc(10)}, {-1}},
        {"the cloud is a new source like any", "urrrr", 0, {cloud, pc(10)}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        command_channels_reset();
        g_now = 1000;
        for (int i = 0; i < kCommandChannelCount; ++i) {
            g_now += 10;
            feed(pc(i), c.owners[i] == 'h' ? "<T00" : "<T0001680100000069>");
            drain(i, c.owners[i] == 'h');
            if (c.owners[i] != 'h') command_channel_touch(i);
        }
        for (int i = 0; i < kCommandChannelCount; ++i) {
            if (c.owners[i] == 'u') feed(pc(i), "<T0002680100000070>");
            if (c.owners[i] == 'f') feed(pc(i), std::string(ByteRing::kCapacity + 1, 'f'));
        }
        g_now += c.later_ms;
        testing::internal::CaptureStdout();
        for (size_t n = 0; n < c.news.size(); ++n) {
            const uint32_t type = c.news[n] == cloud ? kSourceCloud : kSourceUdp1000;
            feed(c.news[n], "<T0003680100000071>", type);
            EXPECT_EQ(channel_of(type, c.news[n]), c.expected[n]) << "new source " << n;
        }
        testing::internal::GetCapturedStdout();
        // The owed requests are still there for their own sources.
        for (int i = 0; i < kCommandChannelCount; ++i) {
            if (c.owners[i] == 'u') {
                EXPECT_EQ(channel_of(kSourceUdp1000, pc(i)), i) << i;
            }
        }
    }
}

// A new source that finds every channel owing its source waits in the backlog, not on the receive
// thread, and takes the first channel the main loop has read out.
TEST_F(CommandChannels, NewSourceWaitsInTheBacklogForAChannelReadOut) {
    for (int i = 0; i < kCommandChannelCount; ++i)
        feed(pc(i), "<T0001680100000069>");
    feed(pc(10), "<T0003680100000071>");
    feed(pc(10), "<T0004");  // its bytes stay in order
    EXPECT_EQ(channel_of(kSourceUdp1000, pc(10)), -1);
    EXPECT_EQ(drain(2), "<T0001680100000069>");  // the main loop answered pc2
    EXPECT_EQ(channel_of(kSourceUdp1000, pc(10)), 2);
    EXPECT_EQ(drain(2), "<T0003680100000071><T0004");
}

// A cloud command longer than a ring is kept whole: what does not fit goes in as the main loop
// reads, and the cloud's thread never waits.
TEST_F(CommandChannels, ALongCloudCommandGoesInAsTheMainLoopReads) {
    const std::string message(ByteRing::kCapacity + 100, 'c');
    EXPECT_EQ(IsrReceiveWhole(kSourceCloud, 0, reinterpret_cast<const uint8_t*>(message.data()),
                              message.size()),
              message.size());
    const int channel = channel_of(kSourceCloud, 0);
    ASSERT_GE(channel, 0);
    std::string got = drain(channel, true);
    EXPECT_EQ(got.size(), ByteRing::kCapacity);
    got += drain(channel);
    EXPECT_EQ(got, message);
}

// A read of the keypad link ends wherever the line paused: its units are the frames in it. A frame
// whose payload is refused at once (more than 4096 bytes announced) keeps only itself, and what
// follows it is read afresh, never as its payload; a good frame's payload stays with it whatever
// it holds; a read longer than the bytes a source may have waiting is kept frame by frame, none
// refused while the main loop reads on.
TEST_F(CommandChannels, ASerialReadIsKeptFrameByFrame) {
    const std::string good = "<T0001680118000082>", other = "<T0002680119000084>";
    const std::string oversize = "<T0003e0010088137f>";  // 5000 bytes announced
    // An E0 frame announcing 20 bytes, then 20 bytes that hold an oversize frame's text.
    const std::string announcing = "<T0004e001001400f9>";
    const std::string payload = oversize + "p";
    std::string long_read;
    while (long_read.size() <= SourceBacklog::kSourceBytes + 200)
        long_read += good;
    const struct Case {
        const char* what;
        std::string read;
        std::string kept;
    } cases[] = {
        {"good, oversize, good", good + oversize + other, good + oversize + other},
        {"oversize, noise, good", oversize + std::string(30, 'x') + good,
         oversize + std::string(30, 'x') + good},
        {"two oversize frames, good ones between and after", oversize + good + oversize + other,
         oversize + good + oversize + other},
        {"a payload holding an oversize frame's text", announcing + payload + good,
         announcing + payload + good},
        {"a frame cut at the end of the read", good + other.substr(0, 7),
         good + other.substr(0, 7)},
        {"longer than the bytes a source may have waiting", long_read, long_read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        command_channels_reset();
        IsrReceiveStream(kSourceSerial, 0, reinterpret_cast<const uint8_t*>(c.read.data()),
                         c.read.size());
        const int channel = channel_of(kSourceSerial, 0);
        ASSERT_GE(channel, 0);
        std::string got;
        for (std::string more = drain(channel); !more.empty(); more = drain(channel))
            got += more;
        EXPECT_EQ(got, c.kept);
    }
    // The unit cut itself: up to a frame's end and the payload it announces, as far as it came.
    const struct Unit {
        std::string bytes;
        size_t first;
    } units[] = {
        {"", 0},
        {"noise", 5},
        {"zz" + good + other, 2 + good.size()},
        {oversize + "abc", oversize.size()},
        {announcing + payload + good, announcing.size() + payload.size()},
        {announcing + "short", announcing.size() + 5},
        {"<T0001680118000099>" + good, 19},  // a broken frame is a unit of its own
    };
    for (const Unit& u : units)
        EXPECT_EQ(
            stream_unit_length(reinterpret_cast<const uint8_t*>(u.bytes.data()), u.bytes.size()),
            u.first)
            << u.bytes;
}

// Bytes that were already read by the consumer are not touched by a hand-over.
TEST_F(CommandChannels, HandOverAfterConsumerCaughtUp) {
    for (int i = 0; i < kCommandChannelCount; ++i)
        feed(pc(i), "ab");
    for (int i = 0; i < kCommandChannelCount; ++i)
        EXPECT_EQ(drain(i), "ab");
    g_now = 2000;
    feed(pc(9), "new");
    EXPECT_EQ(drain(0), "new");
}

// What a full ring cannot hold waits whole; a unit beyond the bytes a source may have waiting is
// refused whole (never cut), reported when that starts and then once a period with a count.
TEST_F(CommandChannels, RefusedUnitsAreReportedOncePerPeriodWithACount) {
    feed(pc(1), std::string(ByteRing::kCapacity, 'f'));
    testing::internal::CaptureStdout();
    feed(pc(1), std::string(SourceBacklog::kSourceBytes, 'w'));
    feed(pc(1), std::string(10, 'x'));
    const std::string line = "IsrReceiveBuffer error: type=0x0, port=0x200000a";
    auto lines = [&line](const std::string& out) {
        std::vector<std::string> found;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            found.push_back(out.substr(at, out.find('\n', at) - at));
        return found;
    };
    const std::string why = "its sender's bytes waiting to be read fill their share";
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout()),
              std::vector<std::string>{line + ", dropped=10 of 10: " + why});
    // Within the log period the line is held back and counted.
    testing::internal::CaptureStdout();
    feed(pc(1), "yz");
    feed(pc(1), "w");
    EXPECT_TRUE(lines(testing::internal::GetCapturedStdout()).empty());
    g_now += kChannelLogPeriodMs;
    testing::internal::CaptureStdout();
    feed(pc(1), "v");
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout()),
              std::vector<std::string>{line + ", dropped=1 of 1: " + why +
                                       " (3 units refused since the last line)"});
    // Nothing of what was kept was cut.
    std::string got;
    for (std::string more = drain(0); !more.empty(); more = drain(0))
        got += more;
    EXPECT_EQ(
        got, std::string(ByteRing::kCapacity, 'f') + std::string(SourceBacklog::kSourceBytes, 'w'));
}

TEST_F(CommandChannels, ChannelReadStopsAfterEmptyWaits) {
    set_test_clock(nullptr);
    feed(pc(1), "payload");
    command_channel_current_set(0);
    drain(0);
    feed(pc(1), "12345");
    uint8_t buffer[16] = {};
    EXPECT_EQ(channel_read(buffer, 3, 5), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "123");
    EXPECT_EQ(channel_read(buffer, 10, 2), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "45");
}

TEST_F(CommandChannels, ChannelReadStopsAtHandOver) {
    for (int i = 0; i < kCommandChannelCount; ++i)
        feed(pc(i), "a");
    for (int i = 0; i < kCommandChannelCount; ++i)
        drain(i);
    command_channel_current_set(0);
    g_now = 5000;
    feed(pc(9), "abc");  // channel 0 changes hands before the payload is read
    uint8_t buffer[4];
    EXPECT_EQ(channel_read(buffer, 3, 0), 0u);
    EXPECT_EQ(drain(0), "abc");
}

}  // namespace

// The main loop waiting between passes wakes at a stored datagram, long before its time-out.
TEST_F(CommandChannels, WaitEndsWhenADatagramIsStored) {
    const uint64_t seen = command_channel_arrivals();
    std::atomic<bool> woke{false};
    std::thread loop([&] {
        command_channel_wait(seen, 60000);
        woke = true;
    });
    feed(pc(1), "<T");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!woke && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(woke.load());
    loop.join();
}
