// The command channel's receive side: rings, channels, frame parser and payload reads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "mediacore/commands/command_port.h"
#include "mediacore/commands/pipe_ring.h"
#include "mediacore/commands/vaskolt_sdk_ui.h"
#include "mediacore/runtime/command_loop_wake.h"
#include "mediacore/runtime/interface_address.h"
#include "mediacore/tests/support/cmd_test_harness.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

using cmd_test::Answer;
using cmd_test::frame_text_of;
using cmd_test::Harness;
using cmd_test::request_of;
using cmd_test::sender;

TEST(PipeRing, HoldsOneByteLessThanItsBufferAndWrapsInOrder) {
    uint8_t buffer[4096];
    PipeRing ring;
    pipe_init(ring, buffer, sizeof buffer);
    for (int i = 0; i < 4095; ++i)
        ASSERT_EQ(pipe_write(ring, static_cast<uint8_t>(i)), 1) << i;
    EXPECT_TRUE(pipe_is_full(ring));
    EXPECT_EQ(pipe_write(ring, 0xAA), 0);
    EXPECT_EQ(pipe_count(ring), 4095u);

    uint8_t byte = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(pipe_read(ring, byte), 1);
        EXPECT_EQ(byte, static_cast<uint8_t>(i));
    }
    for (int i = 0; i < 100; ++i)  // these wrap past the end of the buffer
        ASSERT_EQ(pipe_write(ring, static_cast<uint8_t>(0xF0 + i % 8)), 1);
    EXPECT_EQ(pipe_write(ring, 0), 0);
    for (int i = 100; i < 4095; ++i) {
        ASSERT_EQ(pipe_read(ring, byte), 1);
        ASSERT_EQ(byte, static_cast<uint8_t>(i));
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(pipe_read(ring, byte), 1);
        EXPECT_EQ(byte, static_cast<uint8_t>(0xF0 + i % 8));
    }
    EXPECT_TRUE(pipe_is_empty(ring));
    EXPECT_EQ(pipe_read(ring, byte), 0);
    EXPECT_EQ(byte, 0xFF);
}

bool is_error(const Answer& a) {
    return a.frame.d0 == 0xFF && a.frame.d1 == 0xFF && a.frame.d2 == 0xFF && a.frame.d3 == 0xFF;
}

struct ParserCase {
    const char* name;
    std::vector<std::string> datagrams;  // parsed after each one
    int answers;                         // answers sent
    bool error;                          // the (only) answer is the error answer
    bool muted;                          // the mute command was carried out
};

TEST(FrameParser, Table) {
    const std::string mute = request_of(0xE0, 0x03, 0x21, R"({"mute":true})", 0x42);
    const std::string status = frame_text_of(0xC1, 0x02, 0, 0, 0, 0x43);
    std::string bad_end = mute;
    bad_end[18] = ')';
    std::string bad_sum = mute;
    bad_sum[17] = bad_sum[17] == '0' ? '1' : '0';
    std::string bad_end_and_sum = bad_sum;
    bad_end_and_sum[18] = ')';
    std::string answer_kind = status;
    answer_kind[1] = 'F';

    const ParserCase cases[] = {
        {"whole frame", {mute}, 1, false, true},
        {"split across datagrams",
         {mute.substr(0, 5), mute.substr(5, 9), mute.substr(14)},
         1,
         false,
         true},
        {"'<' mid-frame restarts", {"<T0042e003", mute}, 1, false, true},
        {"noise before the frame", {"xx>>T<<", mute}, 1, false, true},
        {"answer frames are ignored", {answer_kind}, 0, false, false},
        {"bad end character: error, not executed", {bad_end}, 1, true, false},
        {"bad checksum: error, dropped", {bad_sum}, 1, true, false},
        {"bad end and bad checksum: one error", {bad_end_and_sum}, 1, true, false},
        {"'<' as the 19th character restarts", {mute.substr(0, 18) + mute}, 1, false, true},
        {"non-hex digits read as zero: command 0, no answer",
         {"<Tzzzzzzzzzzzzzzzz>"},
         0,
         false,
         false},
    };
    for (const ParserCase& c : cases) {
        Harness h;
        for (const std::string& d : c.datagrams) {
            h.feed(sender(5000), d);
            h.parse();
        }
        std::vector<Answer> answers = h.answers(sender(5000));
        ASSERT_EQ(static_cast<int>(answers.size()), c.answers) << c.name;
        if (c.answers > 0) {
            EXPECT_EQ(is_error(answers[0]), c.error) << c.name;
            EXPECT_EQ(answers[0].frame.serial, 0x42) << c.name;
            EXPECT_EQ(answers[0].frame.cmd, 0xE0) << c.name;
        }
        EXPECT_EQ(config_ctrl::instance()->cfg_common.audio_mute.load(), c.muted) << c.name;
    }
}

