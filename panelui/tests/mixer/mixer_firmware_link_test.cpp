// The mixer link's firmware and update-mode helpers, its version requests, the output adjustment
// and plain commands, and the raw steps beneath them, against the fake peer on a virtual clock.
#include "panelui/mixer/mixer_firmware_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/byte_ring.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/stream_outputs_extras.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/mixer_link_fixture.h"

using namespace mixer_testing;

namespace {

// Adds the firmware helpers to the link fixture. The base set-up runs first and the helpers' own
// state is cleared after it, so that a test does not start with what an earlier one left.
class MixerFirmwareLink : public MixerLinkTest {
  protected:
    void SetUp() override {
        MixerLinkTest::SetUp();
        mixer_firmware_link_reset();
    }
    // Elapsed virtual milliseconds. t0 must be an earlier reading of the same clock, because the
    // unsigned difference would wrap otherwise.
    uint64_t spent_since(uint64_t t0) const { return VirtualPeerClock::now() - t0; }
};

// A block send that waits returns 1 when the answer names the block it sent, and 0 when the answer
// names another block or none comes. Block 0 gets at least 3000 ms, block 5 at least 1000 ms.
TEST_F(MixerFirmwareLink, BlocksCarryTheirNumberAndWaitForTheirAnswer) {
    const std::vector<uint8_t> data(700, 0x11);
    struct Case {
        const char* what;
        bool a6;
        uint16_t block;
        bool silent;
        int wrong_block;  // >= 0: the peer answers this block number
        int expected;
        // A lower bound in milliseconds; 0 for the answered rows, which need not wait.
        uint64_t min_wait;
    };
    const Case cases[] = {
        {"154/166 answered", true, 0x0102, false, -1, 1, 0},
        {"154/160 block 0 answered", false, 0, false, -1, 1, 0},
        {"answer names another block", true, 7, false, 6, 0, 0},
        {"silent mixer, block 5", true, 5, true, -1, 0, 1000},
        {"silent mixer, block 0 waits longer", false, 0, true, -1, 0, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brought up again for each row, since a silent row may have taken the link down. This
        // comes before set_silent because it needs a peer that answers.
        bring_link_up();
        peer.set_silent(c.silent);
        const uint8_t sub = c.a6 ? 166 : 160;
        // Block 7 goes out and the peer answers 6, so an answer arrives in time but must not
        // count.
        if (c.wrong_block >= 0)
            peer.respond_with(154, sub, 3, static_cast<uint8_t>(c.wrong_block), 0);
        const uint64_t t0 = VirtualPeerClock::now();
        const int result = c.a6 ? mixer_fw_block_send_a6(3, c.block, data.data(), data.size(), true)
                                : mixer_fw_block_send_a0(c.block, data.data(), data.size(), true);
        EXPECT_EQ(result, c.expected);
        EXPECT_GE(spent_since(t0), c.min_wait);
        peer.set_silent(false);
        peer.pump();
        const auto sent = peer.received(154, sub);
        ASSERT_EQ(sent.size(), 1u);
        // The block number is split low byte first: 0x0102 gives d2 = 0x02 and d3 = 0x01. The
        // first argument of the 166 variant travels in d1, which stays 0 for 160.
        EXPECT_EQ(data_of(sent[0]), (Data4{sub, c.a6 ? 3 : 0, c.block & 0xFF, c.block >> 8}));
        // Removes the canned answer again so that the wrong block number does not reach a later
        // row.
        peer.respond(154, sub, nullptr);
        peer.clear_received();
    }
}

// The limit is 1024 bytes: a full block is accepted, one of 1025 is refused with a message on
// standard output, and so is a null pointer with a length, by its return value. A refused block
// must leave no frame behind.
TEST_F(MixerFirmwareLink, BlockWithoutWaitAndTooLongBlock) {
    peer.set_silent(true);
    const std::vector<uint8_t> data(kMixerFirmwareBlock + 1, 0x22);
    // With a silent peer a send that waited would move the virtual clock, so 0 ms spent shows that
    // it returned at once.
    const uint64_t t0 = VirtualPeerClock::now();
    EXPECT_EQ(mixer_fw_block_send_a0(9, data.data(), kMixerFirmwareBlock, false), 1);
    EXPECT_EQ(spent_since(t0), 0u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mixer_fw_block_send_a6(0, 10, data.data(), data.size(), false), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("length error = 1025"),
              std::string::npos);
    EXPECT_EQ(mixer_fw_block_send_a6(0, 10, nullptr, 4, false), 0);
    peer.pump();
    EXPECT_EQ(peer.received(154, 160).size(), 1u);
    EXPECT_TRUE(peer.received(154, 166).empty());
}

// Both requests go out whether or not the mixer answers; the answer decides the result alone, 1 or
// 0.
TEST_F(MixerFirmwareLink, UpdateModeIsAskedTwice) {
    bring_link_up();
    EXPECT_EQ(mixer_update_mode_request(4), 1);
    peer.pump();
    const auto sent = peer.received(154, 32);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(data_of(sent[1]), (Data4{32, 4, 0, 0}));

    peer.clear_received();
    peer.set_silent(true);
    const uint64_t t0 = VirtualPeerClock::now();
    EXPECT_EQ(mixer_update_mode_request(4), 0);
    EXPECT_GE(spent_since(t0), 1000u);  // the pause between the two at least
    peer.pump();
    EXPECT_EQ(peer.received(154, 32).size(), 2u);
}

// The byte order differs between the requests: 0x12, 0x34 is 0x1234 for 104/1, while 0x02, 0x07 is
// 0x0702 for 106/3. The third data byte is left out of the result, and 0 stands for no answer.
TEST_F(MixerFirmwareLink, VersionRequestsDecodeTheirAnswers) {
    peer.respond_with(104, 1, 0x12, 0x34, 0x56);
    peer.respond_with(106, 3, 0x02, 0x07, 0x99);
    peer.respond_with(106, 170, 0x05, 0x01, 0x99);
    struct Case {
        const char* what;
        uint32_t (*request)();
        uint32_t expected;
    };
    const Case cases[] = {
        {"104/1: d1 << 8 | d2", mixer_board_mode_request, 0x1234},
        {"106/3: d1 + 256 d2", mixer_mcu_version_request, 0x0702},
        {"106/170: d1 + 256 d2", mixer_version_aa_request, 0x0105},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.request(), c.expected) << c.what;
    peer.set_silent(true);
    for (const Case& c : cases)
        EXPECT_EQ(c.request(), 0u) << c.what << " (silent)";
}

TEST_F(MixerFirmwareLink, RateLimitedRequestGoesOutOncePerSecond) {
    peer.respond_with(104, 82, 9, 8, 7);
    struct Step {
        uint32_t at_ms;  // after the first send
        bool sent;
    };
    // The limit is inclusive at 1000 ms. The refused calls at 20 and 999 do not restart the
    // second, and 1999 is refused because it is 999 ms after the send at 1000.
    const Step steps[] = {{0, true}, {20, false}, {999, false}, {1000, true}, {1999, false}};
    const uint64_t t0 = VirtualPeerClock::now();
    // Counts up over the steps, because received() is not cleared between them.
    size_t frames = 0;
    for (const Step& s : steps) {
        VirtualClock::set(t0 + s.at_ms);
        const uint32_t answer = mixer_rate_limited_request(5);
        if (s.sent) {
            EXPECT_EQ(answer, 82u | 9u << 8 | 8u << 16 | 7u << 24);
            ++frames;
        } else {
            EXPECT_EQ(answer, 0u);
        }
        peer.pump();
        EXPECT_EQ(peer.received(104, 82).size(), frames);
    }
    EXPECT_EQ(data_of(peer.received(104, 82)[0]), (Data4{82, 5, 0, 0}));
}

// Subs 18, 20 and 22 fill value slots 0, 1 and 2. A refused sub, such as 19 between two valid
// ones, must neither send nor touch the settings.
TEST_F(MixerFirmwareLink, OutputAdjustStoresForAllFourOutputs) {
    struct Case {
        uint8_t sub;
        int slot;  // -1: refused
    };
    const Case cases[] = {{18, 0}, {20, 1}, {22, 2}, {19, -1}, {24, -1}};
    for (const Case& c : cases) {
        // Cleared before the copy is taken, so that a mark found afterwards on output 1 comes from
        // this call.
        settings_get()->output_adjust[1].changed = 0;
        const UserSetting before = *settings_get();
        EXPECT_EQ(mixer_output_adjust_send(c.sub, 1, 0x40 + c.sub), c.slot >= 0) << int(c.sub);
        peer.pump();
        const auto sent = peer.received(134, c.sub);
        if (c.slot < 0) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(std::memcmp(&before, settings_get(), sizeof before), 0);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(data_of(sent[0]), (Data4{c.sub, 1, 0x40 + c.sub, 0}));
        // The frame names output 1 alone, yet the value, 0x52 for sub 18, must appear in the
        // entries of all the outputs, each marked as changed.
        for (const auto& entry : settings_get()->output_adjust) {
            EXPECT_EQ(entry.values[c.slot], 0x40 + c.sub);
            EXPECT_EQ(entry.changed, 1);
        }
    }
}

TEST_F(MixerFirmwareLink, Command16_118) {
    EXPECT_TRUE(mixer_command_16_118_send(3, 4));
    peer.pump();
    const auto sent = peer.received(16, 118);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(data_of(sent[0]), (Data4{118, 3, 4, 0}));
}

// The temperature is the second data byte, 47 here. The peek returns it without changing what
// device_temperature_get reports, and gives -1 when the mixer is silent.
TEST_F(MixerFirmwareLink, TemperaturePeekKeepsNothing) {
    peer.respond_with(104, 33, 0, 47, 0);
    const int known = device_temperature_get();
    EXPECT_EQ(device_temperature_peek(), 47);
    EXPECT_EQ(device_temperature_get(), known);
    peer.set_silent(true);
    EXPECT_EQ(device_temperature_peek(), -1);
}

// The query starts the period, and asking whether it is due does not restart it: one millisecond
// short is not due, the full period is.
TEST_F(MixerFirmwareLink, StatusQueryDueTest) {
    mixer_status_query();
    EXPECT_FALSE(mixer_status_query_is_due());
    VirtualClock::advance(kMixerStatusPeriodMs - 1);
    EXPECT_FALSE(mixer_status_query_is_due());
    VirtualClock::advance(1);
    EXPECT_TRUE(mixer_status_query_is_due());
}

TEST_F(MixerFirmwareLink, RawSendReadAndLastAnswer) {
    // Raw bytes go out with their sum and no frame.
    uint8_t raw[] = {'a', 'b', 0};
    // The last byte of the buffer is room for the sum, which replaces the 0: 0x61 + 0x62 = 0xC3.
    link_send_raw_a53(raw, sizeof raw);
    std::string out;
    uint8_t b;
    // The ring is emptied by hand, since these bytes form no frame that the peer could parse.
    while (ring_get(peer.from_panel(), b))
        out.push_back(static_cast<char>(b));
    EXPECT_EQ(out, std::string("ab\xC3"));
    EXPECT_FALSE(link_send_raw_a53(raw, 0));

    // Raw bytes in: what came within the time-out.
    peer.inject_raw({1, 2, 3});
    uint8_t in[8] = {};
    // Returns as soon as two bytes are there and leaves the 3 in the ring for the next read.
    EXPECT_EQ(link_read_bytes_a53(in, 2, 200), 2u);
    const uint64_t t0 = VirtualPeerClock::now();
    EXPECT_EQ(link_read_bytes_a53(in, 4, 200), 1u);  // only the 3 was left
    EXPECT_EQ(in[0], 3);
    EXPECT_GE(spent_since(t0), 200u);

    // The last answer while everything is acknowledged; all ones while a frame waits.
    peer.respond_with(104, 33, 7, 41, 9);
    link_request_a53(104, 33, 0, 0, 0);
    EXPECT_EQ(link_last_answer_a53(), 33u | 7u << 8 | 41u << 16 | 9u << 24);
    peer.set_silent(true);
    // The request above was answered, so the link is up and this frame stays unacknowledged. All
    // ones then tells a pending frame from an answer.
    link_send_a53(120, 8, 1, 0, 0);
    EXPECT_EQ(link_last_answer_a53(), 0xFFFFFFFFu);
    EXPECT_FALSE(link_wait_ack_a53(100));
}

}  // namespace
