// USB camera commands, NDI reception and the NDI source search.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mediacore/commands/camera_ndi_commands.h"
#include "mediacore/tests/support/cmd_test_harness.h"

namespace {

using cmd_test::Answer;
using cmd_test::frame_text_of;
using cmd_test::Harness;
using cmd_test::request_of;
using cmd_test::sender;

// Requests go out under this key and answers are looked up by it, so a reply sent to another
// sender is not counted as this panel's.
const uint64_t kCameraPanel = sender(42000);

// index_byte is the raw byte of the request, not the input number: in the second row byte 2
// reaches the capture calls as input 1.
struct CameraCase {
    const char* name;
    uint8_t on, index_byte;
    std::vector<std::string> calls;
    uint8_t answer_d1;
};

TEST(CameraCommands, CaptureOnAndOff) {
    const CameraCase cases[] = {
        {"on, input 0", 1, 0, {"uvc(1,0)", "uac(1,0)"}, 1},
        {"on, byte 2 means input 1", 1, 2, {"uvc(1,1)", "uac(1,1)"}, 1},
        {"off, input 1", 0, 1, {"uvc(0,1)", "uac(0,1)", "decode_stop(1)"}, 0},
    };
    for (const CameraCase& c : cases) {
        // A harness per row, so the list of calls holds this row's calls alone.
        Harness h;
        // The arguments are the command, d0 to d3 and the serial number. 0x5A has no part in the
        // switching; it is there to be found again in the answer's d3.
        h.send(kCameraPanel, frame_text_of(0xC0, 0xE1, c.on, c.index_byte, 0x5A, 0x31));
        // The vectors compare in order too: video is switched before audio, and for off the
        // decoder of that input is stopped last.
        EXPECT_EQ(h.calls(), c.calls) << c.name;
        std::vector<Harness::Datagram> sent = h.datagrams();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        // A bare frame without payload: '<', a letter, 16 hex digits and '>' make 19 characters.
        ASSERT_EQ(sent[0].bytes.size(), 19u) << c.name;
        LinkFrame f{};
        frame_hex_decode(sent[0].bytes.c_str(), f);
        EXPECT_EQ(f.serial, 0x31) << c.name;
        EXPECT_EQ(f.cmd, 0xC0) << c.name;
        EXPECT_EQ(f.d0, 0xE1) << c.name;
        EXPECT_EQ(f.d1, c.answer_d1) << c.name;
        // The byte comes back as it was sent: the second row gets 2 here, although its calls were
        // made with 1.
        EXPECT_EQ(f.d2, c.index_byte) << c.name;
        EXPECT_EQ(f.d3, 0x5A) << c.name;
        EXPECT_TRUE(frame_sum_ok(f)) << c.name;
    }
}

TEST(CameraCommands, StatusShowsCaptureOnlyWhileRequestedAndRunning) {
    struct Case {
        bool requested;
        uint8_t running;
        uint8_t d3;
    };
    // Either condition alone must leave d3 at 0: capture running without a request, and a request
    // with nothing running. Just the row with both gives 2.
    for (const Case& c : {Case{false, 1, 0}, Case{true, 0, 0}, Case{true, 1, 2}}) {
        Harness h;
        if (c.requested) h.send(kCameraPanel, frame_text_of(0xC0, 0xE1, 1, 0, 0, 1));
        // Set apart from the request, so that the two can disagree, as in the second row: asked
        // for, yet not running.
        h.uvc_running = c.running;
        // Drops the answer to the switch-on request; otherwise the rows that sent it would count
        // two answers below.
        h.clear_sent();
        // The three 7s show that the zeros expected in d1 and d2 are the handler's own values and
        // not an echo of the request.
        h.send(kCameraPanel, frame_text_of(0xC1, 0x02, 7, 7, 7, 2));
        std::vector<Answer> answers = h.answers(kCameraPanel);
        ASSERT_EQ(answers.size(), 1u);
        const LinkFrame& f = answers[0].frame;
        EXPECT_EQ(f.cmd, 0xC1);
        EXPECT_EQ(f.d0, 0x02);
        EXPECT_EQ(f.d1, 0);
        EXPECT_EQ(f.d2, 0);
        EXPECT_EQ(f.d3, c.d3);
    }
}

TEST(CameraCommands, OtherCodesAreNotAnswered) {
    Harness h;
    // Each frame pairs a handled command with a d0 that belongs to no handler. Not even an error
    // answer is due, so the check is on all datagrams.
    h.send(kCameraPanel, frame_text_of(0xC0, 0xE2, 1, 0, 0, 1));
    h.send(kCameraPanel, frame_text_of(0xC1, 0x03, 0, 0, 0, 2));
    EXPECT_TRUE(h.datagrams().empty());
    EXPECT_TRUE(h.calls().empty());
}

TEST(NdiReception, StartAndStopByPayload) {
    struct Case {
        const char* name;
        uint8_t input;
        std::string payload;  // without the sum byte
        std::vector<std::string> calls;
    };
    // The payload is a switch byte, then the name, then optionally a 0 byte and the address. The 0
    // is built with std::string(1, '\0') because a literal would end at it. "\x01" stands apart
    // from "CAM" because a hex escape takes in every hex digit that follows, and C and A are such
    // digits.
    const Case cases[] = {
        {"start a named source",
         1,
         std::string("\x01") + "STUDIO (Cam 1)",
         {"ndi_start(1,STUDIO (Cam 1))"}},
        {"start without a name", 0, std::string("\x01"), {"ndi_start(0,)"}},
        {"stop input 1", 5, std::string(1, '\0'), {"ndi_stop(1)"}},
        {"longest name",
         0,
         "\x01" + std::string(kNdiNameMax, 'n'),
         {"ndi_start(0," + std::string(kNdiNameMax, 'n') + ")"}},
        {"name too long: refused", 0, "\x01" + std::string(kNdiNameMax + 1, 'n'), {}},
        // Two sources of one name are told apart by the address behind a 0 byte.
        {"a name and its address",
         1,
         std::string("\x01") + "CAM" + std::string(1, '\0') + "10.0.0.7:5961",
         {"ndi_start(1,CAM at 10.0.0.7:5961)"}},
        {"the longest name and address",
         0,
         "\x01" + std::string(kNdiNameMax, 'n') + std::string(1, '\0') +
             std::string(kNdiAddressMax, 'a'),
         {"ndi_start(0," + std::string(kNdiNameMax, 'n') + " at " +
          std::string(kNdiAddressMax, 'a') + ")"}},
        {"address too long: refused",
         0,
         std::string("\x01") + "CAM" + std::string(1, '\0') + std::string(kNdiAddressMax + 1, 'a'),
         {}},
        {"an empty address: the first of the name",
         0,
         std::string("\x01") + "CAM" + std::string(1, '\0'),
         {"ndi_start(0,CAM)"}},
    };
    for (const Case& c : cases) {
        Harness h;
        h.send(kCameraPanel, request_of(0xF0, 0x62, c.input, c.payload, 3));
        // Neither a start nor a refusal is answered, so this list is what tells them apart: a
        // refused name or address leaves it empty. Byte 5 in the stop row reaches input 1.
        EXPECT_EQ(h.calls(), c.calls) << c.name;
        EXPECT_TRUE(h.datagrams().empty()) << c.name;
    }
}

TEST(NdiList, PayloadLayoutAndCut) {
    std::vector<uint8_t> none = ndi_list_payload(1, {});
    // Input 1, no sources, and the sum byte: 1 + 0 = 1.
    EXPECT_EQ(none, (std::vector<uint8_t>{1, 0, 1}));

    std::vector<uint8_t> two = ndi_list_payload(0, {{"A (x)", "10.0.0.2:5961"}, {"B", "u"}});
    std::string body(two.begin() + 2, two.end() - 1);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 2);
    EXPECT_EQ(body, "A (x);10.0.0.2:5961;B;u;");
    // The sum covers the two leading bytes as well as the text, modulo 256.
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < two.size(); ++i)
        sum = static_cast<uint8_t>(sum + two[i]);
    EXPECT_EQ(two.back(), sum);

    std::vector<NdiFoundSource> many(20, NdiFoundSource{std::string(1000, 'n'), "10.0.0.9:5961"});
    std::vector<uint8_t> cut = ndi_list_payload(1, many);
    EXPECT_LE(cut.size(), kNdiListSize);
    EXPECT_EQ(cut[1], 4);  // 4 items of 1015 bytes fit
    // The 3 are the input, the count and the sum byte; the 2 are an item's semicolons. That makes
    // 4063 bytes. A fifth item would make 5078, so it is left out whole instead of being cut in
    // the middle.
    EXPECT_EQ(cut.size(), 3u + 4u * (1000 + 13 + 2));
}

