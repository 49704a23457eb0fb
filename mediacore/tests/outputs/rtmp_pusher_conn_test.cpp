// One RTMP destination driven directly, as a tool does: the video tag, the AAC sequence header and
// the socket's send time-out, against a recording transport and a real nginx-rtmp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "platform/testing/nginx_rtmp.h"

namespace {

// One accepted send as the transport saw it. The body is a copy, so the tests can read it after
// the call whatever becomes of the sender's buffer.
struct Tag {
    int type;
    std::vector<uint8_t> body;
    uint32_t ts;
};
std::vector<Tag> g_tags;
// Both the answer of the recording transport and its switch: a positive value records the tag,
// while 0 or -1 is returned with g_tags left as it was.
int g_send_result = 1;

void* recording_open_link(const char*) {
    // Only the address matters, as a handle that is not null. Nothing is allocated, so closing has
    // nothing to free.
    static int link;
    return &link;
}
int recording_send_tag(void*, int type, const uint8_t* body, uint32_t size, uint32_t ts) {
    if (g_send_result > 0) g_tags.push_back(Tag{type, std::vector<uint8_t>(body, body + size), ts});
    return g_send_result;
}
void recording_close_link(void*) {}
const RtmpLinkOps kRecording = {recording_open_link, recording_send_tag, recording_close_link,
                                nullptr};

class RtmpPusherConn : public testing::Test {
  protected:
    // The globals outlive a test and are reset first. The table must be installed before the open,
    // or the connection would not go through the recorder.
    void SetUp() override {
        g_tags.clear();
        g_send_result = 1;
        rtmp_pusher_set_link_ops(&kRecording);
        conn = rtmp_pusher_conn_open("rtmp://127.0.0.1/live/key");
        ASSERT_NE(conn, nullptr);
    }
    // Closes while the recording table is still installed, then takes the table away.
    void TearDown() override {
        rtmp_pusher_conn_close(conn);
        rtmp_pusher_set_link_ops(nullptr);
    }
    rtmp_pusher_conn* conn = nullptr;
};

TEST_F(RtmpPusherConn, VideoTagCarriesThePayloadBehindItsLength) {
    const std::vector<uint8_t> payload = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6};  // 11 bytes
    struct Case {
        // A flag, not a count: 5 must give the same 0x17 as 1.
        int key;
        uint8_t first;
    };
    for (const Case c : {Case{1, 0x17}, Case{0, 0x27}, Case{5, 0x17}}) {
        g_tags.clear();
        EXPECT_EQ(rtmp_pusher_send_video(conn, c.key, payload.data(), 11, 1234), 1);
        ASSERT_EQ(g_tags.size(), 1u);
        // Five bytes of tag header, then the payload length as four big-endian bytes: 0, 0, 0, 11.
        // The payload's own leading 0 0 0 1 counts towards those 11 bytes and is not stripped, so
        // the body is 20 bytes long.
        std::vector<uint8_t> expected = {c.first, 0x01, 0, 0, 0, 0, 0, 0, 11};
        expected.insert(expected.end(), payload.begin(), payload.end());
        EXPECT_EQ(g_tags[0].type, 9);
        EXPECT_EQ(g_tags[0].body, expected);
        EXPECT_EQ(g_tags[0].ts, 1234u);
    }
}

// Both size limits are pinned from each side: 10 is refused where the test above sends 11, and
// 8,000,000 is refused where 7,999,999 goes out.
TEST_F(RtmpPusherConn, VideoRefusals) {
    std::vector<uint8_t> big(8000000, 0);
    struct Case {
        const char* what;
        rtmp_pusher_conn* conn;
        const uint8_t* payload;
        int size;
    };
    const Case cases[] = {
        {"10 bytes", conn, big.data(), 10},
        {"negative size", conn, big.data(), -1},
        {"8,000,000 bytes", conn, big.data(), 8000000},
        {"no payload", conn, nullptr, 100},
        {"no connection", nullptr, big.data(), 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtmp_pusher_send_video(c.conn, 1, c.payload, c.size, 0), 0) << c.what;
    // g_send_result is still 1 here, so a refused call that had reached the transport would have
    // left a tag.
    EXPECT_TRUE(g_tags.empty());
    EXPECT_EQ(rtmp_pusher_send_video(conn, 1, big.data(), 7999999, 0), 1);
    // A transport without a stream answers -1, a refused send 0: both reach the caller.
    for (int result : {0, -1}) {
        g_send_result = result;
        EXPECT_EQ(rtmp_pusher_send_video(conn, 0, big.data(), 100, 0), result);
    }
}

TEST_F(RtmpPusherConn, AacSequenceHeaderAlone) {
    EXPECT_EQ(rtmp_pusher_send_aac_header(conn), 1);
    ASSERT_EQ(g_tags.size(), 1u);
    EXPECT_EQ(g_tags[0].type, 8);
    // 0xAF 0x00 marks an AAC sequence header. 0x1190 splits into the bits 00010 0011 0010 000:
    // AAC-LC, rate index 3 (48 kHz), two channels.
    EXPECT_EQ(g_tags[0].body, (std::vector<uint8_t>{0xAF, 0x00, 0x11, 0x90}));
    EXPECT_EQ(g_tags[0].ts, 0u);
    EXPECT_EQ(rtmp_pusher_send_aac_header(nullptr), 0);
}

TEST_F(RtmpPusherConn, SendTimeoutNeedsASocket) {
    EXPECT_EQ(rtmp_pusher_set_send_timeout(conn, 500), 0);  // the recording transport has none
    EXPECT_EQ(rtmp_pusher_send_timeout_get(conn), -1);
    EXPECT_EQ(rtmp_pusher_set_send_timeout(nullptr, 500), 0);
}

// Stands outside the fixture because it needs a real socket, which the recording transport lacks.
TEST(RtmpPusherConnNginx, SendTimeoutOfARealConnection) {
    testing_support::NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    rtmp_pusher_set_link_ops(nullptr);
    rtmp_pusher_conn* conn = rtmp_pusher_conn_open(nginx.url("conn").c_str());
    ASSERT_NE(conn, nullptr);
    // The kernel keeps the time in its own ticks: a few milliseconds may be added.
    EXPECT_NEAR(rtmp_pusher_send_timeout_get(conn), 1000, 10);  // set by the connect
    struct Case {
        int ms;
        int result;
        int kept;
    };
    // The order counts: -5 is refused, and the 2500 ms of the case before it must still be in
    // force.
    for (const Case c : {Case{250, 1, 250}, Case{2500, 1, 2500}, Case{-5, 0, 2500}}) {
        EXPECT_EQ(rtmp_pusher_set_send_timeout(conn, c.ms), c.result) << c.ms;
        EXPECT_NEAR(rtmp_pusher_send_timeout_get(conn), c.kept, 10) << c.ms;
    }
    // The connection must still carry a tag after its time-out was changed.
    EXPECT_EQ(rtmp_pusher_send_aac_header(conn), 1);
    rtmp_pusher_conn_close(conn);
    nginx.stop();
}

}  // namespace