TEST(FrameParser, BadChecksumLeavesTheRestForTheNextPass) {
    Harness h;
    std::string bad_sum = frame_text_of(0xC1, 0x02, 0, 0, 0, 0x10);
    bad_sum[17] = bad_sum[17] == '0' ? '1' : '0';
    h.feed(sender(5001), bad_sum + frame_text_of(0xC1, 0x02, 0, 0, 0, 0x11));
    h.parse();
    ASSERT_EQ(h.answers(sender(5001)).size(), 1u);
    h.parse();
    std::vector<Answer> answers = h.answers(sender(5001));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].frame.serial, 0x11);
    EXPECT_FALSE(is_error(answers[1]));
}

struct PayloadCase {
    const char* name;
    int missing;    // bytes of the payload held back
    int announced;  // announced length; 0 = the true length
    bool at_once;   // answered in the pass that got the frame (else once the time is up)
    bool handled;   // answered by the handler (else the error answer)
};

TEST(PayloadRead, Table) {
    const std::string text = R"({"mute":true})";
    const PayloadCase cases[] = {
        {"exact length at once", 0, 0, true, true},
        {"one byte short: accepted after the wait", 1, 0, false, true},
        {"two bytes short: error after the wait", 2, 0, false, false},
        {"longer than the payload buffer: refused at once", 0, 5000, true, false},
    };
    for (const PayloadCase& c : cases) {
        Harness h;
        h.clock_set(100000);
        std::string bytes = request_of(0xE0, 0x03, 0x21, text, 7);
        if (c.announced != 0) {
            bytes = frame_text_of(0xE0, 0x03, 0x21, static_cast<uint8_t>(c.announced),
                                  static_cast<uint8_t>(c.announced >> 8), 7) +
                    bytes.substr(19);
        }
        bytes.resize(bytes.size() - static_cast<size_t>(c.missing));
        h.send(sender(5002), bytes);
        EXPECT_EQ(h.answers(sender(5002)).size(), c.at_once ? 1u : 0u) << c.name;
        h.clock_advance(kPayloadTimeMs - 1);
        h.parse();
        EXPECT_EQ(h.answers(sender(5002)).size(), c.at_once ? 1u : 0u) << c.name;
        h.clock_advance(1);
        h.parse();
        std::vector<Answer> answers = h.answers(sender(5002));
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(!is_error(answers[0]), c.handled) << c.name;
        EXPECT_EQ(config_ctrl::instance()->cfg_common.audio_mute.load(), c.handled) << c.name;
        // Once the payload's time is up the sender's next bytes are read afresh: a request right
        // after the answer is answered.
        h.clear_sent();
        h.send(sender(5002), frame_text_of(0xC1, 0x02, 0, 0, 0, 8));
        answers = h.answers(sender(5002));
        ASSERT_FALSE(answers.empty()) << c.name;
        EXPECT_EQ(answers.back().frame.serial, 8) << c.name;
    }
}

