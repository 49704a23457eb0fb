// The push module against a recording fake transport: reconciliation, message order and the
// error rules.
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

struct Sent {
    std::string url;
    int type;
    std::vector<uint8_t> body;
    uint32_t ts;
};

struct FakeLink {
    std::string url;
};

struct FakeNet {
    std::mutex lock;
    std::map<std::string, int> opens, closes;
    std::set<std::string> refuse_connect;
    std::map<std::string, int> send_result;  // default 1
    std::map<std::string, int> failed_sends;
    std::set<std::string> closed_by_peer;
    std::set<std::string> hang_connect;  // a peer that accepts and never answers, until released
    std::condition_variable released;
    int hanging = 0;
    int send_allowance = -1;  // a slow peer: sends left before they wait (-1: no limit)
    int held = 0;
    std::vector<Sent> sent;
} g_net;

void* fake_open(const char* url) {
    std::unique_lock<std::mutex> lock(g_net.lock);
    ++g_net.hanging;
    g_net.released.wait(lock, [&] { return !g_net.hang_connect.count(url); });
    --g_net.hanging;
    if (g_net.refuse_connect.count(url)) return nullptr;
    ++g_net.opens[url];
    return new FakeLink{url};
}

int fake_send(void* link, int type, const uint8_t* body, uint32_t size, uint32_t ts) {
    auto* l = static_cast<FakeLink*>(link);
    std::unique_lock<std::mutex> lock(g_net.lock);
    ++g_net.held;
    g_net.released.wait(lock, [] { return g_net.send_allowance != 0; });
    --g_net.held;
    if (g_net.send_allowance > 0) --g_net.send_allowance;
    auto it = g_net.send_result.find(l->url);
    const int result = it == g_net.send_result.end() ? 1 : it->second;
    if (result > 0)
        g_net.sent.push_back(Sent{l->url, type, std::vector<uint8_t>(body, body + size), ts});
    else
        ++g_net.failed_sends[l->url];
    return result;
}

void fake_close(void* link) {
    auto* l = static_cast<FakeLink*>(link);
    {
        std::lock_guard<std::mutex> lock(g_net.lock);
        ++g_net.closes[l->url];
    }
    delete l;
}

int fake_alive(void* link) {
    auto* l = static_cast<FakeLink*>(link);
    std::lock_guard<std::mutex> lock(g_net.lock);
    return g_net.closed_by_peer.count(l->url) ? 0 : 1;
}

const RtmpLinkOps kFakeOps = {fake_open, fake_send, fake_close, fake_alive};

const std::string kA = "rtmp://a.example/live/keyA";
const std::string kB = "rtmp://b.example/live/keyB";

class RtmpPusherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(g_net.lock);
            g_net.opens.clear();
            g_net.closes.clear();
            g_net.refuse_connect.clear();
            g_net.send_result.clear();
            g_net.failed_sends.clear();
            g_net.closed_by_peer.clear();
            g_net.hang_connect.clear();
            g_net.send_allowance = -1;
            g_net.sent.clear();
        }
        rtmp_pusher_set_link_ops(&kFakeOps);
        rtmp_pusher_ctrl_init();
        rtmp_pusher_set_enable(1);
    }
    void TearDown() override {
        release_hanging();
        rtmp_pusher_ctrl_uninit();
        rtmp_pusher_set_link_ops(nullptr);
    }

    // Hands over a URL set and waits until the push thread has reconciled with it.
    void apply(const char* u1, const char* u2 = nullptr, const char* u3 = nullptr,
               const char* u4 = nullptr) {
        rtmp_pusher_all_url_config_change(u1, u2, u3, u4);
        ASSERT_TRUE(wait_until([] { return !rtmp_pusher_change_pending(); }));
    }
    int opens(const std::string& url) {
        std::lock_guard<std::mutex> lock(g_net.lock);
        return g_net.opens[url];
    }
    int closes(const std::string& url) {
        std::lock_guard<std::mutex> lock(g_net.lock);
        return g_net.closes[url];
    }
    std::vector<Sent> sent_to(const std::string& url) {
        std::lock_guard<std::mutex> lock(g_net.lock);
        std::vector<Sent> out;
        for (const Sent& s : g_net.sent)
            if (s.url == url) out.push_back(s);
        return out;
    }
    void hang(const std::string& url) {
        std::lock_guard<std::mutex> lock(g_net.lock);
        g_net.hang_connect.insert(url);
    }
    void release_hanging() {
        {
            std::lock_guard<std::mutex> lock(g_net.lock);
            g_net.hang_connect.clear();
            g_net.send_allowance = -1;
        }
        g_net.released.notify_all();
    }
    // Sends wait from now, `n` of them excepted.
    void allow_sends(int n) {
        {
            std::lock_guard<std::mutex> lock(g_net.lock);
            g_net.send_allowance = n;
        }
        g_net.released.notify_all();
    }
    void hold_sends() { allow_sends(0); }
    int held() {
        std::lock_guard<std::mutex> lock(g_net.lock);
        return g_net.held;
    }
    int hanging() {
        std::lock_guard<std::mutex> lock(g_net.lock);
        return g_net.hanging;
    }
    size_t sent_count() {
        std::lock_guard<std::mutex> lock(g_net.lock);
        return g_net.sent.size();
    }
};

