// JSON answers of E0/E1 commands: their shape, and that they go back to the channel that asked.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/time_util.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_session.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/firmware_versions.h"
#include "panelui/panel/keypad.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/record_answers.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/remote/zel_json.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/fake_engine_link.h"
#include "panelui/tests/support/remote_cmd_fixture.h"
#include "panelui/tests/support/stand_ins.h"
#include "platform/testing/sandbox.h"

using namespace remote_testing;
using Datagrams = std::vector<std::string>;

namespace {

constexpr const char* kSerial = "SN000000000000000042";
// The answer to a fan write without its number (automatic control): the reply.
const std::string kFanReply =
    std::string("{\"deviceUuid\":\"pemo_dax") + kSerial + R"(","msg":"success","code":0})";

class RemoteJson : public RemoteCmdTest {
  protected:
    void SetUp() override {
        RemoteCmdTest::SetUp();
        // The device-info answer reads the serial back from the mixer, which holds the same one.
        std::memcpy(dev_info_get()->serial, kSerial, 20);
        std::memcpy(peer.model().serial, kSerial, 20);
    }
    // A JSON request (E0 write, E1 read) with its payload and sum byte.
    static std::string json_request(uint8_t cmd, uint8_t group, uint8_t sub,
                                    const std::string& json, uint8_t serial = 9) {
        const size_t length = json.size() + 1;
        unsigned sum = 0;
        for (char c : json)
            sum += static_cast<uint8_t>(c);
        return frame_text_of('T', cmd, group, sub, static_cast<uint8_t>(length),
                             static_cast<uint8_t>(length >> 8), serial) +
               json + std::string(1, static_cast<char>(sum));
    }
    // What the requester should receive: the answer frame, the reply text and the 0x61 byte.
    static std::string expected_answer(uint8_t cmd, uint8_t code, uint8_t sub,
                                       const std::string& text, uint8_t serial = 9) {
        const size_t length = text.size() + 1;
        return frame_text_of('F', cmd, code, sub, static_cast<uint8_t>(length),
                             static_cast<uint8_t>(length >> 8), serial) +
               text + "a";
    }
    // The one message the cloud got, an answer to E0 group/sub whose length fits its payload: the
    // payload.
    static std::string answer_payload(uint8_t group, uint8_t sub) {
        EXPECT_EQ(zel_published().size(), 1u);
        if (zel_published().empty()) return "";
        const std::string& message = zel_published()[0];
        LinkFrame f{};
        frame_hex_decode(message.data(), f);
        EXPECT_EQ(f.cmd, 0xE0);
        EXPECT_EQ(f.d0, group);
        EXPECT_EQ(f.d1, sub);
        EXPECT_EQ(f.d2 + 256 * f.d3, static_cast<int>(message.size() - kLinkFrameTextSize));
        return message.substr(kLinkFrameTextSize);
    }
    static std::string record_answer_payload() { return answer_payload(8, 1); }
};

TEST_F(RemoteJson, AnswerGoesBackToTheRequestingChannel) {
    // A fan write without a value switches to automatic control and answers the reply.
    const std::string request = json_request(0xE0, 3, 16, "{}");
    const std::string answer = expected_answer(0xE0, 3, 16, kFanReply);
    struct Case {
        const char* name;
        uint32_t type;
        bool to_pc;
    };
    for (const Case c :
         {Case{"port 1000", kSourceUdp1000, true}, Case{"port 2000", kSourceUdp2000, true},
          Case{"cloud", kSourceCloud, false}}) {
        SCOPED_TRACE(c.name);
        command_channels_reset();
        stand_ins_reset();
        feed(request, c.type);
        const Datagrams got = pc.receive();
        if (c.to_pc) {
            EXPECT_EQ(got, Datagrams{answer});
            EXPECT_TRUE(zel_published().empty());
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(zel_published(), std::vector<std::string>{answer});
        }
    }
}