TEST(PayloadRead, PayloadInALaterDatagramIsCompletedOnALaterPass) {
    Harness h;
    const std::string bytes = request_of(0xE0, 0x03, 0x21, R"({"mute":true})", 9);
    h.send(sender(5003), bytes.substr(0, 25));
    EXPECT_TRUE(h.answers(sender(5003)).empty());
    h.send(sender(5003), bytes.substr(25));
    std::vector<Answer> answers = h.answers(sender(5003));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(is_error(answers[0]));
    EXPECT_TRUE(config_ctrl::instance()->cfg_common.audio_mute.load());
}

// A payload that does not come holds nobody up: another sender's query is answered in the same
// pass, and the waiting frame is answered at its own sender once its time is up.
TEST(PayloadRead, StalledPayloadDoesNotHoldOtherSenders) {
    Harness h;
    h.clock_set(100000);
    const std::string stalled = frame_text_of(0xE1, 0x01, 0x01, 50, 0, 0x31);
    h.send(sender(5004), stalled + "{\"lang");
    h.send(sender(5005), request_of(0xE1, 0x08, 0x00, R"({"language":"1"})", 0x32));
    ASSERT_EQ(h.answers(sender(5005)).size(), 1u);
    EXPECT_TRUE(h.answers(sender(5004)).empty());
    h.clock_advance(kPayloadTimeMs);
    h.parse();
    const std::vector<Answer> answers = h.answers(sender(5004));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(is_error(answers[0]));
    EXPECT_EQ(answers[0].frame.serial, 0x31);
}

// A refused payload holding a valid frame: nothing of it is carried out.
TEST(PayloadRead, RefusedPayloadHoldingAFrameExecutesNothing) {
    Harness h;
    const std::string inside = request_of(0xE0, 0x03, 0x21, R"({"mute":true})", 0x44);
    std::string payload = std::string(1000, 'u') + inside;
    payload += std::string(5000 - payload.size(), 'v');
    h.send(sender(5006),
           frame_text_of(0xE0, 0x01, 0x06, 0x88, 0x13, 0x43) + payload.substr(0, 3000));
    h.send(sender(5006), payload.substr(3000));
    const std::vector<Answer> answers = h.answers(sender(5006));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(is_error(answers[0]));
    EXPECT_FALSE(config_ctrl::instance()->cfg_common.audio_mute.load());
    h.send(sender(5006), frame_text_of(0xC1, 0x02, 0, 0, 0, 0x45));
    EXPECT_EQ(h.answers(sender(5006)).back().frame.serial, 0x45);
}

// A frame refused for any reason has its announced payload dropped as it comes: a payload that
// holds a whole request is never carried out, and the sender's next frame is read again.
TEST(PayloadRead, RefusedFramesPayloadIsDroppedNotParsed) {
    const std::string inside = request_of(0xE0, 0x03, 0x21, R"({"mute":true})", 0x51);
    const std::string payload = "{\"pad\":\"" + inside + "\"}";
    const std::string good =
        frame_text_of(0xE0, 0x03, 0x21, static_cast<uint8_t>(payload.size()), 0, 0x50);
    struct Case {
        const char* name;
        std::string frame;
    };
    std::string bad_end = good;
    bad_end[18] = ')';
    std::string bad_sum = good;
    bad_sum[17] = bad_sum[17] == '0' ? '1' : '0';
    const Case cases[] = {
        {"wrong end character", bad_end},
        {"wrong checksum", bad_sum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.clock_set(100000);
        h.send(sender(5010), c.frame + payload);
        h.parse();  // a checksum failure leaves the rest of the channel for the next pass
        std::vector<Answer> answers = h.answers(sender(5010));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(is_error(answers[0]));
        EXPECT_FALSE(config_ctrl::instance()->cfg_common.audio_mute.load());
        h.send(sender(5010), frame_text_of(0xC1, 0x02, 0, 0, 0, 0x52));
        answers = h.answers(sender(5010));
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[1].frame.serial, 0x52);
    }
}