TEST(NdiSearch, TwoQuickRequestsGiveOneSearchAndOneListToTheAsker) {
    Harness h;
    std::atomic<bool> release{false};
    std::atomic<int> searches{0};
    // The search stays open until release is set, so the second request surely meets a running
    // one. It has to run off the test's thread: h.send returns while release is still false.
    command_controllers().ndi_find_sources = [&](int seconds) {
        EXPECT_EQ(seconds, 5);
        ++searches;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::vector<NdiFoundSource>{{"CAM", "10.1.1.1:5961"}};
    };
    const uint64_t other = sender(42001);
    // With another sender on channel 0, a list sent to the first channel instead of to the asker
    // would show up in the check on that sender.
    h.send(other, frame_text_of(0xC1, 0x02, 0, 0, 0, 1));  // holds channel 0
    h.clear_sent();

    h.send(kCameraPanel, request_of(0xF0, 0x69, 0, "\x01", 0x51));
    h.send(kCameraPanel, request_of(0xF0, 0x69, 0, "\x01", 0x52));
    EXPECT_TRUE(ndi_search_running());
    release = true;
    // The answers are read straight after this wait, so the list must be sent before the search
    // counts as ended.
    ASSERT_TRUE(testing_support::wait_until([] { return !ndi_search_running(); }));

    EXPECT_EQ(searches.load(), 1);
    EXPECT_TRUE(h.answers(other).empty());
    std::vector<Answer> answers = h.answers(kCameraPanel);
    ASSERT_EQ(answers.size(), 1u);
    const LinkFrame& f = answers[0].frame;
    EXPECT_EQ(f.serial, 0x51);
    EXPECT_EQ(f.cmd, 0xF1);
    EXPECT_EQ(f.d0, 0x69);
    EXPECT_EQ(f.d1, 0);
    std::string expected = std::string("\x01\x01") + "CAM;10.1.1.1:5961;";
    // The one byte more is the sum byte, which the comparison below leaves out.
    ASSERT_EQ(answers[0].payload.size(), expected.size() + 1);
    EXPECT_EQ(answers[0].payload.substr(0, expected.size()), expected);

    // The next request starts a new search.
    h.send(kCameraPanel, request_of(0xF0, 0x69, 0, "\x01", 0x53));
    // release is still true, so this search returns at once.
    ASSERT_TRUE(testing_support::wait_until([] { return !ndi_search_running(); }));
    EXPECT_EQ(searches.load(), 2);
}

