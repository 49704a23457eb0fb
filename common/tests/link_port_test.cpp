#include "common/link_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/virtual_clock.h"

namespace {

std::string port_frame_text(LinkFrame frame, char kind) {
    LinkFrameText text = frame_text(frame, kind);
    return std::string(text.data(), text.size());
}

std::string answer(uint8_t serial, uint8_t cmd = 0x68, uint8_t d0 = 1, uint8_t d1 = 0,
                   uint8_t d2 = 0, uint8_t d3 = 0) {
    return port_frame_text(LinkFrame{0, serial, cmd, d0, d1, d2, d3, 0}, 'F');
}

struct LinkPortFixture : ::testing::Test {
    VirtualClock clock;
    ByteRing ring{};
    LinkPort port;
    std::string sent;
    std::vector<LinkFrame> frames;
    // When set, every "<T" frame sent is answered at once with these data bytes.
    bool peer_answers = false;
    uint8_t answer_data[4] = {0, 0, 0, 0};

    void SetUp() override {
        ring_init(ring);
        link_init(
            port, &ring, [this](LinkPort&, LinkFrame& frame) { frames.push_back(frame); },
            [this](const uint8_t* bytes, size_t length) {
                sent.append(reinterpret_cast<const char*>(bytes), length);
                if (peer_answers && length == kLinkFrameTextSize && bytes[1] == 'T') {
                    LinkFrame request{};
                    frame_hex_decode(reinterpret_cast<const char*>(bytes), request);
                    feed(answer(request.serial, request.cmd, answer_data[0], answer_data[1],
                                answer_data[2], answer_data[3]));
                }
            });
    }