// A datagram that cannot be a request costs only itself: it gets the error answer, and the
// sender's next datagram, sent at once, is answered (it was once taken for the refused frame's
// payload and dropped until the payload's 2 s were up).
TEST(PayloadRead, ADatagramThatCannotBeARequestCostsOnlyItself) {
    std::string bad_sum = frame_text_of(0xE0, 0x03, 0x21, 0xA0, 0x0F, 0x41);
    bad_sum[17] = bad_sum[17] == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string datagram;
        bool cut;  // longer than the port takes
    };
    const Case cases[] = {
        {"announces 4,097 bytes, carries none", frame_text_of(0xE0, 0x03, 0x21, 0x01, 0x10, 0x41),
         false},
        {"announces 8,192 bytes, carries 3,000",
         frame_text_of(0xE1, 0x01, 0x01, 0x00, 0x20, 0x41) + std::string(3000, 'x'), false},
        {"a wrong sum, announcing 4,000 bytes", bad_sum, false},
        {"longer than the port takes",
         frame_text_of(0xE0, 0x03, 0x21, 0x10, 0x00, 0x41) + std::string(8000, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.clock_set(100000);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.datagram.data());
        if (c.cut)
            IsrReceiveCut(kSourceUdp, sender(5020), bytes, c.datagram.size());
        else
            IsrReceiveBuffer(kSourceUdp, sender(5020), bytes, c.datagram.size());
        h.feed(sender(5020), frame_text_of(0xC1, 0x02, 0, 0, 0, 0x42));
        h.parse();
        h.parse();  // a wrong sum leaves the rest of the channel for the next pass
        // A datagram refused whole is answered at the end of the pass, after the next one.
        std::vector<Answer> answers = h.answers(sender(5020));
        ASSERT_EQ(answers.size(), 2u);
        if (answers[0].frame.serial != 0x41) std::swap(answers[0], answers[1]);
        EXPECT_TRUE(is_error(answers[0]));
        EXPECT_EQ(answers[0].frame.serial, 0x41);
        EXPECT_FALSE(is_error(answers[1]));
        EXPECT_EQ(answers[1].frame.serial, 0x42);
    }
}

// The largest payload both programs send (4096 bytes with its sum byte) comes in one datagram
// and is taken whole.
TEST(PayloadRead, LargestPayloadInOneDatagramIsTaken) {
    Harness h;
    std::string text = R"({"mute":true,"pad":")";
    text += std::string(kPayloadBufferSize - 1 - text.size() - 2, 'p') + "\"}";
    ASSERT_EQ(text.size() + 1, kPayloadBufferSize);
    h.send(sender(5011), request_of(0xE0, 0x03, 0x21, text, 0x53));
    const std::vector<Answer> answers = h.answers(sender(5011));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(is_error(answers[0]));
    EXPECT_EQ(answers[0].payload.find(R"({"code":"0")"), 0u);
    EXPECT_TRUE(config_ctrl::instance()->cfg_common.audio_mute.load());
}

TEST(CommandChannel, SixthSenderTakesTheChannelWithTheOldestGoodFrame) {
    Harness h;
    // Channel 0 never has a good frame: it counts as the oldest.
    h.clock_set(1000);
    h.send(sender(6000), "noise");
    for (uint16_t i = 1; i < 5; ++i) {
        h.clock_set(1000 + i * 100);
        h.send(sender(static_cast<uint16_t>(6000 + i)), frame_text_of(0xC1, 0x02, 0, 0, 0, 1));
    }
    h.clock_set(5000);
    h.send(sender(6005), frame_text_of(0xC1, 0x02, 0, 0, 0, 2));
    EXPECT_EQ(cmd_channel_owner(0).key, sender(6005));

    // Now channel 1 (last good frame at 1100) is the oldest.
    h.clock_set(6000);
    h.send(sender(6006), frame_text_of(0xC1, 0x02, 0, 0, 0, 3));
    EXPECT_EQ(cmd_channel_owner(1).key, sender(6006));
    EXPECT_EQ(h.answers(sender(6006)).size(), 1u);
}