// Another sender asks while a search runs: the running search's list goes to both, each with its
// own request's serial number, and no second search starts.
TEST(NdiSearch, ASenderAskingWhileASearchRunsGetsItsList) {
    Harness h;
    std::atomic<bool> release{false};
    std::atomic<int> searches{0};
    command_controllers().ndi_find_sources = [&](int) {
        ++searches;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::vector<NdiFoundSource>{{"CAM", "10.1.1.1:5961"}, {"DESK", "10.1.1.2:5961"}};
    };
    const uint64_t other = sender(42002);
    // All three requests arrive before release is set. The repeat with serial 0x72 adds no second
    // list: the sender is answered under its first serial, 0x71.
    h.send(kCameraPanel, request_of(0xF0, 0x69, 0, "\x01", 0x61));
    h.send(other, request_of(0xF0, 0x69, 0, "\x01", 0x71));
    h.send(other, request_of(0xF0, 0x69, 0, "\x01", 0x72));
    release = true;
    ASSERT_TRUE(testing_support::wait_until([] { return !ndi_search_running(); }));
    EXPECT_EQ(searches.load(), 1);
    const std::string expected = std::string("\x01\x02") + "CAM;10.1.1.1:5961;DESK;10.1.1.2:5961;";
    const struct {
        uint64_t key;
        uint8_t serial;
    } askers[] = {{kCameraPanel, 0x61}, {other, 0x71}};
    for (const auto& a : askers) {
        std::vector<Answer> answers;
        // Polled for each asker, so the check does not rely on both lists being out the moment the
        // search ends.
        ASSERT_TRUE(testing_support::wait_until([&] {
            answers = h.answers(a.key);
            return !answers.empty();
        }));
        ASSERT_EQ(answers.size(), 1u) << "one list however often it asked";
        EXPECT_EQ(answers[0].frame.serial, a.serial);
        EXPECT_EQ(answers[0].frame.cmd, 0xF1);
        EXPECT_EQ(answers[0].payload.substr(0, expected.size()), expected);
    }
}

TEST(NdiSearch, OnlyASwitchByteOfOneStartsASearch) {
    Harness h;
    h.send(kCameraPanel, request_of(0xF0, 0x69, 0, "\x02", 1));
    h.send(kCameraPanel, request_of(0xF0, 0x69, 0, "", 2));
    // No wait is needed: a request that starts a search has it running by the time h.send returns,
    // as the test with two quick requests checks.
    EXPECT_FALSE(ndi_search_running());
    EXPECT_TRUE(h.calls().empty());
}

}  // namespace
