// The channel helpers that tools use beside the command set: look-up, single-byte put, the exact
// and bracketed payload reads, the port-1000-only sender, the source of the last executed frame,
// the answer text and the answer-delay timer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/tests/support/remote_cmd_fixture.h"

using namespace remote_testing;

namespace {

// The clock hook is a plain function without arguments, so the time it returns has to live in a
// global that the tests move by hand.
uint64_t g_tools_now = 0;
uint64_t tools_test_clock() {
    return g_tools_now;
}
void no_sleep(uint32_t) {}

// Puts n into the top byte of the address: pc_key(1) uses 0x0200000A. Different n give different
// sources on the same port, and a different port gives another source at the same address.
uint64_t pc_key(int n, uint16_t port = 1000) {
    return udp_source_key(0x0100000A + (static_cast<uint32_t>(n) << 24), port);
}

// Starts each test with no channel taken and with time standing still. The clock and delay hooks
// are global, so TearDown clears them for the tests that follow.
class ChannelTools : public testing::Test {
  protected:
    void SetUp() override {
        command_channels_reset();
        g_tools_now = 1000;
        set_test_clock(tools_test_clock);
        set_test_delay(no_sleep);  // an empty ring costs no real time
    }
    void TearDown() override {
        set_test_clock(nullptr);
        set_test_delay(nullptr);
    }
    // Makes the channel of pc(1) current with `bytes` waiting in it.
    static void payload(const std::string& bytes) {
        // Goes in the way received data does, and has to come before the look-up, because a source
        // has a channel only after it has delivered something.
        IsrReceiveBuffer(kSourceUdp1000, pc_key(1), reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size());
        command_channel_current_set(channel_find(kSourceUdp1000, pc_key(1)));
    }
    // Empties the current channel while reading it, so a second call would not return the same
    // bytes.
    static std::string rest() {
        std::string out;
        uint8_t b;
        command_channel_handover_take(command_channel_current());
        while (command_channel_get(command_channel_current(), b) > 0)
            out.push_back(static_cast<char>(b));
        return out;
    }
};

// Channels are handed out in order of arrival: the PC takes 0, the serial board 1, and the first
// free one is then 2. Both type and key must match, so the same address with port 1001 is not
// found.
TEST_F(ChannelTools, FindTellsTheChannelOfASource) {
    IsrReceiveBuffer(kSourceUdp1000, pc_key(1), reinterpret_cast<const uint8_t*>("a"), 1);
    IsrReceiveBuffer(kSourceSerial, 0, reinterpret_cast<const uint8_t*>("b"), 1);
    struct Case {
        const char* what;
        uint32_t type;
        uint64_t key;
        uint8_t expected;
    };
    const Case cases[] = {
        {"first PC", kSourceUdp1000, pc_key(1), 0},
        {"serial board", kSourceSerial, 0, 1},
        {"same address, other port", kSourceUdp1000, pc_key(1, 1001), kChannelNotFound},
        {"same key, other type", kSourceUdp2000, pc_key(1), kChannelNotFound},
        {"a free channel matches its own type", kSourceFree, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channel_find(c.type, c.key), c.expected) << c.what;
}

TEST_F(ChannelTools, PutByteTakesAChannelAndReportsAFullRing) {
    EXPECT_TRUE(channel_put_byte(kSourceCloud, 0, 'x'));
    const uint8_t channel = channel_find(kSourceCloud, 0);
    ASSERT_NE(channel, kChannelNotFound);
    testing::internal::CaptureStdout();
    // Starts at 1 for the 'x' that is already stored.
    size_t stored = 1;
    while (channel_put_byte(kSourceCloud, 0, 'y'))
        ++stored;
    const std::string out = testing::internal::GetCapturedStdout();
    // A ring holds 4094 bytes, and 8 KB more wait for it before a byte is refused.
    EXPECT_EQ(stored, 4094u + SourceBacklog::kSourceBytes);
    EXPECT_NE(out.find("IsrReceiveBuffer error: type=0x4"), std::string::npos);
    // rest() reads from the current channel, and putting bytes does not by itself select one here.
    // Only the first two bytes are compared, which is enough to show that the order is kept.
    command_channel_current_set(channel);
    EXPECT_EQ(rest().substr(0, 2), "xy");
}

// The returned length leaves out the sum byte, but the buffer receives it, so it needs length + 1
// bytes. The sum is fetched and not checked: "abc" adds up to 0x26 modulo 256, yet 'S' (0x53) is
// accepted. When the sum byte is missing the result is 0 and the data bytes are used up all the
// same.
TEST_F(ChannelTools, ReadExactWantsTheDataAndItsSumByte) {
    struct Case {
        const char* what;
        std::string waiting;
        size_t length;
        size_t expected;
        std::string left;
    };
    const Case cases[] = {
        {"data and sum", "abcS", 3, 3, ""},
        {"more waiting stays", "abcSnext", 3, 3, "next"},
        {"sum byte missing", "abc", 3, 0, ""},
        {"peer silent", "", 3, 0, ""},
    };
    for (const Case& c : cases) {
        command_channels_reset();
        payload(c.waiting);
        uint8_t buffer[16] = {};
        EXPECT_EQ(channel_read_exact(buffer, c.length, 3), c.expected) << c.what;
        if (c.expected) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abcS");
        }
        EXPECT_EQ(rest(), c.left) << c.what;
    }
}

// The capacity includes the terminator. With 6, "[abcdef]" is read as far as "[abcd", five bytes,
// then given up, and "ef]" stays in the channel. Every failure returns 0 with an empty text, but
// the bytes read up to then are gone.
TEST_F(ChannelTools, ReadBracketedTakesOneBracketedText) {
    struct Case {
        const char* what;
        std::string waiting;
        size_t capacity;
        size_t expected;
        std::string text;
        std::string left;
    };
    const Case cases[] = {
        {"whole text", "[ver=1.2]tail", 32, 9, "[ver=1.2]", "tail"},
        {"empty brackets", "[]", 8, 2, "[]", ""},
        {"not a bracket: first byte used up", "x[a]", 32, 0, "", "[a]"},
        {"closing bracket never comes", "[abc", 32, 0, "", ""},
        {"too long for the buffer", "[abcdef]", 6, 0, "", "ef]"},
        {"peer silent", "", 32, 0, "", ""},
    };
    for (const Case& c : cases) {
        command_channels_reset();
        payload(c.waiting);
        char buffer[32];
        // With no zero byte left in the buffer, the text comparison works only if the reader
        // terminates the text itself, also when it fails.
        std::memset(buffer, 'z', sizeof(buffer));
        EXPECT_EQ(channel_read_bracketed(buffer, c.capacity, 3), c.expected) << c.what;
        EXPECT_EQ(std::string(buffer), c.text) << c.what;
        EXPECT_EQ(rest(), c.left) << c.what;
    }
}

// 0xFF + 0x02 + 0x10 is 0x111, of which the low byte 0x11 remains. No bytes give 0.
TEST_F(ChannelTools, BytesSumIsModulo256) {
    const uint8_t bytes[] = {0xFF, 0x02, 0x10};
    EXPECT_EQ(bytes_sum(bytes, 3), 0x11);
    EXPECT_EQ(bytes_sum(bytes, 0), 0);
}

// Started at 1000 with 500, the delay is not due at 1499 and is due at exactly 1500. A delay that
// was never started, or has been stopped, is not due however much time has passed.
TEST_F(ChannelTools, AnswerDelayIsDueOnceItsTimeHasPassed) {
    EXPECT_FALSE(answer_delay_due());
    answer_delay_start(500);
    EXPECT_TRUE(answer_delay_running());
    g_tools_now += 499;
    EXPECT_FALSE(answer_delay_due());
    g_tools_now += 1;
    EXPECT_TRUE(answer_delay_due());
    answer_delay_stop();
    EXPECT_FALSE(answer_delay_due());
    EXPECT_FALSE(answer_delay_running());
}

// With the command set: who sent the last executed frame, the answer text, and the port-1000-only
// sender.
class ChannelToolsWithCommands : public RemoteCmdTest {};

TEST_F(ChannelToolsWithCommands, LastExecutedFrameNamesItsSourceType) {
    // Nothing has been executed yet, so there is no source to name.
    EXPECT_EQ(answer_channel_type(), static_cast<uint32_t>(kSourceFree));
    const std::string frame = frame_text_of('T', 0x68, 3, 9, 0, 0);
    struct Case {
        uint32_t type;
        std::string frame;
        uint32_t expected;  // an unreadable frame is not executed
    };
    // The order matters. The last frame comes from the serial board but has a wrong sum, so the
    // answer still names the source of the frame before it, port 1000.
    const Case cases[] = {
        {kSourceSerial, frame, kSourceSerial},
        {kSourceCloud, frame, kSourceCloud},
        {kSourceUdp1000, frame, kSourceUdp1000},
        {kSourceSerial, frame.substr(0, 17) + "00>", kSourceUdp1000},  // wrong sum
    };
    for (const Case& c : cases) {
        feed(c.frame, c.type);
        EXPECT_EQ(answer_channel_type(), c.expected) << c.type;
    }
}

// The stored text must equal what went out to the client and must be terminated, since it is
// measured with strlen.
TEST_F(ChannelToolsWithCommands, AnswerTextIsTheLastAnswer) {
    const std::string request = frame_text_of('T', 0x68, 3, 9, 0, 0);
    const auto got = exchange(request);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(answer_text()), got[0]);
    EXPECT_EQ(std::strlen(answer_text()), 19u);
}

TEST_F(ChannelToolsWithCommands, Udp1000SenderAnswersOnlyPort1000Sources) {
    // Between polls the current channel is the last one visited (a free one here): nothing goes.
    feed(frame_text_of('T', 0x68, 3, 9, 0, 0));
    // Takes the answer to the frame just fed out of the way, so that the check below sees only
    // what the sender itself sends.
    pc.receive();
    channel_send_udp1000(reinterpret_cast<const uint8_t*>("idle"), 4);
    EXPECT_TRUE(pc.receive(100).empty());
    struct Case {
        uint32_t type;
        bool sent;
    };
    const Case cases[] = {{kSourceUdp1000, true},
                          {kSourceSerial, false},
                          {kSourceCloud, false},
                          {kSourceUdp2000, false}};
    for (const Case& c : cases) {
        // Every case keeps the address and port of the same PC, so a wrongly sent packet would
        // arrive there and be counted. The source type alone decides.
        command_request_source_set(0, CommandSource{c.type, pc.key()});
        channel_send_udp1000(reinterpret_cast<const uint8_t*>("hello"), 5);
        EXPECT_EQ(pc.receive(100).size(), c.sent ? 1u : 0u) << c.type;
    }
}

}  // namespace