// A sender whose bytes are unread keeps its channel: the new sender takes another, and neither
// gets the other's bytes.
TEST(CommandChannel, ASenderWithUnreadBytesKeepsItsChannel) {
    Harness h;
    h.clock_set(1000);
    const std::string old_frame = frame_text_of(0xC1, 0x02, 0, 0, 0, 0x11);
    h.send(sender(7000), old_frame.substr(0, 10));  // half a frame, parsed
    for (uint16_t i = 1; i < 5; ++i)
        h.send(sender(static_cast<uint16_t>(7000 + i)), frame_text_of(0xC1, 0x02, 0, 0, 0, 1));
    h.feed(sender(7000), old_frame.substr(10) + old_frame);  // unread when 7009 comes

    h.feed(sender(7009), old_frame.substr(10));  // would finish the old half frame
    h.feed(sender(7009), frame_text_of(0xC1, 0x02, 0, 0, 0, 0x22));
    EXPECT_EQ(cmd_channel_owner(0).key, sender(7000));
    h.parse();
    std::vector<Answer> answers = h.answers(sender(7009));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].frame.serial, 0x22);
    answers = h.answers(sender(7000));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].frame.serial, 0x11);
    EXPECT_EQ(answers[1].frame.serial, 0x11);
}

// Every channel has an owner; new senders come in the states below. Each request is answered once,
// to the sender that sent it, in the same pass.
struct NewSenderCase {
    const char* name;
    // What the five owners do before the new senders come: 'r' at rest (its request answered),
    // 'u' an unread request, 'p' a frame whose payload has not come, 'f' a flood that overflowed
    // its channel.
    const char* owners;
    uint64_t later_ms;  // the clock's step before the new senders come
    int new_senders;    // new senders that feed a request, one after another, before a parse
};

TEST(CommandChannel, NewSendersTakeOnlyChannelsThatOweNothing) {
    const NewSenderCase cases[] = {
        {"two new senders at once, all at rest", "rrrrr", 0, 2},
        {"five new senders at once, all at rest", "rrrrr", 0, 5},
        {"unread requests are passed over", "uurrr", 0, 3},
        // The new sender waits in the backlog and takes a channel the same pass reads out.
        {"every channel owes", "uuuuu", 0, 1},
        {"more new senders than channels while every channel owes", "uuuuu", 0, 12},
        // The frame is parked with its sender.
        {"a frame waiting for its payload does not hold its channel", "ppppr", 0, 2},
        {"a sender overflowing its ring keeps it until read; the new one waits", "uuuuf", 0, 1},
    };
    const std::string query = request_of(0xE1, 0x08, 0x00, R"({"language":1})", 0x31);
    const std::string announced = request_of(0xE1, 0x08, 0x00, R"({"language":1})", 0x32);
    for (const NewSenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.clock_set(1000);
        for (uint16_t i = 0; i < 5; ++i) {
            const uint64_t owner = sender(static_cast<uint16_t>(7200 + i));
            h.clock_advance(10);
            switch (c.owners[i]) {
                case 'r':
                    h.send(owner, query);
                    break;
                case 'p':
                    h.send(owner, announced.substr(0, kLinkFrameTextSize));
                    break;
                default:
                    h.send(owner, "x");
                    break;
            }
        }
        // Unread from here on: the command thread has not come round to them.
        for (uint16_t i = 0; i < 5; ++i) {
            const uint64_t owner = sender(static_cast<uint16_t>(7200 + i));
            if (c.owners[i] == 'u') h.feed(owner, query);
            if (c.owners[i] == 'f') h.feed(owner, std::string(kChannelRingSize, 'f'));
        }
        h.clock_advance(c.later_ms);
        testing::internal::CaptureStdout();
        for (int n = 0; n < c.new_senders; ++n) {
            h.clock_advance(1);
            h.feed(sender(static_cast<uint16_t>(7300 + n)),
                   request_of(0xE1, 0x01, 0x01, R"({"language":1})", static_cast<uint8_t>(n)));
        }
        testing::internal::GetCapturedStdout();
        h.parse();
        for (int n = 0; n < c.new_senders; ++n) {
            const std::vector<Answer> answers = h.answers(sender(static_cast<uint16_t>(7300 + n)));
            ASSERT_EQ(answers.size(), 1u) << "new sender " << n;
            EXPECT_EQ(answers[0].frame.serial, n);
            EXPECT_EQ(answers[0].frame.d0, 0x01);
            EXPECT_EQ(answers[0].frame.d1, 0x01);
        }
        // The owners that had an unread request are answered too.
        for (uint16_t i = 0; i < 5; ++i) {
            if (c.owners[i] != 'u') continue;
            const std::vector<Answer> answers = h.answers(sender(static_cast<uint16_t>(7200 + i)));
            EXPECT_EQ(answers.size(), 1u) << "owner " << i;
        }
    }
}