// The cloud is answered as a PC is: every answer a PC gets on port 1000 the cloud gets as one
// published message, what ran and what was refused alike (once it heard only refusals and JSON
// answers), and a command that answers nothing leaves both without one.
TEST_F(RemoteJson, TheCloudGetsEveryAnswerAPcGets) {
    struct Case {
        const char* name;
        std::string request;
        size_t answers;  // messages a PC gets
    };
    const Case cases[] = {
        {"device type: the ok answer with values", frame_text_of('T', 0x68, 1, 0, 0, 0, 9), 1},
        {"serial number: a frame and its payload", frame_text_of('T', 0xF1, 0x44, 3, 0, 0, 9), 1},
        {"a device command without a row: refused", frame_text_of('T', 0x68, 0x7E, 0, 0, 0, 9), 1},
        {"a JSON write", json_request(0xE0, 3, 16, "{}"), 1},
        {"a board command without a row: no answer", frame_text_of('T', 0x69, 0x7E, 0, 0, 0, 9), 0},
        {"another F1 code: no answer", frame_text_of('T', 0xF1, 0x45, 0, 0, 0, 9), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        command_channels_reset();
        stand_ins_reset();
        feed(c.request, kSourceUdp1000);
        const Datagrams to_pc = pc.receive();
        EXPECT_EQ(to_pc.size(), c.answers);
        EXPECT_TRUE(zel_published().empty());
        command_channels_reset();
        stand_ins_reset();
        feed(c.request, kSourceCloud);
        EXPECT_EQ(zel_published(), to_pc);
        EXPECT_TRUE(pc.receive().empty());
    }
}

// A frame refused by its checks or its command gets the error answer on every port, the cloud's
// included.
TEST_F(RemoteJson, ARefusedFrameGetsTheErrorAnswerFromEverySource) {
    std::string wrong_end = json_request(0xE0, 3, 16, "{}");
    wrong_end[kLinkFrameTextSize - 1] = ')';
    struct Frame {
        const char* name;
        std::string bytes;
        uint8_t cmd;
    };
    const Frame frames[] = {
        {"a wrong end character", wrong_end, 0xE0},
        {"a device command without a row", frame_text_of('T', 0x68, 0x7E, 0, 0, 0, 9), 0x68},
        {"a payload over 4096 bytes", frame_text_of('T', 0xE0, 3, 16, 0x10, 0x10, 9), 0xE0},
    };
    struct Source {
        const char* name;
        uint32_t type;
        bool to_pc;
    };
    const Source sources[] = {{"port 1000", kSourceUdp1000, true},
                              {"port 2000", kSourceUdp2000, true},
                              {"cloud", kSourceCloud, false}};
    for (const Frame& f : frames)
        for (const Source& source : sources) {
            SCOPED_TRACE(std::string(f.name) + " from " + source.name);
            command_channels_reset();
            stand_ins_reset();
            feed(f.bytes, source.type);
            const std::string error = frame_text_of('F', f.cmd, 0xFF, 0xFF, 0xFF, 0xFF, 9);
            const Datagrams got = pc.receive();
            EXPECT_EQ(got, source.to_pc ? Datagrams{error} : Datagrams{});
            EXPECT_EQ(zel_published(), source.to_pc ? Datagrams{} : Datagrams{error});
        }
}

// A cloud command is one message, longer than a channel's ring once its payload passes about 4 KB:
// its arrival waits for the main loop to read, so payloads up to the stated 4096 bytes are taken
// whole and answered; one byte more is refused, and the cloud gets the error answer.
TEST_F(RemoteJson, CloudCommandsUpToTheLimitAreAnsweredAndLongerOnesRefused) {
    struct Case {
        size_t json_length;  // the payload is one byte more
        bool taken;
    };
    for (const Case c : {Case{4075, true}, Case{4076, true}, Case{4095, true}, Case{4096, false}}) {
        SCOPED_TRACE(c.json_length);
        command_channels_reset();
        remote_cmd_reset();
        stand_ins_reset();
        const std::string json = "{\"pad\":\"" + std::string(c.json_length - 10, 'x') + "\"}";
        ASSERT_EQ(json.size(), c.json_length);
        const std::string request = json_request(0xE0, 3, 16, json);
        size_t stored = 0;
        std::atomic<bool> delivered{false};
        std::thread cloud([&] {
            stored = IsrReceiveWhole(
                kSourceCloud, 0, reinterpret_cast<const uint8_t*>(request.data()), request.size());
            delivered = true;
        });
        EXPECT_TRUE(testing_support::wait_until([&] {
            remote_cmd_poll();
            return delivered && !zel_published().empty();
        }));
        cloud.join();
        // A message whose command cannot be run is kept only as far as its frame.
        EXPECT_EQ(stored, c.taken ? request.size() : kLinkFrameTextSize);
        const std::string expected = c.taken ? expected_answer(0xE0, 3, 16, kFanReply)
                                             : frame_text_of('F', 0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 9);
        EXPECT_EQ(zel_published(), std::vector<std::string>{expected});
    }
}

// A unit of input (a datagram, a cloud message, a serial read) that cannot be a request costs only
// itself on every source: it gets the error answer where the source takes answers, and the
// source's next unit, sent at once, is run (once, on the UDP ports, it was taken for the refused
// frame's payload and dropped until its 2 s were up; a cloud message was refused whole).
TEST_F(RemoteJson, AUnitThatCannotBeARequestCostsOnlyItselfOnEverySource) {
    struct Case {
        const char* name;
        uint8_t length_low, length_high;  // the payload the frame announces
        size_t carried;                   // bytes after the frame
        bool cut;                         // the datagram came cut (UDP ports only)
    };
    const Case cases[] = {
        {"announces 4,097 bytes and carries none", 0x01, 0x10, 0, false},
        {"announces 8,192 bytes and carries none", 0x00, 0x20, 0, false},
        {"announces 4,097 bytes and carries 3,000", 0x01, 0x10, 3000, false},
        {"announces 65,535 bytes and carries about 1 MB", 0xFF, 0xFF, 1 << 20, false},
        {"announces 99 bytes and carries 20 KB, more than the channels keep", 99, 0, 20000, false},
        {"a datagram longer than the port takes", 99, 0, 4047 - kLinkFrameTextSize, true},
    };
    struct Source {
        const char* name;
        uint32_t type;
        bool answered;  // takes answers (the keypad board's link takes none)
    };
    const Source sources[] = {{"port 1000", kSourceUdp1000, true},
                              {"port 2000", kSourceUdp2000, true},
                              {"the keypad board's link", kSourceSerial, false},
                              {"the cloud", kSourceCloud, true}};
    for (const Source& source : sources) {
        for (const Case& c : cases) {
            if (c.cut && source.type != kSourceUdp1000 && source.type != kSourceUdp2000) continue;
            SCOPED_TRACE(std::string(source.name) + ": " + c.name);
            command_channels_reset();
            remote_cmd_reset();
            stand_ins_reset();
            key_test_mode_set(false);
            // A frame inside the refused bytes is never run.
            std::string carried(c.carried, 'x');
            if (c.carried > 100)
                carried.replace(50, kLinkFrameTextSize, frame_text_of('T', 0x68, 5, 0, 0, 0));
            const std::string refused =
                frame_text_of('T', 0xE1, 3, 48, c.length_low, c.length_high, 0x41) + carried;
            const std::string next = frame_text_of('T', 0x69, 9, 1, 0, 0, 0x42);
            const uint64_t key = source_key(source.type);
            const auto* bytes = reinterpret_cast<const uint8_t*>(refused.data());
            if (c.cut)
                IsrReceiveCut(source.type, key, bytes, refused.size());
            else
                IsrReceiveBuffer(source.type, key, bytes, refused.size());
            IsrReceiveBuffer(source.type, key, reinterpret_cast<const uint8_t*>(next.data()),
                             next.size());
            // No time passes: the next command cannot wait for the refused one's time to run out.
            for (int pass = 0; pass < 3; ++pass)
                remote_cmd_poll();
            EXPECT_EQ(key_test_mode_get(), 1);
            Datagrams got = source.type == kSourceCloud ? zel_published() : pc.receive();
            if (source.type == kSourceCloud) {
                EXPECT_TRUE(pc.receive().empty());
            }
            std::sort(got.begin(), got.end());
            Datagrams expected;
            if (source.answered)
                expected = {frame_text_of('F', 0xE1, 0xFF, 0xFF, 0xFF, 0xFF, 0x41),
                            ok_answer(next)};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(got, expected);
        }
    }
    key_test_mode_set(false);
}

TEST_F(RemoteJson, DeviceInfoReadsTheVersionsOnce) {
    peer.respond_with(106, 1, 2, 7, 0);
    peer.respond_with(106, 3, 1, 4, 0);
    for (int i = 0; i < 2; ++i)
        feed(json_request(0xE1, 3, 48, "{}"));
    EXPECT_EQ(fpga_version_get()[0], 2);
    EXPECT_EQ(fpga_version_get()[1], 7);
    EXPECT_EQ(mcu_version_get()[0], 1);
    EXPECT_EQ(mcu_version_get()[1], 4);
    EXPECT_EQ(peer.received(106, 1).size(), 1u);
    EXPECT_EQ(peer.received(106, 3).size(), 1u);
    EXPECT_EQ(peer.received(241, 68).size(), 1u);
}

// A mixer that does not answer leaves the versions unread, and they are asked for again.
TEST_F(RemoteJson, VersionsAreAskedAgainAfterATimeOut) {
    peer.set_silent(true);
    firmware_versions_refresh();
    EXPECT_EQ(fpga_version_get()[0], 0xFF);
    EXPECT_EQ(fpga_version_get()[1], 0xFF);
    EXPECT_EQ(mcu_version_get()[0], 0xFF);
    peer.set_silent(false);
    peer.clear_received();
    peer.respond_with(106, 1, 2, 7, 0);
    peer.respond_with(106, 3, 1, 4, 0);
    firmware_versions_refresh();
    peer.pump();
    EXPECT_EQ(fpga_version_get()[0], 2);
    EXPECT_EQ(mcu_version_get()[1], 4);
    EXPECT_EQ(peer.received(106, 1).size(), 1u);
    EXPECT_EQ(peer.received(241, 68).size(), 1u);
}

TEST_F(RemoteJson, ReplyBuildPutsDataFirstAndCodeLast) {
    cJSON* data = cJSON_CreateObject();
    cJSON_AddStringToObject(data, "state", "1");
    const int length = zel_json_reply_build(data);
    const std::string expected =
        std::string("{\"data\":{\"state\":\"1\"},\"deviceUuid\":\"pemo_dax") + kSerial +
        "\",\"msg\":\"success\",\"code\":0}";
    EXPECT_EQ(std::string(zel_json_text()), expected);
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    const int code_length = zel_json_code_reply_build(-3);
    EXPECT_EQ(code_length, static_cast<int>(std::string(zel_json_text()).size()));
    EXPECT_EQ(std::string(zel_json_text()), std::string("{\"deviceUuid\":\"pemo_dax") + kSerial +
                                                "\",\"msg\":\"success\",\"code\":-3}");
}

TEST_F(RemoteJson, RecordAckCarriesTheRecordingState) {
    // Between polls the current channel is the last one visited: the cloud's.
    remote_cmd_poll();
    for (IndicatorState state : {IndicatorState::Off, IndicatorState::On, IndicatorState::Busy}) {
        SCOPED_TRACE(static_cast<int>(state));
        stand_ins_reset();
        record_state_set(state);
        zel_record_ack();
        const std::string text =
            std::string("{\"deviceUuid\":\"pemo_dax") + kSerial +
            "\",\"msg\":\"success\",\"code\":" + (state == IndicatorState::On ? "1" : "0") + "}";
        EXPECT_EQ(record_answer_payload(), text + "a");
    }
}

// Group and sub-code pairs that no cloud command has get no answer: no made-up success.
TEST_F(RemoteJson, UnknownJsonCommandsAnswerNothing) {
    EXPECT_TRUE(exchange(json_request(0xE1, 1, 2, "{\"language\":\"1\"}")).empty());
    EXPECT_TRUE(exchange(frame_text_of('T', 0xE0, 3, 7, 1, 0, 9)).empty());
    EXPECT_TRUE(zel_published().empty());
}

TEST_F(RemoteJson, EmptyPayloadStillGetsAReply) {
    const std::string request = frame_text_of('T', 0xE0, 3, 16, 1, 0, 9);
    EXPECT_EQ(exchange(request), Datagrams{expected_answer(0xE0, 3, 16, kFanReply)});
}

}  // namespace

