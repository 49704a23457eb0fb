// Answers of the command channel: header bytes, JSON text and trailer, datagram sizes.
#include <gtest/gtest.h>

#include "mediacore/tests/support/cmd_test_harness.h"

namespace {

using cmd_test::Answer;
using cmd_test::Harness;
using cmd_test::request_of;
using cmd_test::sender;

// With the 20-character identifier this is 26 + 20 + 18 = 64 characters, so the answer's payload
// is 65 bytes with its trailer and the whole datagram 84.
const std::string kAck =
    std::string(R"({"code":"0","deviceUuid":")") + kDeviceUuid + R"(","msg":"success"})";

TEST(Replies, SetIsAnsweredWithTheAcknowledgementLengthTrailerAndSerial) {
    Harness h;
    std::string bytes = request_of(0xE0, 0x03, 0x21, R"({"mute":false})", 0x42);
    {
        // Address 0x07, sum recomputed.
        LinkFrame f{};
        // The first 19 characters of a request are its header in text form. They are decoded,
        // changed and written back in place, and the JSON behind them stays as it was.
        frame_hex_decode(bytes.c_str(), f);
        f.addr = 0x07;
        LinkFrameText text = frame_text(f, 'T');
        bytes.replace(0, 19, text.data(), text.size());
    }
    h.send(sender(5100), bytes);
    std::vector<Harness::Datagram> sent = h.datagrams();
    ASSERT_EQ(sent.size(), 1u);
    const std::string& d = sent[0].bytes;
    ASSERT_EQ(d.size(), 19 + kAck.size() + 1);
    // Requests are framed with 'T' as the second character, answers with 'F'.
    EXPECT_EQ(d.substr(0, 2), "<F");
    EXPECT_EQ(d[18], '>');
    LinkFrame f{};
    frame_hex_decode(d.c_str(), f);
    EXPECT_EQ(f.addr, 0x07);
    EXPECT_EQ(f.serial, 0x42);
    EXPECT_EQ(f.cmd, 0xE0);
    EXPECT_EQ(f.d0, 0x03);
    EXPECT_EQ(f.d1, 0x21);
    // The length counts the trailer and is split low byte first: 65 gives d2 = 65 and d3 = 0.
    EXPECT_EQ(f.d2 + 256 * f.d3, static_cast<int>(kAck.size() + 1));
    EXPECT_TRUE(frame_sum_ok(f));
    EXPECT_EQ(d.substr(19, kAck.size()), kAck);
    EXPECT_EQ(static_cast<uint8_t>(d.back()), 0x61);
    EXPECT_EQ(std::string(kDeviceUuid).size(), 20u);
}

TEST(Replies, QueryWithoutLanguageOneIsAnsweredWithTheTrailerAlone) {
    // An unreadable text is treated like a missing language: it still gets an answer, of length 1,
    // and not an error frame.
    for (const char* text : {R"({"language":0})", R"({})", "not json", R"({"language":"2"})"}) {
        Harness h;
        h.send(sender(5101), request_of(0xE1, 0x04, 0x00, text, 9));
        std::vector<Answer> answers = h.answers(sender(5101));
        ASSERT_EQ(answers.size(), 1u) << text;
        EXPECT_EQ(answers[0].frame.d2, 1) << text;
        EXPECT_EQ(answers[0].frame.d3, 0) << text;
        EXPECT_EQ(answers[0].payload, "a") << text;
    }
}

TEST(Replies, ErrorAnswerKeepsAddressSerialAndCommand) {
    Harness h;
    h.clock_set(100000);
    std::string bytes = request_of(0xE0, 0x01, 0x05, R"({"ispush":true})", 0x33);
    // Cuts the payload three bytes short of the length its header announces, so the engine keeps
    // waiting for the rest.
    bytes.resize(bytes.size() - 3);
    h.send(sender(5102), bytes);
    h.clock_advance(kPayloadTimeMs);  // the payload's time is up
    // Moving the clock sends nothing by itself; the expired payload is noticed in this pass.
    h.parse();
    std::vector<Harness::Datagram> sent = h.datagrams();
    ASSERT_EQ(sent.size(), 1u);
    // The header alone, without JSON or trailer. The four data bytes are all 0xFF in place of the
    // 0x01 and 0x05 that were asked.
    ASSERT_EQ(sent[0].bytes.size(), 19u);
    LinkFrame f{};
    frame_hex_decode(sent[0].bytes.c_str(), f);
    EXPECT_EQ(f.serial, 0x33);
    EXPECT_EQ(f.cmd, 0xE0);
    EXPECT_EQ(f.d0, 0xFF);
    EXPECT_EQ(f.d1, 0xFF);
    EXPECT_EQ(f.d2, 0xFF);
    EXPECT_EQ(f.d3, 0xFF);
    EXPECT_TRUE(frame_sum_ok(f));
}

TEST(Replies, LongSendsLeaveInDatagramsOf1152) {
    struct Case {
        size_t length;
        std::vector<size_t> chunks;
    };
    // The edges: nothing to send gives no datagram, an exact 1152 is not followed by an empty one,
    // and 3000 splits into 2 x 1152 + 696.
    const Case cases[] = {
        {0, {}},
        {1152, {1152}},
        {1153, {1152, 1}},
        {3000, {1152, 1152, 696}},
    };
    for (const Case& c : cases) {
        Harness h;
        std::string data(c.length, 'x');
        // The letters repeat every 26 bytes and 1152 is no multiple of 26, so the second datagram
        // starts at 'i' and full datagrams in the wrong order would show in the joined text.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>('a' + i % 26);
        {
            // The test calls the sender directly, so it takes the send lock itself, and releases
            // it before looking at the datagrams.
            std::lock_guard<std::mutex> hold(reply_send_lock());
            udp_send_to(sender(5103), reinterpret_cast<const uint8_t*>(data.data()), data.size());
        }
        std::vector<Harness::Datagram> sent = h.datagrams();
        // Must stop the test on a mismatch, since the loop below indexes the expected sizes by
        // datagram.
        ASSERT_EQ(sent.size(), c.chunks.size()) << c.length;
        std::string joined;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].bytes.size(), c.chunks[i]) << c.length;
            joined += sent[i].bytes;
        }
        EXPECT_EQ(joined, data);
    }
}

TEST(Replies, FramesFromTheLocalPipeAreHandledButNotAnswered) {
    Harness h;
    std::string bytes = request_of(0xE0, 0x03, 0x21, R"({"mute":true})", 1);
    // Handed straight to the receive function to name the pipe as its source, which is why the
    // parse pass is called by hand.
    IsrReceiveBuffer(kSourcePipe, 0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    h.parse();
    EXPECT_TRUE(h.datagrams().empty());
    // Tells a request that was carried out silently from one that was dropped.
    EXPECT_TRUE(config_ctrl::instance()->cfg_common.audio_mute.load());
}

}  // namespace