// The command thread notes a hand-over before it reads the new sender's bytes: the channel still
// owes that sender its answer, so the next new sender takes another.
TEST(CommandChannel, AHandOverNotedBeforeTheBytesAreReadKeepsTheChannel) {
    Harness h;
    const std::string query = request_of(0xE1, 0x08, 0x00, R"({"language":1})", 0x61);
    for (uint16_t i = 0; i < 5; ++i)
        h.send(sender(static_cast<uint16_t>(7600 + i)), query);
    h.feed(sender(7610), request_of(0xE1, 0x01, 0x01, R"({"language":1})", 0x62));
    int taken = -1;
    for (int i = 0; i < kCommandChannels; ++i)
        if (cmd_channel_owner(i).key == sender(7610)) taken = i;
    ASSERT_GE(taken, 0);
    uint8_t byte = 0;
    ASSERT_EQ(cmd_channel_take(taken, byte), -1);  // the hand-over, no byte yet
    h.feed(sender(7611), request_of(0xE1, 0x08, 0x00, R"({"language":1})", 0x63));
    EXPECT_EQ(cmd_channel_owner(taken).key, sender(7610));
    frame_parser_reset(cmd_channel_parser(taken));
    h.parse();
    for (uint16_t port : {7610, 7611})
        EXPECT_EQ(h.answers(sender(port)).size(), 1u) << port;
}

// A new sender that finds every channel owing its sender waits in the backlog, not on the receive
// thread, and is answered once the command thread has read a channel out.
TEST(CommandChannel, NewSenderWaitsInTheBacklogForAChannelReadOut) {
    Harness h;
    const std::string query = request_of(0xE1, 0x08, 0x00, R"({"language":1})", 0x41);
    for (uint16_t i = 0; i < 5; ++i)
        h.feed(sender(static_cast<uint16_t>(7400 + i)), query);
    const std::string asked = request_of(0xE1, 0x01, 0x01, R"({"language":1})", 0x42);
    h.feed(sender(7409), asked.substr(0, 10));
    h.feed(sender(7409), asked.substr(10));  // in order after its first part
    for (int i = 0; i < kCommandChannels; ++i)
        EXPECT_NE(cmd_channel_owner(i).key, sender(7409));
    h.parse();
    const std::vector<Answer> answers = h.answers(sender(7409));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].frame.serial, 0x42);
    for (uint16_t i = 0; i < 5; ++i)
        EXPECT_EQ(h.answers(sender(static_cast<uint16_t>(7400 + i))).size(), 1u) << i;
}