namespace {

uint64_t g_answer_clock = 70000000;
uint64_t answer_clock() {
    return g_answer_clock;
}

// A record or push request's answer waits for the outcome: the engine's acceptance gives code 1
// (a recording) or success (a push), its refusal the engine's own code and reason, and without any
// answer the limit gives a failed start or push, never success. Nothing goes out before.
TEST_F(RemoteJson, RecordAndPushAnswersWaitForTheOutcome) {
    engine_testing::FakeEngineLink::get();
    set_test_clock(answer_clock);
    struct Row {
        const char* name;
        bool push;
        int engine_code;  // -1: the engine does not answer
        const char* engine_msg;
        const char* answer;  // the answer's "msg" and "code"
    };
    const Row rows[] = {
        {"record accepted", false, kEngineAckOk, "success", R"("msg":"success","code":1})"},
        {"record refused", false, 4, "record failed: less than 500 MB free on the USB disk",
         R"("msg":"record failed: less than 500 MB free on the USB disk","code":4})"},
        {"record unanswered", false, -1, "",
         R"("msg":"record failed: the media engine did not answer","code":4})"},
        {"push accepted", true, kEngineAckOk, "success", R"("msg":"success","code":0})"},
        {"push refused", true, 4, "push failed: encode channel 0 does not run",
         R"("msg":"push failed: encode channel 0 does not run","code":4})"},
        {"push unanswered", true, -1, "",
         R"("msg":"push failed: the media engine did not answer","code":4})"},
    };
    remote_cmd_poll();  // the current channel is the cloud's: answers are published
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        output_session_reset();
        stream_session_reset();
        indicators_reset();
        record_answers_reset();
        stand_ins_reset();
        // A push off goes to the engine at once (a push on waits for the URL list's second).
        if (r.push)
            push_answer_expect(stream_session_push(false));
        else
            record_answer_expect(output_session_record(true));
        record_answers_poll();
        EXPECT_TRUE(zel_published().empty()) << "no answer before the outcome";
        ASSERT_EQ(record_answers_pending(), 1u);
        if (r.engine_code >= 0) {
            const std::optional<uint8_t> serial =
                r.push ? stream_session_awaited(StreamSwitch::Push) : output_session_awaited();
            ASSERT_TRUE(serial);
            if (r.push)
                stream_session_answer(StreamSwitch::Push, *serial, r.engine_code, r.engine_msg);
            else
                output_session_record_answer(*serial, r.engine_code, r.engine_msg);
        } else {
            g_answer_clock += kRecordAnswerLimitMs - 1;
            record_answers_poll();
            EXPECT_TRUE(zel_published().empty()) << "still within the limit";
            g_answer_clock += 1;
        }
        record_answers_poll();
        EXPECT_EQ(record_answers_pending(), 0u);
        const std::string payload = r.push ? answer_payload(1, 5) : answer_payload(8, 1);
        EXPECT_NE(payload.find(r.answer), std::string::npos) << payload;
    }
    output_session_reset();
    stream_session_reset();
    indicators_reset();
    record_answers_reset();
    set_test_clock(nullptr);
}

