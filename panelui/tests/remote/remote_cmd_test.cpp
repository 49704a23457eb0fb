// The remote command set end to end inside the process: frames put into a PC's command channel,
// answers read from the PC's UDP socket, mixer traffic read from the fake mixer peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/virtual_clock.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/panel/keypad.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/remote/remote_cmd_payload.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_files.h"
#include "panelui/tests/support/remote_cmd_fixture.h"
#include "panelui/tests/support/stand_ins.h"
#include "panelui/video/edid.h"

using namespace remote_testing;
using Datagrams = std::vector<std::string>;

namespace {

std::string T(uint8_t cmd, uint8_t d0, uint8_t d1 = 0, uint8_t d2 = 0, uint8_t d3 = 0) {
    return frame_text_of('T', cmd, d0, d1, d2, d3);
}
std::string F(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    return frame_text_of('F', cmd, d0, d1, d2, d3);
}

class RemoteCmd : public RemoteCmdTest {};

TEST_F(RemoteCmd, EachCommandGetsItsAnswer) {
    settings_get()->current_view = 5;
    view_empty_flag_set(3, 1);
    enum Kind { Ok, Error, None, Exact };
    struct Case {
        const char* name;
        std::string request;
        Kind kind;
        std::string answer;  // for Exact
    };
    const Case cases[] = {
        {"device type", T(0x68, 1), Exact, F(0x68, 1, 0x41, 0x05, 0)},
        {"68/3 keeps d1", T(0x68, 3, 9, 4, 4), Exact, F(0x68, 3, 9, 0, 0)},
        {"current view", T(0x68, 25, 0, 7, 7), Exact, F(0x68, 25, 5, 0, 0)},
        {"empty flag of view d2", T(0x68, 27, 1, 3), Exact, F(0x68, 27, 1, 3, 1)},
        {"empty flag, other d1 echoes", T(0x68, 27, 2, 3, 9), Ok, ""},
        {"68/33 echoes", T(0x68, 33, 1, 2, 3), Ok, ""},
        {"68 unknown", T(0x68, 30), Error, ""},
        {"68/86 step above 1", T(0x68, 86, 0, 2), Error, ""},
        {"69 in 14-49", T(0x69, 30), None, ""},
        {"69/0", T(0x69, 0), None, ""},
        {"69 above 50", T(0x69, 51), None, ""},
        {"key test mode set", T(0x69, 9, 1, 5, 5), Exact, F(0x69, 9, 1, 0, 0)},
        {"selected layer set", T(0x69, 7, 1, 5, 5), Exact, F(0x69, 7, 1, 0, 0)},
        {"glyph dump", T(0x69, 50), Ok, ""},
        {"layer query", T(0x69, 11, 1, 1), Ok, ""},
        {"78/0 with 255", T(0x78, 0, 0, 255), None, ""},
        {"78/32 manual start", T(0x78, 32, 0, 2), None, ""},
        {"manual alpha", T(0x78, 8, 0, 2), Exact, F(0x78, 8, 127, 0, 0)},
        {"78 unknown", T(0x78, 7), Error, ""},
        {"9A/10", T(0x9A, 0x10, 1, 2, 3), Exact, F(0x9A, 0x10, 0, 0, 0)},
        {"9A/20", T(0x9A, 0x20, 1, 2, 3), Ok, ""},
        {"9A/A1", T(0x9A, 0xA1, 5, 9, 9), Exact, F(0x9A, 0xA1, 5, 4, 0)},
        {"9A/A9", T(0x9A, 0xA9, 6), Exact, F(0x9A, 0xA9, 6, 4, 0)},
        {"9A/A8", T(0x9A, 0xA8), None, ""},
        {"9A/B1 own version", T(0x9A, 0xB1, 20), Exact, F(0x9A, 0xB1, 20, 0x02, 0x27)},
        {"9A/B1 unknown item", T(0x9A, 0xB1, 99, 7, 8), Exact, F(0x9A, 0xB1, 99, 7, 8)},
        {"9A/B3 unknown item", T(0x9A, 0xB3, 5, 7, 8), Exact, F(0x9A, 0xB3, 5, 7, 8)},
        {"9A unknown", T(0x9A, 0x55), Error, ""},
        {"EDID width", T(0x10, 0x82, 0, 0x80, 0x07), Ok, ""},
        {"EDID d1 above 3", T(0x10, 0x82, 4), Error, ""},
        {"10 other", T(0x10, 0x11), None, ""},
        {"F1 other", T(0xF1, 0x33), None, ""},
        {"unknown command", T(0x55, 1, 2, 3, 4), Error, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Datagrams got = exchange(c.request);
        switch (c.kind) {
            case Ok:
                EXPECT_EQ(got, Datagrams{ok_answer(c.request)});
                break;
            case Error:
                EXPECT_EQ(got, Datagrams{error_answer(c.request)});
                break;
            case None:
                EXPECT_TRUE(got.empty()) << got[0];
                break;
            case Exact:
                EXPECT_EQ(got, Datagrams{c.answer});
                break;
        }
    }
    // The commands' effects.
    EXPECT_EQ(key_test_mode_get(), 1);
    EXPECT_EQ(edid_stored().width, 1920);
    EXPECT_TRUE(pending_calls().empty()) << "the glyph dump prints its list itself";
    const auto layer_query = peer.received(241, 0);
    ASSERT_EQ(layer_query.size(), 1u);
    EXPECT_EQ(layer_query[0].frame.d1, 1);
}

// A PC asking the device type in a loop gets every answer, and the log one line when it starts
// (the next, a period on, carries the count): a flood of queries leaves the log's history.
TEST_F(RemoteCmd, DeviceTypeQueriesInALoopAreLoggedWhenTheyStart) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(exchange(T(0x68, 1)), Datagrams{F(0x68, 1, 0x41, 0x05, 0)}) << i;
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("read device type--"); at != std::string::npos;
         at = out.find("read device type--", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
}

// Which device (68), board (69) and take (78) requests answer OK, answer with values, answer an
// error or get no answer at all; neighbours of every handled sub-code included. (68/6, the factory
// reset, has tests of its own.)
TEST_F(RemoteCmd, SubCodesAnswerAsTheyAlwaysDid) {
    enum Kind { Ok, Values, Error, None };
    struct Case {
        uint8_t cmd, d0, d1, d2;
        Kind kind;
    };
    const Case cases[] = {
        {0x68, 0, 0, 0, Error},   {0x68, 1, 0, 0, Values},  {0x68, 2, 0, 0, Error},
        {0x68, 3, 4, 0, Values},  {0x68, 4, 0, 0, Error},   {0x68, 5, 0, 0, Error},
        {0x68, 7, 0, 0, Error},   {0x68, 23, 0, 0, Error},  {0x68, 24, 2, 0, Ok},
        {0x68, 25, 0, 0, Values}, {0x68, 26, 0, 0, Ok},     {0x68, 26, 1, 4, Ok},
        {0x68, 26, 2, 0, Ok},     {0x68, 27, 0, 0, Values}, {0x68, 27, 1, 2, Values},
        {0x68, 27, 2, 0, Ok},     {0x68, 28, 0, 0, Error},  {0x68, 32, 0, 0, Error},
        {0x68, 33, 0, 0, Ok},     {0x68, 34, 0, 0, Error},  {0x68, 35, 0, 0, Error},
        {0x68, 36, 1, 0, Ok},     {0x68, 37, 0, 0, Error},  {0x68, 84, 0, 0, Error},
        {0x68, 85, 1, 0, Error},  {0x68, 86, 0, 0, Error},  {0x68, 87, 1, 0, Error},
        {0x68, 88, 0, 0, Error},  {0x68, 255, 0, 0, Error}, {0x69, 0, 0, 0, None},
        {0x69, 1, 0, 0, Error},   {0x69, 2, 0, 0, Ok},      {0x69, 3, 1, 2, Values},
        {0x69, 4, 1, 2, Values},  {0x69, 5, 1, 0, Ok},      {0x69, 6, 0, 3, Ok},
        {0x69, 7, 2, 0, Values},  {0x69, 8, 0, 0, Values},  {0x69, 9, 0, 0, Values},
        {0x69, 10, 0, 0, Values}, {0x69, 11, 0, 1, Ok},     {0x69, 12, 0, 0, Ok},
        {0x69, 13, 0, 0, Ok},     {0x69, 13, 1, 0, Ok},     {0x69, 13, 2, 0, Ok},
        {0x69, 14, 0, 0, None},   {0x69, 30, 0, 0, None},   {0x69, 49, 0, 0, None},
        {0x69, 50, 0, 0, Ok},     {0x69, 51, 0, 0, None},   {0x69, 255, 0, 0, None},
        {0x78, 0, 0, 0, None},    {0x78, 0, 0, 2, None},    {0x78, 0, 0, 9, None},
        {0x78, 0, 0, 255, None},  {0x78, 1, 0, 0, Error},   {0x78, 7, 0, 0, Error},
        {0x78, 8, 4, 0, Values},  {0x78, 9, 0, 0, Values},  {0x78, 10, 0, 0, Error},
        {0x78, 31, 0, 0, Error},  {0x78, 32, 1, 0, None},   {0x78, 33, 0, 0, Error},
        {0x78, 255, 0, 0, Error},
    };
    for (const Case& c : cases) {
        const std::string request = T(c.cmd, c.d0, c.d1, c.d2);
        SCOPED_TRACE(request);
        const Datagrams got = exchange(request);
        switch (c.kind) {
            case Ok:
                EXPECT_EQ(got, Datagrams{ok_answer(request)});
                break;
            case Values:
                ASSERT_EQ(got.size(), 1u);
                EXPECT_NE(got[0], error_answer(request));
                EXPECT_EQ(got[0].substr(0, 2), "<F");
                break;
            case Error:
                EXPECT_EQ(got, Datagrams{error_answer(request)});
                break;
            case None:
                EXPECT_TRUE(got.empty()) << got[0];
                break;
        }
    }
    key_test_mode_set(false);
}

// Without serial boards nothing is measured or read: the error answer, never a made-up 0.
TEST_F(RemoteCmd, SilentBoardsAreAnsweredWithErrors) {
    for (const std::string& request :
         {T(0x68, 86, 0, 0), T(0x68, 86, 0, 1), T(0x68, 85, 2), T(0x68, 87, 1), T(0x9A, 0xB1, 1),
          T(0x9A, 0xB1, 11), T(0x9A, 0xB3, 81)}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(exchange(request), Datagrams{error_answer(request)});
    }
}

TEST_F(RemoteCmd, ErrorAnswerKeepsAddressSerialAndCommand) {
    const std::string request = frame_text_of('T', 0x68, 30, 0, 0, 0, 0x5A, 0x03);
    EXPECT_EQ(exchange(request),
              Datagrams{frame_text_of('F', 0x68, 0xFF, 0xFF, 0xFF, 0xFF, 0x5A, 0x03)});
}

TEST_F(RemoteCmd, FrameSplitOverDatagramsRunsWhenComplete) {
    const std::string request = T(0x68, 1);
    EXPECT_TRUE(exchange(request.substr(0, 8)).empty());
    EXPECT_TRUE(exchange(request.substr(8, 6)).empty());
    EXPECT_EQ(exchange(request.substr(14)), Datagrams{F(0x68, 1, 0x41, 0x05, 0)});
}

TEST_F(RemoteCmd, NoiseBeforeAFrameAndBrokenStartsAreSkipped) {
    // Noise, a '<' followed by something else, and a frame that restarts on '<' midway.
    const std::string request = T(0x68, 1);
    const std::string bytes = "xx\r\n<F0001<X<T0102" + request;
    EXPECT_EQ(exchange(bytes), Datagrams{F(0x68, 1, 0x41, 0x05, 0)});
    // A '<' where the closing mark belongs starts the next frame.
    EXPECT_EQ(exchange(request.substr(0, 18) + request), Datagrams{F(0x68, 1, 0x41, 0x05, 0)});
}

TEST_F(RemoteCmd, SeveralFramesInOneDatagramRunInOrder) {
    EXPECT_EQ(exchange(T(0x68, 1) + T(0x68, 3, 2)),
              (Datagrams{F(0x68, 1, 0x41, 0x05, 0), F(0x68, 3, 2, 0, 0)}));
}

TEST_F(RemoteCmd, WrongEndIsAnsweredWithAnErrorAndNotExecuted) {
    std::string request = T(0x69, 9, 1);  // key test mode on
    request[18] = ']';
    EXPECT_EQ(exchange(request), Datagrams{error_answer(request)});
    EXPECT_EQ(key_test_mode_get(), 0);
    // The parser is ready for the next frame.
    EXPECT_EQ(exchange(T(0x68, 1)), Datagrams{F(0x68, 1, 0x41, 0x05, 0)});
    // A wrong end is answered before its sum is looked at, and the rest of the datagram runs in
    // the same poll.
    std::string both = T(0x69, 9, 1);
    both[17] = both[17] == '0' ? '1' : '0';
    both[18] = ']';
    EXPECT_EQ(exchange(both + T(0x68, 1)),
              (Datagrams{error_answer(both), F(0x68, 1, 0x41, 0x05, 0)}));
}

TEST_F(RemoteCmd, WrongSumDropsTheFrameAndLeavesTheRestForTheNextPoll) {
    std::string bad = T(0x69, 9, 1);
    bad[17] = bad[17] == '0' ? '1' : '0';
    const std::string next = T(0x68, 1);
    EXPECT_EQ(exchange(bad + next), Datagrams{error_answer(bad)});
    EXPECT_EQ(key_test_mode_get(), 0);
    remote_cmd_poll();
    EXPECT_EQ(pc.receive(), Datagrams{F(0x68, 1, 0x41, 0x05, 0)});
}

TEST_F(RemoteCmd, ViewRecallGoesToTheMixerAndIsAnswered) {
    const std::string request = T(0x68, 24, 4);
    EXPECT_EQ(exchange(request), Datagrams{ok_answer(request)});
    const auto recall = peer.received(104, 24);
    ASSERT_EQ(recall.size(), 1u);
    EXPECT_EQ(recall[0].frame.d1, 4);
}

// A payload with its trailing sum byte.
std::string with_sum(const std::string& data) {
    unsigned sum = 0;
    for (char c : data)
        sum += static_cast<uint8_t>(c);
    return data + std::string(1, static_cast<char>(sum));
}

// Serial number write: the payload follows the frame in the same channel.
TEST_F(RemoteCmd, SerialNumberWriteNeedsMoreThanTwentyBytes) {
    const std::string serial = "ABCDEFGHIJ0123456789";
    const std::string ok_request = T(0xF0, 'D', 0, 21, 0);
    EXPECT_EQ(exchange(ok_request + with_sum(serial)), Datagrams{ok_answer(ok_request)});
    EXPECT_EQ(std::string(dev_info_get()->serial, 20), serial);
    peer.pump();
    const auto to_mixer = peer.received(240, 68);
    ASSERT_EQ(to_mixer.size(), 1u);
    const std::string expected = with_sum(serial);
    EXPECT_EQ(to_mixer[0].payload, std::vector<uint8_t>(expected.begin(), expected.end()));

    const std::string short_request = T(0xF0, 'D', 0, 20, 0);
    EXPECT_EQ(exchange(short_request + with_sum(std::string(19, 'Z'))),
              Datagrams{error_answer(short_request)});
    EXPECT_EQ(std::string(dev_info_get()->serial, 20), serial);
    peer.pump();
    EXPECT_EQ(peer.received(240, 68).size(), 1u);
}

// A serial number is an identity: a wrong or missing sum, or a save that fails, changes nothing
// and is answered with the error answer.
TEST_F(RemoteCmd, SerialNumberWriteChecksSumAndSave) {
    const std::string before = "00000000001234567890";
    std::memcpy(dev_info_get()->serial, before.data(), 20);
    const std::string serial = "NEWSERIAL01234567890";
    const std::string request = T(0xF0, 'D', 0, 21, 0);
    std::string bad = with_sum(serial);
    bad.back() = static_cast<char>(bad.back() + 1);
    EXPECT_EQ(exchange(request + bad), Datagrams{error_answer(request)});
    EXPECT_EQ(std::string(dev_info_get()->serial, 20), before);

    // The sum byte never comes: once the time is up the frame is refused.
    feed(request + serial);
    VirtualClock::advance(payload_time_limit_ms(kJsonPayloadTries));
    remote_cmd_poll();
    EXPECT_EQ(pc.receive(), Datagrams{error_answer(request)});
    EXPECT_EQ(std::string(dev_info_get()->serial, 20), before);

    // The settings folder cannot take the file.
    const std::string folder =
        std::filesystem::path(settings_file_path("devInfo_0.sav")).parent_path().string();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    EXPECT_EQ(exchange(request + with_sum(serial)), Datagrams{error_answer(request)});
    EXPECT_EQ(std::string(dev_info_get()->serial, 20), before);
    peer.pump();
    EXPECT_TRUE(peer.received(240, 68).empty());
    std::filesystem::remove(folder);
}

TEST_F(RemoteCmd, ShortPayloadIsAnsweredWithAnErrorOnceItsTimeIsUp) {
    for (uint8_t cmd : {0xF0, 0xE0, 0xE1}) {
        SCOPED_TRACE(cmd);
        const std::string request = T(cmd, 'D', 0, 30, 0);
        // 28 of 30 bytes: more than one short. Nothing is answered while the payload may come.
        EXPECT_TRUE(exchange(request + std::string(28, 'x')).empty());
        VirtualClock::advance(payload_time_limit_ms(kJsonPayloadTries) - 1);
        EXPECT_TRUE(exchange("").empty());
        VirtualClock::advance(1);
        EXPECT_EQ(exchange(""), Datagrams{error_answer(request)});
        // The source's next bytes are read afresh: a late byte is no frame, a request is one.
        EXPECT_TRUE(exchange("xx").empty());
        EXPECT_EQ(exchange(T(0x68, 1)), Datagrams{F(0x68, 1, 0x41, 0x05, 0)});
    }
}

TEST_F(RemoteCmd, PayloadSplitOverPassesRunsWhenComplete) {
    const std::string serial = "ABCDEFGHIJ0123456789";
    const std::string request = T(0xF0, 'D', 0, 21, 0);
    const std::string payload = with_sum(serial);
    EXPECT_TRUE(exchange(request + payload.substr(0, 5)).empty());
    VirtualClock::advance(1000);
    EXPECT_TRUE(exchange(payload.substr(5, 10)).empty());
    EXPECT_EQ(exchange(payload.substr(15)), Datagrams{ok_answer(request)});
    EXPECT_EQ(std::string(dev_info_get()->serial, 20), serial);
}

TEST_F(RemoteCmd, OtherSerialWriteCodeReadsThePayloadAndStaysSilent) {
    EXPECT_TRUE(exchange(T(0xF0, 'E', 0, 21, 0) + std::string(21, 'q')).empty());
    EXPECT_EQ(exchange(T(0x68, 1)), Datagrams{F(0x68, 1, 0x41, 0x05, 0)});
}

TEST_F(RemoteCmd, OversizedPayloadIsRefusedAndCostsOnlyItsDatagram) {
    // 5000 bytes announced against a 4096-byte buffer: refused at once; what came with the frame
    // is dropped, a frame inside it too, and the next datagram is read as new input.
    const std::string request = T(0xF0, 'D', 0, 0x88, 0x13);
    const std::string inside = T(0x69, 9, 1);
    const std::string payload = std::string(1000, 'x') + inside + std::string(3981, 'y');
    ASSERT_EQ(payload.size(), 5000u);
    EXPECT_EQ(exchange(request + payload.substr(0, 3000)), Datagrams{error_answer(request)});
    EXPECT_TRUE(exchange(payload.substr(3000)).empty());
    EXPECT_EQ(key_test_mode_get(), 0);
    EXPECT_EQ(exchange(T(0x68, 1)), Datagrams{F(0x68, 1, 0x41, 0x05, 0)});

    // The sender's next request is answered at once, not after the payload's time.
    const std::string json = T(0xE0, 1, 5, 0x88, 0x13);
    EXPECT_EQ(exchange(json + inside), Datagrams{error_answer(json)});
    EXPECT_EQ(key_test_mode_get(), 0);
    EXPECT_EQ(exchange(T(0x68, 1)), Datagrams{F(0x68, 1, 0x41, 0x05, 0)});
}

TEST_F(RemoteCmd, SerialNumberReadAnswersTheFrameWithItsPayload) {
    std::memcpy(dev_info_get()->serial, "00000000001234567890", 20);
    unsigned sum = 0;
    for (char c : std::string("00000000001234567890"))
        sum += static_cast<uint8_t>(c);
    // One answer: the frame and its payload (one message to the cloud).
    const Datagrams got = exchange(T(0xF1, 0x44, 3));
    EXPECT_EQ(got, (Datagrams{F(0xF1, 0x44, 3, 21, 0) + "00000000001234567890" +
                              std::string(1, static_cast<char>(sum))}));
}

// Firmware blocks of 1024 bytes and a sum byte.
std::string block_bytes(uint32_t total, uint8_t fill, bool good_sum = true) {
    std::string data(1024, static_cast<char>(fill));
    data[48] = static_cast<char>(total >> 24);
    data[49] = static_cast<char>(total >> 16);
    data[50] = static_cast<char>(total >> 8);
    data[51] = static_cast<char>(total);
    unsigned sum = 0;
    for (char c : data)
        sum += static_cast<uint8_t>(c);
    data.push_back(static_cast<char>(good_sum ? sum : sum + 1));
    return data;
}

// The upload stand-in does no update: every block is answered with the error answer.
TEST_F(RemoteCmd, FirmwareUploadStandInAnswersNotAvailable) {
    const std::string request = T(0x9A, 0xA0, 0, 0, 0);
    EXPECT_EQ(exchange(request + block_bytes(2048, 1)), Datagrams{error_answer(request)});
    const std::string update = T(0x69, 1);
    EXPECT_EQ(exchange(update), Datagrams{error_answer(update)});
}

TEST_F(RemoteCmd, FirmwareBlocksAreFedOnceEachInOrder) {
    mcu_update_stream_status_force(0);  // an upload target that takes the blocks
    const uint32_t total = 2048;        // blocks 0-2 lie inside total + 128, block 3 is the end
    struct Step {
        uint16_t block;
        uint8_t fill;
        size_t fed_after;
    };
    const Step steps[] = {
        {0, 0xA0, 1},                // start
        {0, 0xA1, 1},                // block 0 again restarts the upload
        {1, 0xB1, 2}, {1, 0xB1, 2},  // a repeated block is answered again, fed once
        {2, 0xC2, 3}, {3, 0xD3, 4},  // the block after the last one
        {3, 0xD3, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.block);
        const std::string request = T(0x9A, 0xA0, 0, static_cast<uint8_t>(s.block), 0);
        EXPECT_EQ(exchange(request + block_bytes(total, s.fill)), Datagrams{ok_answer(request)});
        EXPECT_EQ(mcu_update_stream_fed().size(), s.fed_after);
    }
    const auto& fed = mcu_update_stream_fed();
    const uint8_t fills[] = {0xA1, 0xB1, 0xC2, 0xD3};
    for (size_t i = 0; i < fed.size(); ++i) {
        ASSERT_EQ(fed[i].size(), 1024u);
        EXPECT_EQ(fed[i][0], fills[i]);
    }
}

TEST_F(RemoteCmd, FirmwareBlockFaultsAreAnsweredWithErrors) {
    mcu_update_stream_status_force(0);
    const std::string start = T(0x9A, 0xA2, 0, 0, 0);
    // A wrong sum: not fed.
    EXPECT_EQ(exchange(start + block_bytes(4096, 1, false)), Datagrams{error_answer(start)});
    EXPECT_TRUE(mcu_update_stream_fed().empty());
    // A short block: the error answer and the upload message once its time is up.
    EXPECT_TRUE(exchange(start + std::string(500, 'x')).empty());
    VirtualClock::advance(payload_time_limit_ms(kFirmwareBlockTries));
    EXPECT_EQ(exchange(""), (Datagrams{error_answer(start), "<F:receive  500 data from pc fail>"}));
    // The rest of the block, late, is discarded.
    EXPECT_TRUE(exchange(std::string(525, 'x')).empty());
    EXPECT_TRUE(mcu_update_stream_fed().empty());
    // The target reports a failure.
    mcu_update_stream_status_force(3);
    EXPECT_EQ(exchange(start + block_bytes(4096, 1)), Datagrams{error_answer(start)});
    EXPECT_EQ(mcu_update_stream_fed().size(), 1u);
}

TEST_F(RemoteCmd, BoardUpdateWindowFollowsTheLastBoardCommand) {
    EXPECT_FALSE(board_update_window_active());
    exchange(T(0x9A, 0x20));
    EXPECT_TRUE(board_update_window_active());
    VirtualClock::advance(kBoardUpdateWindowMs + 1);
    EXPECT_FALSE(board_update_window_active());
}

}  // namespace

namespace {

TEST_F(RemoteCmd, CustomEdidIsSetValueByValueThenWritten) {
    for (const std::string& request : {T(0x10, 0x82, 0, 0x80, 0x07), T(0x10, 0x82, 1, 0x38, 0x04),
                                       T(0x10, 0x82, 2, 60, 0), T(0x10, 0x82, 3, 1, 0)})
        EXPECT_EQ(exchange(request), Datagrams{ok_answer(request)});
    peer.pump();
    const auto writes = peer.received(240, 12);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].frame.d1, 1);
    uint8_t expected[kEdidSize];
    edid_custom_build(1920, 1080, 60, expected);
    ASSERT_EQ(writes[0].payload.size(), kEdidSize + 1);
    EXPECT_TRUE(std::equal(expected, expected + kEdidSize, writes[0].payload.begin()));
}

TEST_F(RemoteCmd, CustomEdidWhoseClockDoesNotFitIsRefused) {
    for (const std::string& request :
         {T(0x10, 0x82, 0, 0x00, 0x0F), T(0x10, 0x82, 1, 0x70, 0x08), T(0x10, 0x82, 2, 120, 0)})
        EXPECT_EQ(exchange(request), Datagrams{ok_answer(request)});
    const std::string write = T(0x10, 0x82, 3, 0, 0);
    EXPECT_EQ(exchange(write), Datagrams{error_answer(write)});
    peer.pump();
    EXPECT_TRUE(peer.received(240, 12).empty());
}

TEST_F(RemoteCmd, EdidReadBackFromTheMixer) {
    uint8_t edid[kEdidSize];
    edid_custom_build(1280, 720, 50, edid);
    peer.respond_with_payload(241, 12, std::vector<uint8_t>(edid, edid + kEdidSize));
    const std::string request = T(0x10, 0x83, 2);
    EXPECT_EQ(exchange(request), Datagrams{ok_answer(request)});
    EXPECT_EQ(edid_stored().width, 1280);
    EXPECT_EQ(edid_stored().height, 720);
    EXPECT_EQ(edid_stored().rate, 50);
}

}  // namespace