// A sender's frame split over datagrams goes on where it stopped when its channel went to other
// senders in between (each leaving a half frame or a payload that never comes): its half frame
// was parked with it. The senders whose payload never comes are refused when its time is up.
TEST(CommandChannel, AHalfFrameGoesOnAfterItsChannelWentToOthers) {
    Harness h;
    h.clock_set(1000);
    const std::string asked = request_of(0xE1, 0x01, 0x01, R"({"language":1})", 0x71);
    h.send(sender(7700), asked.substr(0, 12));  // half its frame
    const std::string header = request_of(0xE1, 0x08, 0x00, R"({"language":1})", 0x72);
    for (uint16_t port = 0; port < 20; ++port) {
        h.clock_advance(1);
        h.send(sender(static_cast<uint16_t>(7800 + port)),
               port % 2 ? "<T0001e103" : header.substr(0, kLinkFrameTextSize));
    }
    h.send(sender(7700), asked.substr(12));
    std::vector<Answer> answers = h.answers(sender(7700));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].frame.serial, 0x71);
    EXPECT_EQ(answers[0].frame.d0, 0x01);  // its JSON answer, not the error answer
    EXPECT_TRUE(h.answers(sender(7800)).empty());
    h.clock_advance(kPayloadTimeMs + 1);
    h.parse();
    answers = h.answers(sender(7800));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].frame.d0, 0xFF);  // the error answer
}

// Five senders' frames split in two and a sixth sender's whole frame between the halves: every
// channel changes hands before the command thread reads the rests, in an order other than the one
// it visits them in. Each half frame is finished where its rest comes (it was once dropped when its
// sender had already taken another channel).
TEST(CommandChannel, HalfFramesAreFinishedWhenEveryChannelChangedHandsAtOnce) {
    struct Case {
        const char* name;
        bool sixth_read_first;  // the sixth frame answered before the rests come
    };
    const Case cases[] = {{"the sixth answered first", true}, {"all read together", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.clock_set(1000);
        for (uint16_t i = 0; i < 5; ++i)
            h.send(
                sender(static_cast<uint16_t>(7900 + i)),
                frame_text_of(0xC1, 0x02, 0, 0, 0, static_cast<uint8_t>(0x20 + i)).substr(0, 10));
        h.clock_advance(300);
        h.feed(sender(7910), frame_text_of(0xC1, 0x02, 0, 0, 0, 0x30));
        if (c.sixth_read_first) h.parse();
        for (uint16_t i = 0; i < 5; ++i)
            h.feed(sender(static_cast<uint16_t>(7900 + i)),
                   frame_text_of(0xC1, 0x02, 0, 0, 0, static_cast<uint8_t>(0x20 + i)).substr(10));
        h.parse();
        for (uint16_t i = 0; i < 5; ++i) {
            const std::vector<Answer> answers = h.answers(sender(static_cast<uint16_t>(7900 + i)));
            ASSERT_EQ(answers.size(), 1u) << i;
            EXPECT_EQ(answers[0].frame.serial, 0x20 + i);
            EXPECT_EQ(answers[0].frame.d0, 0x02);
        }
        EXPECT_EQ(h.answers(sender(7910)).size(), 1u);
    }
}

// A flood from ever new source ports takes only channels that owe nothing: the request a sender
// is owed an answer for is answered.
TEST(CommandChannel, AFloodOfNewSendersDoesNotTakeAnUnansweredRequest) {
    Harness h;
    h.clock_set(1000);
    h.send(sender(7500), "x");
    h.feed(sender(7500), request_of(0xE1, 0x08, 0x00, R"({"language":1})", 0x51));
    testing::internal::CaptureStdout();
    for (uint16_t port = 0; port < 300; ++port) {
        h.clock_advance(1);
        h.feed(sender(static_cast<uint16_t>(9000 + port)), "<T00");
        if (port % 10 == 0) h.parse();
    }
    testing::internal::GetCapturedStdout();
    h.parse();
    const std::vector<Answer> answers = h.answers(sender(7500));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].frame.serial, 0x51);
}

// A flood into a full channel (its overflow waiting, then refused datagram by datagram) is reported
// when it starts, not once per byte nor per datagram (the next line, 10 s on, carries the count):
// the log keeps what came before.
TEST(CommandChannel, FullChannelReportsWhenTheFloodStarts) {
    Harness h;
    h.feed(sender(7100), std::string(kChannelRingSize - 1, 'f'));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 200; ++i)
        h.feed(sender(7100), std::string(3000, 'x'));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "IsrReceiveBuffer error: type=0x0, port=0x100007f\n");
}

