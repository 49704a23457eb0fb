#include "common/link_port_tools.h"

#include <gtest/gtest.h>

#include <string>

#include "common/link_debug_text.h"
#include "common/time_util.h"

namespace {

// A clock that moves one millisecond each time it is read, and a delay that only counts: a wait
// that polls without sleeping still reaches its time-out.
uint64_t g_ticks = 0;
int g_sleeps = 0;
uint64_t ticking_clock() {
    return ++g_ticks;
}
void counting_delay(uint32_t) {
    ++g_sleeps;
}

struct LinkPortToolsTest : ::testing::Test {
    ByteRing ring{};
    LinkPort port;
    std::string sent;

    void SetUp() override {
        g_ticks = 5000;
        g_sleeps = 0;
        set_test_clock(ticking_clock);
        set_test_delay(counting_delay);
        ring_init(ring);
        link_init(port, &ring, nullptr, [this](const uint8_t* bytes, size_t length) {
            sent.append(reinterpret_cast<const char*>(bytes), length);
        });
    }
    void TearDown() override {
        set_test_clock(nullptr);
        set_test_delay(nullptr);
    }
    void feed(const std::string& bytes) {
        for (char c : bytes)
            ASSERT_EQ(ring_put(ring, static_cast<uint8_t>(c)), 1);
    }
};

TEST_F(LinkPortToolsTest, ReadStopsAfterTheClosingBracketCountOrTimeOut) {
    struct Case {
        const char* name;
        std::string in;
        size_t count;
        std::string read;
        std::string left;
    };
    const Case cases[] = {
        {"bracket ends the read and is kept", "[ok]tail", 16, "[ok]", "tail"},
        {"count ends it first", "abcdef]", 3, "abc", "def]"},
        {"bracket as the first byte", "]x", 8, "]", "x"},
        {"nothing more comes: time-out", "abc", 8, "abc", ""},
        {"empty ring: time-out", "", 8, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ring_init(ring);
        feed(c.in);
        uint8_t buffer[16] = {};
        const size_t n = link_read_until_bracket(port, buffer, c.count, 50);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), c.read);
        std::string left;
        uint8_t byte;
        while (ring_get(ring, byte))
            left.push_back(static_cast<char>(byte));
        EXPECT_EQ(left, c.left);
    }
    EXPECT_EQ(g_sleeps, 0) << "the read never sleeps";
}

TEST_F(LinkPortToolsTest, ReadWithoutRingOrBufferReadsNothing) {
    uint8_t buffer[4];
    EXPECT_EQ(link_read_until_bracket(port, nullptr, 4, 10), 0u);
    port.ring = nullptr;
    EXPECT_EQ(link_read_until_bracket(port, buffer, 4, 10), 0u);
}

TEST_F(LinkPortToolsTest, RawBytesGoOutUnchangedAndWithoutSerial) {
    const uint8_t bytes[] = {'<', 'T', 0x00, 0xFF, '>'};
    link_send_bytes(port, bytes, sizeof bytes);
    EXPECT_EQ(sent, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    EXPECT_EQ(port.tx_serial, 0);
    link_send_bytes(port, bytes, 0);
    EXPECT_EQ(sent.size(), sizeof bytes);
    LinkPort bare;
    link_send_bytes(bare, bytes, sizeof bytes);  // no sender: nothing happens
}

TEST(LinkDebugText, ByteAndDataWordAsHex) {
    char two[2];
    byte_to_hex(0xA7, two);
    EXPECT_EQ(std::string(two, 2), "a7");
    byte_to_hex(0x05, two);
    EXPECT_EQ(std::string(two, 2), "05");

    char text[kFrameDataHexSize + 1];
    const LinkFrame f{0x11, 0x22, 0x33, 0x01, 0xAB, 0x00, 0xFF, 0};
    EXPECT_EQ(frame_data_hex_write(f, text), kFrameDataHexSize);
    EXPECT_STREQ(text, "01ab00ff\r\n");
}

TEST(LinkDebugText, ChecksumTestReportsTheComputedSum) {
    LinkFrame f{0, 1, 0x68, 1, 0, 0, 0, 0x6a};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(frame_checksum_check(f));
    f.sum = 0x6b;
    EXPECT_FALSE(frame_checksum_check(f));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "checksum=106\r\n");
}

}  // namespace