// Each step hands over a URL set (an empty text is an absent URL) and then checks the mask and
// the connections at the reconciliation that follows.
struct ReconcileStep {
    const char* name;
    std::vector<std::string> urls;
    uint8_t mask_at_change;  // right after the change's own reconciliation
    uint8_t mask_at_next;    // at the reconciliation after that
    int connections;
};

TEST_F(RtmpPusherTest, ReconciliationTable) {
    const ReconcileStep steps[] = {
        {"short urls never connect", {"rtmp:", "abcde", "", ""}, 0b0000, 0b0000, 0},
        {"new url shows at the next pass", {kA, "", "", ""}, 0b0000, 0b0001, 1},
        {"two slots share one connection", {kA, "", kA, ""}, 0b0101, 0b0101, 1},
        {"second url", {kA, kB, "", ""}, 0b0001, 0b0011, 2},
        {"removed url closes", {"", kB, "", ""}, 0b0010, 0b0010, 1},
        {"empty set drains and closes", {"", "", "", ""}, 0b0000, 0b0000, 0},
    };
    for (const ReconcileStep& step : steps) {
        SCOPED_TRACE(step.name);
        auto url = [&](int i) { return step.urls[i].empty() ? nullptr : step.urls[i].c_str(); };
        apply(url(0), url(1), url(2), url(3));
        EXPECT_EQ(rtmp_pusher_connected_mask(), step.mask_at_change);
        EXPECT_EQ(rtmp_pusher_connection_count(), step.connections);
        apply(url(0), url(1), url(2), url(3));
        EXPECT_EQ(rtmp_pusher_connected_mask(), step.mask_at_next);
    }
    EXPECT_EQ(opens("rtmp:"), 0);
    EXPECT_EQ(opens("abcde"), 0);
    EXPECT_EQ(opens(kA), 1);
    EXPECT_EQ(closes(kA), 1);
    EXPECT_EQ(opens(kB), 1);
    EXPECT_EQ(closes(kB), 1);
}

TEST_F(RtmpPusherTest, DisabledReadsZeroAtOnceAndClosesAtNextPass) {
    apply(kA.c_str());
    apply(kA.c_str());
    ASSERT_EQ(rtmp_pusher_connected_mask(), 1);
    rtmp_pusher_set_enable(0);
    EXPECT_EQ(rtmp_pusher_connected_mask(), 0);
    EXPECT_EQ(rtmp_pusher_push_state(), 0);
    apply(kA.c_str());
    EXPECT_EQ(rtmp_pusher_connection_count(), 0);
    EXPECT_EQ(closes(kA), 1);
}

TEST_F(RtmpPusherTest, FailedConnectIsRetriedAtEveryPass) {
    {
        std::lock_guard<std::mutex> lock(g_net.lock);
        g_net.refuse_connect.insert(kA);
    }
    apply(kA.c_str());
    apply(kA.c_str());
    EXPECT_EQ(rtmp_pusher_connection_count(), 0);
    EXPECT_EQ(rtmp_pusher_connected_mask(), 0);
    {
        std::lock_guard<std::mutex> lock(g_net.lock);
        g_net.refuse_connect.clear();
    }
    apply(kA.c_str());
    EXPECT_EQ(rtmp_pusher_connection_count(), 1);
}