    void feed(const std::string& bytes) {
        for (char c : bytes)
            ASSERT_EQ(ring_put(ring, static_cast<uint8_t>(c)), 1);
    }
    uint64_t elapsed_since(uint64_t t0) const { return VirtualClock::now() - t0; }
};

TEST_F(LinkPortFixture, SendFrameCountsSerialsFromOneAndWraps) {
    link_send_frame(port, 0, 0x68, 1, 0, 0, 0);
    EXPECT_EQ(sent, "<T000168010000006a>");
    for (int i = 2; i <= 256; ++i)
        link_send(port, 0, 0x68, 1, 0, 0, 0);
    EXPECT_EQ(port.tx_serial, 0);
    EXPECT_EQ(sent.substr(sent.size() - 19), "<T0000680100000069>");
}

struct ParseCase {
    const char* name;
    std::vector<std::string> reads;   // one ring fill and parse per entry
    std::vector<std::string> frames;  // expected frames, as "<F" text
    uint32_t bad_frames;
};

TEST_F(LinkPortFixture, ParserTable) {
    const std::string good = answer(1);  // "<F000168010000006a>"
    std::string upper = good;
    for (char& c : upper)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    std::string non_hex = good;
    non_hex[8] = 'g';  // "g1" decodes as 0x01: the parser goes on
    const ParseCase cases[] = {
        {"whole frame", {good}, {good}, 0},
        {"split across reads", {"<F0001", "68010000", "006a>"}, {good}, 0},
        {"split before the closing mark", {good.substr(0, 18), ">"}, {good}, 0},
        {"header then a second '<' restarts", {"<F" + good}, {good}, 0},
        {"stray '<' inside the digits", {"<F0001<" + good.substr(1)}, {good}, 0},
        {"command frames are not for a LinkPort", {"<T000168010000006a>"}, {}, 0},
        {"lower-case f is no header", {"<f000168010000006a>"}, {}, 0},
        {"upper-case digits", {upper}, {good}, 0},
        {"non-hex digit counts as 0", {non_hex}, {good}, 0},
        {"missing closing mark", {good.substr(0, 18) + "x", good}, {good}, 0},
        {"'<' as the 19th character restarts", {good.substr(0, 18) + good}, {good}, 0},
        {"the sum is not looked at without the closing mark", {"<F000168010000006bx"}, {}, 0},
        {"noise before a frame", {"xyz>>F0<", good}, {good}, 0},
        {"two frames in one read", {good + answer(2, 0x10)}, {good, answer(2, 0x10)}, 0},
        {"wrong sum is dropped", {"<F000168010000006b>"}, {}, 1},
        {"wrong sum then good frame", {"<F000168010000006b>" + good}, {good}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        frames.clear();
        port.bad_frames = 0;
        std::vector<std::string> got;
        for (const auto& read : c.reads) {
            feed(read);
            while (link_parse(port))
                got.push_back(port_frame_text(frames.back(), 'F'));
        }
        EXPECT_EQ(got, c.frames);
        EXPECT_EQ(frames.size(), c.frames.size());
        EXPECT_EQ(port.bad_frames, c.bad_frames);
        EXPECT_EQ(port.up, c.frames.empty() ? 0 : 1);
        if (!c.frames.empty()) {
            EXPECT_EQ(port.ack_serial, frames.back().serial);
            EXPECT_EQ(std::memcmp(&port.last_frame, &frames.back(), 8), 0);
        } else {
            EXPECT_EQ(port.ack_serial, 0);
        }
    }
}

TEST_F(LinkPortFixture, PortWithoutRingParsesNothing) {
    link_init(port, nullptr, nullptr, nullptr);
    EXPECT_EQ(link_parse(port), 0);
    link_send(port, 0, 1, 2, 3, 4, 5);  // no sender: nothing happens
}

// A frame corrupted on the line must not acknowledge the request it seems to answer.
TEST_F(LinkPortFixture, CorruptedAnswerIsNoAcknowledgement) {
    port.up = 1;
    link_send(port, 0, 0x68, 1, 0, 0, 0);
    std::string bad = answer(1, 0x68, 0x11);
    bad[16] = bad[16] == '0' ? '1' : '0';  // flip a digit of the sum
    feed(bad);
    EXPECT_EQ(link_wait_ack(port, 0, 100), 0);
    EXPECT_EQ(port.bad_frames, 1u);
    EXPECT_TRUE(frames.empty());
}

struct FlowCase {
    const char* name;
    uint8_t ack_serial, tx_before;
    bool up;
    std::string ring_bytes;
    int result;
    uint64_t waited_ms;
    bool up_after;
};

TEST_F(LinkPortFixture, FlowControlTable) {
    const FlowCase cases[] = {
        {"29 outstanding", 0, 28, true, "", 1, 0, true},
        {"30 outstanding, silent peer", 0, 29, true, "", 0, 3000, false},
        {"30 outstanding, acknowledged", 0, 29, true, answer(30), 1, 0, true},
        {"30 outstanding, older serial acknowledged", 0, 29, true, answer(1), 1, 1, true},
        {"30 outstanding, corrupted acknowledgement", 0, 29, true, "<F001e68010000006a>", 0, 3000,
         false},
        {"30 outstanding, link down", 0, 29, false, "", 1, 0, false},
        {"9 outstanding across the wrap", 250, 2, true, "", 1, 0, true},
        {"30 outstanding across the wrap", 250, 23, true, "", 0, 3000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        port.up = c.up ? 1 : 0;
        port.ack_serial = c.ack_serial;
        port.tx_serial = c.tx_before;
        feed(c.ring_bytes);
        testing::internal::CaptureStdout();
        const uint64_t t0 = VirtualClock::now();
        EXPECT_EQ(link_send_flow(port, 0, 0x68, 1, 0, 0, 0), c.result);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(elapsed_since(t0), c.waited_ms);
        EXPECT_EQ(port.up, c.up_after ? 1 : 0);
        if (c.result == 0)
            EXPECT_EQ(printed, "1. can't receive 0 = " + std::to_string(port.tx_serial) + "\r\n");
        else
            EXPECT_EQ(printed, "");
    }
}

TEST_F(LinkPortFixture, DownLinkSendersNoLongerWait) {
    port.up = 1;
    for (int i = 0; i < 29; ++i)
        ASSERT_EQ(link_send_flow(port, 0, 1, 0, 0, 0, 0), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(link_send_flow(port, 0, 1, 0, 0, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    const uint64_t t0 = VirtualClock::now();
    EXPECT_EQ(link_send_flow(port, 0, 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(elapsed_since(t0), 0u);
    // The next frame received brings it up again.
    feed(answer(port.tx_serial));
    EXPECT_EQ(link_parse(port), 1);
    EXPECT_EQ(port.up, 1);
}

struct RequestCase {
    const char* name;
    bool up;
    bool peer;
    uint8_t data[4];
    uint32_t result;
    uint64_t waited_ms;
    bool up_after;
};

TEST_F(LinkPortFixture, RequestTable) {
    const RequestCase cases[] = {
        {"down, no peer", false, false, {}, 0, 200, false},
        {"up, silent peer", true, false, {}, 0, 3000, false},
        {"answered", false, true, {0x11, 0x22, 0x33, 0x44}, 0x44332211u, 0, true},
        {"answer of zeros reads as a time-out", true, true, {0, 0, 0, 0}, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        port.up = c.up ? 1 : 0;
        peer_answers = c.peer;
        std::copy(c.data, c.data + 4, answer_data);
        testing::internal::CaptureStdout();
        const uint64_t t0 = VirtualClock::now();
        EXPECT_EQ(link_request(port, 0, 0x68, 1, 0, 0, 0), c.result);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(elapsed_since(t0), c.waited_ms);
        EXPECT_EQ(port.up, c.up_after ? 1 : 0);
        EXPECT_EQ(printed, c.peer ? "" : "3. can't receive 0 = 1 0\r\n");
    }
}

TEST_F(LinkPortFixture, TimedOutRequestAfterAnAnswerReturnsZero) {
    peer_answers = true;
    answer_data[2] = 0x7F;
    EXPECT_EQ(link_request(port, 0, 0x68, 1, 0, 0, 0), 0x7F0000u);
    peer_answers = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(link_request(port, 0, 0x68, 1, 0, 0, 0), 0u);  // the old answer is not returned
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3. can't receive 0 = 2 1\r\n");
    EXPECT_EQ(port.last_frame.data_word(), 0u);
}

// Event frames of the far side also count as acknowledgements of the serial they carry.
TEST_F(LinkPortFixture, EventFrameBeforeTheAnswer) {
    port.up = 1;
    link_send(port, 0, 0x68, 1, 0, 0, 0);
    feed(answer(77, 0x30) + answer(1, 0x68, 5));
    EXPECT_EQ(link_wait_ack(port, 0, 100), 1);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(port.last_frame.d0, 5);
}

TEST_F(LinkPortFixture, PayloadFollowsTheFrameWithItsSum) {
    port.up = 1;
    uint8_t one[1] = {0x55};
    EXPECT_EQ(link_send_payload(port, 0, 0xE0, 1, 5, 1, 0, one, 1), 1);
    EXPECT_EQ(sent.size(), 20u);
    EXPECT_EQ(sent[19], '\0');

    sent.clear();
    uint8_t json[4] = {'{', '}', 'x', 0};
    EXPECT_EQ(link_send_payload(port, 0, 0xE0, 1, 5, 4, 0, json, 4), 1);
    EXPECT_EQ(sent.substr(19), std::string("{}x") + static_cast<char>('{' + '}' + 'x'));

    port.up = 0;
    EXPECT_EQ(link_send_payload(port, 0, 0xE0, 1, 5, 4, 0, json, 4), 0);
}

TEST_F(LinkPortFixture, RawPayloadAloneAndEmptyPayloadRefused) {
    port.up = 1;
    uint8_t block[3] = {1, 2, 0};
    EXPECT_EQ(link_send_raw(port, block, 3), 1);
    EXPECT_EQ(sent, std::string("\x01\x02\x03", 3));
    sent.clear();
    EXPECT_EQ(link_send_raw(port, block, 0), 0);
    EXPECT_EQ(link_send_raw(port, nullptr, 5), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(LinkPortFixture, ReadBytesStopsAtCountOrTimeOut) {
    feed("abcdef");
    uint8_t buffer[8] = {};
    EXPECT_EQ(link_read_bytes(port, buffer, 4, 50), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abcd");
    const uint64_t t0 = VirtualClock::now();
    EXPECT_EQ(link_read_bytes(port, buffer, 5, 50), 2u);
    EXPECT_EQ(elapsed_since(t0), 50u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ef");
}

}  // namespace