// A stop is answered with what the engine said of it: success, or that it kept no file.
TEST_F(RemoteJson, ARecordStopIsAnsweredWithTheEnginesWordOnIt) {
    engine_testing::FakeEngineLink::get();
    set_test_clock(answer_clock);
    const char* const engine_msgs[] = {"success",
                                       "nothing recorded: stopped before the first key picture"};
    remote_cmd_poll();  // the current channel is the cloud's: answers are published
    for (const char* engine_msg : engine_msgs) {
        SCOPED_TRACE(engine_msg);
        output_session_reset();
        indicators_reset();
        record_answers_reset();
        stand_ins_reset();
        record_answer_expect(output_session_record(true));
        output_session_record_answer(*output_session_awaited(), kEngineAckOk, "success");
        record_answers_poll();
        stand_ins_reset();  // the start's answer is not looked at
        record_answer_expect(output_session_record(false));
        const std::optional<uint8_t> serial = output_session_awaited();
        ASSERT_TRUE(serial);
        output_session_record_answer(*serial, kEngineAckOk, engine_msg);
        record_answers_poll();
        const std::string payload = answer_payload(8, 1);
        EXPECT_NE(payload.find(std::string(R"("msg":")") + engine_msg + R"(","code":0})"),
                  std::string::npos)
            << payload;
    }
    output_session_reset();
    indicators_reset();
    record_answers_reset();
    set_test_clock(nullptr);
}

}  // namespace