// A destination whose peer closed the connection is noticed at the next pass without any send:
// its bit clears, its connection is closed and opened again.
TEST_F(RtmpPusherTest, PeerThatClosedIsDroppedAndReconnected) {
    apply(kA.c_str(), kB.c_str());
    apply(kA.c_str(), kB.c_str());
    ASSERT_EQ(rtmp_pusher_connected_mask(), 0b11);
    {
        std::lock_guard<std::mutex> lock(g_net.lock);
        g_net.closed_by_peer.insert(kB);
        g_net.refuse_connect.insert(kB);  // the server is gone
    }
    apply(kA.c_str(), kB.c_str());
    EXPECT_EQ(rtmp_pusher_connected_mask(), 0b01);
    EXPECT_EQ(closes(kB), 1);
    EXPECT_EQ(closes(kA), 0);
    {
        std::lock_guard<std::mutex> lock(g_net.lock);
        g_net.closed_by_peer.clear();
        g_net.refuse_connect.clear();  // and back
    }
    apply(kA.c_str(), kB.c_str());
    apply(kA.c_str(), kB.c_str());
    EXPECT_EQ(rtmp_pusher_connected_mask(), 0b11);
    EXPECT_EQ(opens(kB), 2);
}

class RtmpStreamTest : public RtmpPusherTest {
  protected:
    void SetUp() override {
        RtmpPusherTest::SetUp();
        units = testing_support::make_h264_units(320, 240, 30, 12, 6);
        aac = testing_support::make_aac_frames(1000, 4);
        ASSERT_EQ(units.size(), 12u);
        ASSERT_EQ(aac.size(), 4u);
    }
    void push_unit(size_t i) {
        const size_t before = sent_count();
        rtmp_pusher_push_video(units[i].data(), static_cast<int>(units[i].size()));
        wait_until([&] { return sent_count() > before; }, std::chrono::milliseconds(300));
    }
    void push_audio(size_t i) {
        rtmp_pusher_push_audio(aac[i].data(), static_cast<int>(aac[i].size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<testing_support::Unit> units;
    std::vector<testing_support::Unit> aac;
};

TEST_F(RtmpStreamTest, HeadersGoFirstAtTimeZeroAndRepeatBeforeLaterKeyFrames) {
    apply(kA.c_str());
    ASSERT_EQ(rtmp_pusher_connection_count(), 1);
    // Before the first key frame with parameter sets nothing is sent, audio included.
    push_audio(0);
    rtmp_pusher_push_video(units[1].data(), static_cast<int>(units[1].size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sent_count(), 0u);
    for (size_t i = 0; i < units.size(); ++i)
        push_unit(i);
    push_audio(1);
    // Sound after the last picture goes at the latest when its wait for a picture runs out.
    ASSERT_TRUE(wait_until([&] {
        const std::vector<Sent> s = sent_to(kA);
        return !s.empty() && s.back().type == 8;
    }));
    const std::vector<Sent> sent = sent_to(kA);
    ASSERT_GE(sent.size(), 4u + units.size());
    EXPECT_EQ(sent[0].type, 18);
    EXPECT_EQ(sent[0].body.size(), 222u);
    EXPECT_EQ(sent[1].type, 9);
    EXPECT_EQ(sent[1].body[0], 0x17);
    EXPECT_EQ(sent[1].body[1], 0x00);
    EXPECT_EQ(sent[2].type, 8);
    EXPECT_EQ(sent[2].body, (std::vector<uint8_t>{0xAF, 0x00, 0x11, 0x90}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sent[i].ts, 0u);
    EXPECT_EQ(sent[3].type, 9);
    EXPECT_EQ(sent[3].body[0], 0x17);
    // Every video tag is AVCC: NAL units each behind its own 4-byte length, no start codes.
    int headers = 0;
    for (size_t i = 3; i < sent.size(); ++i) {
        const Sent& s = sent[i];
        if (s.type != 9) continue;
        if (s.body[1] == 0x00) {
            ++headers;
            continue;
        }
        size_t pos = 5;
        while (pos + 4 <= s.body.size()) {
            const uint32_t len = (uint32_t(s.body[pos]) << 24) | (s.body[pos + 1] << 16) |
                                 (s.body[pos + 2] << 8) | s.body[pos + 3];
            ASSERT_GT(len, 0u);
            const uint8_t type = s.body[pos + 4] & 0x1F;
            EXPECT_TRUE(type == 1 || type == 5 || type == 6) << int(type);
            pos += 4 + len;
        }
        EXPECT_EQ(pos, s.body.size());
    }
    // Unit 6 is the second key frame: one repeated sequence header before it.
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(sent.back().type, 8);
    EXPECT_EQ(sent.back().body[0], 0xAF);
    EXPECT_EQ(sent.back().body[1], 0x01);
}

// The metadata names the rate the programme's channel encodes, which players and nginx read: the
// encoder's clock carries it; a unit without a clock takes the rate the channel was set up with.
TEST_F(RtmpStreamTest, MetadataCarriesTheChannelsRate) {
    struct Case {
        const char* name;
        uint32_t rate_num, rate_den;  // the clock's (0: a unit without a clock)
        int32_t planned;              // channel 0's rate in the channel plan
        double framerate;
    };
    const Case cases[] = {
        {"30 from the clock", 30000, 1000, 60, 30},
        {"50 from the clock", 50000, 1000, 60, 50},
        {"59.94 from the clock", 60000, 1001, 30, 60000.0 / 1001},
        {"no clock: the channel's rate", 0, 0, 25, 25},
    };
    const RecordChannelSettings kept = channel_plan::instance().get(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordChannelSettings plan = kept;
        plan.fps = c.planned;
        channel_plan::instance().update(0, plan);
        apply(kA.c_str());
        UnitClock clock;
        clock.rate_num = c.rate_num;
        clock.rate_den = c.rate_den;
        // The first key unit a connection takes (once it is linked) opens with the metadata.
        ASSERT_TRUE(wait_until([&] {
            rtmp_pusher_push_video(units[0].data(), static_cast<int>(units[0].size()),
                                   c.rate_num ? &clock : nullptr);
            return !sent_to(kA).empty();
        }));
        const Sent meta = sent_to(kA).front();
        ASSERT_EQ(meta.type, 18);
        EXPECT_DOUBLE_EQ(testing_support::amf_number_after(meta.body, "framerate").value_or(-1),
                         c.framerate);
        // The next case connects afresh, once this connection has sent its last.
        const int closed = closes(kA);
        apply(nullptr);
        ASSERT_TRUE(wait_until([&] { return closes(kA) > closed; }));
        std::lock_guard<std::mutex> lock(g_net.lock);
        g_net.sent.clear();
    }
    channel_plan::instance().update(0, kept);
}

// Units that queue behind a slow send go out in one pass, pictures and sound in the order they
// were handed over.
TEST_F(RtmpStreamTest, ABurstQueuedBehindASlowSendGoesOutInHandOverOrder) {
    apply(kA.c_str());
    ASSERT_EQ(rtmp_pusher_connection_count(), 1);
    for (size_t i = 0; i < 2; ++i)
        push_unit(i);
    ASSERT_GE(sent_count(), 5u);
    hold_sends();
    rtmp_pusher_push_video(units[2].data(), static_cast<int>(units[2].size()));
    ASSERT_TRUE(wait_until([&] { return held() == 1; }));
    const std::vector<int> handed = {8, 9, 8, 9};
    rtmp_pusher_push_audio(aac[0].data(), static_cast<int>(aac[0].size()));
    rtmp_pusher_push_video(units[3].data(), static_cast<int>(units[3].size()));
    rtmp_pusher_push_audio(aac[1].data(), static_cast<int>(aac[1].size()));
    rtmp_pusher_push_video(units[4].data(), static_cast<int>(units[4].size()));
    const size_t before = sent_count();
    release_hanging();
    ASSERT_TRUE(wait_until([&] { return sent_count() == before + 1 + handed.size(); }));
    const std::vector<Sent> sent = sent_to(kA);
    std::vector<int> types;
    for (size_t i = sent.size() - handed.size(); i < sent.size(); ++i)
        types.push_back(sent[i].type);
    EXPECT_EQ(types, handed);
}

// A destination that falls behind keeps its newest units: at most 10 wait behind the one it sends,
// whether they wait in its queue or in the batch its thread has taken.
TEST_F(RtmpStreamTest, ASlowDestinationKeepsItsNewestTenUnits) {
    apply(kA.c_str());
    ASSERT_EQ(rtmp_pusher_connection_count(), 1);
    push_unit(0);
    const auto push = [&](int n) {
        for (int i = 0; i < n; ++i)
            rtmp_pusher_push_video(units[1].data(), static_cast<int>(units[1].size()));
    };
    hold_sends();
    push(1);  // A, held in its send
    ASSERT_TRUE(wait_until([&] { return held() == 1; }));
    const size_t before = sent_count();
    push(12);        // B1..B12: the queue keeps B3..B12
    allow_sends(1);  // A goes; the thread takes B3..B12 and is held sending B3
    ASSERT_TRUE(wait_until([&] { return sent_count() == before + 1 && held() == 1; }));
    push(5);  // C1..C5 queue behind the batch: B4..B7 have 10 newer units behind them
    release_hanging();
    ASSERT_TRUE(wait_until([] { return rtmp_pusher_queued() == 0; }));
    // A, B3, B8..B12, C1..C5.
    EXPECT_EQ(sent_count(), before + 12);
}

TEST_F(RtmpStreamTest, TwoFailedSendsReconnectOnlyThatDestination) {
    apply(kA.c_str(), kB.c_str());
    ASSERT_EQ(rtmp_pusher_connection_count(), 2);
    for (size_t i = 0; i < 3; ++i)
        push_unit(i);
    // B's sends fail from here on, so B must be past its stream header first: a failed header is
    // three failed sends counted as one error.
    ASSERT_TRUE(wait_until([&] { return sent_to(kB).size() >= 6u; }));
    {
        // -1 (no stream) is a failure like 0.
        std::lock_guard<std::mutex> lock(g_net.lock);
        g_net.send_result[kB] = -1;
    }
    for (size_t i = 3; i < 6; ++i)
        push_unit(i);
    // One destination's sends go one after the other: a third failed send has begun only after
    // the second one was counted.
    ASSERT_TRUE(wait_until([] {
        std::lock_guard<std::mutex> lock(g_net.lock);
        return g_net.failed_sends[kB] >= 3;
    }));
    testing::internal::CaptureStdout();
    apply(kA.c_str(), kB.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    // The line names B by its position in the list (the second) and its error count.
    EXPECT_NE(out.find(",1err:,"), std::string::npos) << out;
    EXPECT_NE(out.find(",, need to reconnect---"), std::string::npos) << out;
    EXPECT_EQ(opens(kB), 2);
    EXPECT_EQ(closes(kB), 1);
    EXPECT_EQ(opens(kA), 1);
    EXPECT_EQ(closes(kA), 0);
}

const std::string kSilent = "rtmp://silent.example/live/keyS";

// A destination whose connect never ends holds up nobody: the other destination gets every unit,
// a push off or a new URL set takes effect while that connect still hangs, and the connect that
// finally returns after it was taken away is closed without a byte sent.
TEST_F(RtmpStreamTest, AConnectThatNeverAnswersHoldsUpNoOtherDestination) {
    hang(kSilent);
    rtmp_pusher_all_url_config_change(kSilent.c_str(), kA.c_str(), nullptr, nullptr);
    ASSERT_TRUE(wait_until([&] { return rtmp_pusher_connection_count() == 1 && hanging() == 1; }));
    for (size_t i = 0; i < units.size(); ++i)
        push_unit(i);
    ASSERT_TRUE(wait_until([&] { return sent_to(kA).size() >= 3 + units.size(); }));
    // The periodic pass confirms A while the silent connect still hangs.
    ASSERT_TRUE(wait_until([] { return rtmp_pusher_connected_mask() == 0b10; }));

    const uint32_t before_off = rtmp_pusher_reconcile_generation();
    rtmp_pusher_all_url_config_change(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(wait_until([&] { return rtmp_pusher_reconcile_generation() != before_off; }));
    EXPECT_EQ(rtmp_pusher_connected_mask(), 0);
    EXPECT_EQ(rtmp_pusher_connection_count(), 0);
    EXPECT_EQ(hanging(), 1);

    // Push on to another destination: it streams at once, the old connect still hanging.
    rtmp_pusher_all_url_config_change(kB.c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(wait_until([] { return rtmp_pusher_connection_count() == 1; }));
    for (size_t i = 0; i < 3; ++i)
        push_unit(i);
    EXPECT_TRUE(wait_until([&] { return sent_to(kB).size() >= 3 + 3; }));
    EXPECT_EQ(hanging(), 1);

    release_hanging();
    EXPECT_TRUE(wait_until([&] { return closes(kSilent) == 1; }));
    EXPECT_TRUE(sent_to(kSilent).empty());
    EXPECT_EQ(rtmp_pusher_connection_count(), 1);
}

TEST_F(RtmpStreamTest, NothingIsQueuedWhileNoConnectionExists) {
    rtmp_pusher_push_video(units[0].data(), static_cast<int>(units[0].size()));
    apply(kA.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sent_count(), 0u);
}

}  // namespace

namespace {

std::vector<uint8_t> nal_of_type(const testing_support::Unit& unit, uint8_t type) {
    size_t i = 0;
    while (i + 4 < unit.size()) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0x1F) == type) {
            size_t end = i + 3;
            while (end + 3 <= unit.size() &&
                   !(unit[end] == 0 && unit[end + 1] == 0 &&
                     (unit[end + 2] == 1 ||
                      (unit[end + 2] == 0 && end + 3 < unit.size() && unit[end + 3] == 1))))
                ++end;
            if (end + 3 > unit.size()) end = unit.size();
            return std::vector<uint8_t>(unit.begin() + i + 3, unit.begin() + end);
        }
        ++i;
    }
    return {};
}

// Parameter sets behind 3-byte start codes keep their header byte, and sets longer than any
// fixed header area go out whole, the first time and again before the next key frame.
TEST_F(RtmpStreamTest, ThreeByteStartCodesAndLongParameterSets) {
    std::vector<uint8_t> sps = nal_of_type(units[0], 7), pps = nal_of_type(units[0], 8),
                         idr = nal_of_type(units[0], 5);
    ASSERT_FALSE(sps.empty());
    ASSERT_FALSE(pps.empty());
    ASSERT_FALSE(idr.empty());
    sps.insert(sps.end(), 120, 0x5A);  // padding behind the fields that are read
    std::vector<uint8_t> unit = {0, 0, 0, 1};
    unit.insert(unit.end(), sps.begin(), sps.end());
    for (const auto* part : {&pps, &idr}) {
        unit.insert(unit.end(), {0, 0, 1});
        unit.insert(unit.end(), part->begin(), part->end());
    }
    apply(kA.c_str());
    for (int i = 0; i < 2; ++i) {
        const size_t before = sent_count();
        rtmp_pusher_push_video(unit.data(), static_cast<int>(unit.size()));
        ASSERT_TRUE(wait_until([&] { return sent_count() >= before + (i == 0 ? 4 : 2); }));
    }
    std::vector<std::vector<uint8_t>> headers;
    for (const Sent& s : sent_to(kA))
        if (s.type == 9 && s.body[1] == 0x00) headers.push_back(s.body);
    ASSERT_EQ(headers.size(), 2u);
    for (const auto& h : headers) {
        const size_t sps_len = (h[11] << 8) | h[12];
        ASSERT_EQ(sps_len, sps.size());
        EXPECT_EQ(std::vector<uint8_t>(h.begin() + 13, h.begin() + 13 + sps_len), sps);
        const size_t pps_at = 13 + sps_len;
        EXPECT_EQ(h[pps_at], 1);
        const size_t pps_len = (h[pps_at + 1] << 8) | h[pps_at + 2];
        EXPECT_EQ(std::vector<uint8_t>(h.begin() + pps_at + 3, h.begin() + pps_at + 3 + pps_len),
                  pps);
        EXPECT_EQ(h[6], sps[1]);  // profile from the SPS, not from a shifted byte
    }
    // The key frame itself is the IDR slice alone, behind its length.
    const std::vector<Sent> sent = sent_to(kA);
    const Sent& frame = sent[3];
    ASSERT_EQ(frame.type, 9);
    EXPECT_EQ(frame.body.size(), 5u + 4 + idr.size());
    EXPECT_EQ(frame.body[9], idr[0]);
}

}  // namespace