// Garbage that looks like the start of frames, datagram after datagram: each broken frame is
// refused, and the log has one line for the flood (the next, 10 s on, carries the count).
TEST(CommandChannel, AFloodOfBrokenFramesIsReportedWhenItStarts) {
    Harness h;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 100; ++i) {
        h.feed(sender(7200), "<T00016801000000x6a>");
        h.parse();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("error "); at != std::string::npos; at = out.find("error ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_EQ(h.answers(sender(7200)).size(), 100u);
}

// Datagrams from ever new source ports take the channels in turn: the hand-overs are reported
// when they start.
TEST(CommandChannel, HandOversToNewSourcesAreReportedWhenTheyStart) {
    Harness h;
    testing::internal::CaptureStdout();
    for (int port = 0; port < static_cast<int>(SourceBacklog::kSources) + 50; ++port)
        h.feed(sender(static_cast<uint16_t>(8000 + port)), "x");
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (char c : out)
        lines += c == '\n';
    // Five take a channel (one line); the rest wait, and past the backlog's bound give way (one
    // line).
    EXPECT_EQ(lines, 2u) << out;
    EXPECT_EQ(out.rfind("getFreeChannel from=0, type=0, port=", 0), 0u) << out;
    EXPECT_NE(out.find("\ngetFreeChannel: no channel for type=0, port="), std::string::npos) << out;
}

TEST(InterfaceAddress, LoopbackHasOneAndAMissingInterfaceFails) {
    struct Case {
        const char* name;
        int result;
        const char* address;
    };
    const Case cases[] = {{"lo", 0, "127.0.0.1"},
                          {"no-such-if0", -1, "unchanged"},
                          {"a-name-longer-than-the-kernel-takes", -1, "unchanged"}};
    for (const Case& c : cases) {
        std::string address = "unchanged";
        EXPECT_EQ(get_interface_ip(c.name, address), c.result) << c.name;
        EXPECT_EQ(address, c.address) << c.name;
    }
}

}  // namespace

namespace {
// The command loop waiting between passes wakes at a stored datagram, long before its time-out.
TEST(CmdChannelArrivals, WaitEndsWhenADatagramIsStored) {
    Harness h;
    const uint64_t seen = command_loop_wake_count();
    std::atomic<bool> woke{false};
    std::thread loop([&] { woke = command_loop_wake_wait(seen, 60000); });
    h.feed(sender(5001), "<T");
    loop.join();
    EXPECT_TRUE(woke.load()) << "ended by the datagram, not by the time-out";
    EXPECT_GT(command_loop_wake_count(), seen);
}
}  // namespace

namespace {
// The port check binds a socket of its own on the command port's setting: one datagram is
// printed (control bytes as '.'); a port already taken (the running engine's) is left alone.
TEST(UdpSocketTest, PrintsOneDatagramAndLeavesATakenPortAlone) {
    const int port = testing_support::free_udp_port();
    host::set_port(10000, port);
    struct RestorePort {
        ~RestorePort() { host::set_port(10000, 10000); }
    } restore;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));

    testing::internal::CaptureStdout();
    std::atomic<int> result{-1};
    std::thread check([&] { result = udp_socket_test(); });
    const int out = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(out, 0);
    // The check's bind may come after the first sends: send until it has taken one.
    EXPECT_TRUE(testing_support::wait_until([&] {
        sendto(out, "hello\x01", 6, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return result.load() != -1;
    }));
    check.join();
    close(out);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.load(), 0);
    EXPECT_NE(printed.find("udp_socket_test... SEVER_PORT=" + std::to_string(port)),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Received data: hello.\r\n"), std::string::npos) << printed;

    // The live port: taken by another socket, the check fails at its bind and receives nothing.
    const int live = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(bind(live, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(udp_socket_test(), 1);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Failed to bind socket ret=-1\r\n"), std::string::npos) << printed;
    sendto(live, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char got = 0;
    EXPECT_EQ(recv(live, &got, 1, 0), 1);  // the live socket still has its own datagrams
    close(live);
}
}  // namespace
