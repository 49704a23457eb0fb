// The running engine asked by senders it has never heard from, two at once, once every channel
// has an owner: each request is answered, and to the socket that sent it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/link_frame.h"
#include "mediacore/tests/support/engine_link.h"
#include "mediacore/tests/support/engine_program.h"
#include "platform/testing/channel_races.h"
#include "platform/testing/fresh_senders.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/unfinished_senders.h"
#include "platform/testing/unit_costs.h"

namespace {

// A JSON query with its payload, as the control program sends it; the answer begins with the
// frame text up to the sub-code.
testing_support::FreshRequest json_query(uint8_t serial, uint8_t code, uint8_t sub) {
    const std::string json = R"({"language":1})";
    const size_t length = json.size() + 1;
    LinkFrame f{0, serial, 0xE1, code, sub, static_cast<uint8_t>(length), 0, 0};
    const LinkFrameText text = frame_text(f, 'T');
    uint8_t sum = 0;
    for (char c : json)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    LinkFrame answer{0, serial, 0xE1, code, sub, 0, 0, 0};
    const LinkFrameText answer_text = frame_text(answer, 'F');
    return {std::string(text.data(), text.size()) + json + static_cast<char>(sum),
            std::string(answer_text.data(), 12)};
}

// The engine on a port of its own, asked until it answers (it starts slowly on a loaded machine).
bool engine_answers(engine_test::EngineProgram& engine, int command_port) {
    if (!engine.failure().empty()) return false;
    engine_test::PanelLink link(command_port);
    LinkFrame frame{};
    std::string json;
    return testing_support::wait_until(
        [&] {
            link.send_json(0xE1, 0x08, 0x55, R"({"language":1})");
            return link.answer(frame, json, 1);
        },
        std::chrono::seconds(90));
}

TEST(EngineFreshSendersProgram, TwoNewSendersAskingAtOnceAreEachAnsweredToTheirOwnSocket) {
    testing_support::SandboxRoot root;
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_TRUE(engine_answers(engine, command_port)) << engine.failure() << engine.output();

    // Push state and record state, the queries the control program polls with; the serial numbers
    // tell the two askers of a pair apart as well.
    const auto result =
        testing_support::ask_fresh_pairs(command_port, 200, [](int pair, int which) {
            const uint8_t serial = static_cast<uint8_t>(2 * pair + which);
            return which == 0 ? json_query(serial, 0x01, 0x01) : json_query(serial, 0x08, 0x00);
        });
    std::printf("fresh senders: %d of %d answered, %d misrouted\n", result.answered, result.asked,
                result.misrouted);
    // On a failure, the engine's notes on its channels tell where a request went.
    EXPECT_EQ(result.answered, result.asked)
        << result.missed
        << testing_support::lines_with(engine.output(),
                                       {"getFreeChannel", "IsrReceiveBuffer", "payload", "error"});
    EXPECT_EQ(result.misrouted, 0);
    EXPECT_TRUE(engine.running()) << engine.output();
}

// A datagram that cannot be a request costs only itself on the engine's command port, as on the
// control program's: the error answer, and the sender's next request, sent at once, answered; a
// burst of twenty senders of about 8 KB of garbage each all answered.
TEST(EngineFreshSendersProgram, ADatagramThatCannotBeARequestCostsOnlyItself) {
    testing_support::SandboxRoot root;
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_TRUE(engine_answers(engine, command_port)) << engine.failure() << engine.output();
    const testing_support::FreshRequest next = json_query(0x42, 0x08, 0x00);
    std::string failures;
    for (const testing_support::BadUnitCase& c : testing_support::bad_unit_cases())
        failures += testing_support::ask_after_bad_unit(command_port, c, next.bytes,
                                                        next.answer_prefix, "port 10000");
    failures += testing_support::garbage_burst(command_port, 20, 1, 8192, "port 10000, 8 KB each");
    failures += testing_support::garbage_burst(command_port, 20, 2, 4000,
                                               "port 10000, 2 x 4000 bytes each");
    EXPECT_EQ(failures, "") << engine.output();
    EXPECT_TRUE(engine.running()) << engine.output();
}

// A JSON read (E1) that announces 99 payload bytes that never come.
std::string header_only_frame() {
    LinkFrame frame{0, 0x33, 0xE1, 0x01, 0x01, 99, 0, 0};
    const LinkFrameText text = frame_text(frame, 'T');
    return std::string(text.data(), text.size());
}

// Other senders' unfinished frames cost only themselves: while they send, a PC asking once a second
// from a new socket and the control program polling from its own socket are each answered within a
// second (during a flood of headers without payload: soon after it). The flood of half frames from
// ever new ports once left the port silent for gaps of over 6 s, and the control program then
// told a PC that push and record were off.
TEST(EngineFreshSendersProgram, UnfinishedFramesOfOtherSendersLeaveTheAskersAnswered) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    using testing_support::AskFrom;
    using testing_support::SteadyAsks;
    struct Case {
        const char* name;
        testing_support::UnfinishedSending sending;
        bool held_during;     // every ask while the senders send must be answered
        milliseconds settle;  // else: the asks from this long after the sending on must be
    };
    const Case cases[] = {
        {"ten senders of half frames once a second",
         {"<T0001e103", 10, 80, milliseconds(8000)},
         true,
         milliseconds(0)},
        {"25 half frames a second, each from a new port",
         {"<T00", 0, 200, milliseconds(8000)},
         true,
         milliseconds(0)},
        {"500 senders of headers without payload in 2 s",
         {header_only_frame(), 0, 500, milliseconds(2000)},
         false,
         milliseconds(2000)},
    };
    testing_support::SandboxRoot root;
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_EQ(engine.failure(), "");
    const auto pc_query = [](int n) { return json_query(static_cast<uint8_t>(n), 0x01, 0x01); };
    const auto panel_poll = [](int n) {
        return json_query(static_cast<uint8_t>(0x80 + n), 0x08, 0x00);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with a port that answers (the engine may still be starting).
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                return testing_support::ask_steadily(command_port, pc_query, Clock::now(),
                                                     milliseconds(0), milliseconds(1000))
                           .answered == 1;
            },
            std::chrono::seconds(120)))
            << engine.output();
        const auto start = Clock::now();
        testing_support::UnfinishedSenders senders(command_port, c.sending);
        const auto until = start + c.sending.duration + c.settle;
        // The control program polls the record state from its one socket meanwhile.
        SteadyAsks polls_during;
        std::thread panel([&] {
            polls_during =
                testing_support::ask_steadily(command_port, panel_poll, until, milliseconds(1000),
                                              milliseconds(1000), AskFrom::OneSocket);
        });
        const SteadyAsks during = testing_support::ask_steadily(
            command_port, pc_query, until, milliseconds(1000), milliseconds(1000));
        panel.join();
        senders.join();
        if (c.held_during) {
            std::printf("%s: PC %s; control program %s\n", c.name, during.summary().c_str(),
                        polls_during.summary().c_str());
            EXPECT_EQ(during.answered, during.asked) << during.missed;
            EXPECT_EQ(polls_during.answered, polls_during.asked) << polls_during.missed;
            continue;
        }
        const SteadyAsks after = testing_support::ask_steadily(
            command_port, pc_query, Clock::now() + std::chrono::seconds(6), milliseconds(1000),
            milliseconds(1000));
        std::printf("%s: during and %lld ms after: PC %s, control program %s; later: PC %s\n",
                    c.name, static_cast<long long>(c.settle.count()), during.summary().c_str(),
                    polls_during.summary().c_str(), after.summary().c_str());
        EXPECT_EQ(after.answered, after.asked) << after.missed;
    }
    EXPECT_TRUE(engine.running()) << engine.output();
}

// A camera state query (C1 02) from sender n: a frame without payload.
testing_support::FreshRequest camera_query(int n) {
    LinkFrame frame{0, static_cast<uint8_t>(n), 0xC1, 0x02, 0, 0, 0, 0};
    const LinkFrameText text = frame_text(frame, 'T');
    LinkFrame answer{0, static_cast<uint8_t>(n), 0xC1, 0x02, 0, 0, 0, 0};
    const LinkFrameText answer_text = frame_text(answer, 'F');
    return {std::string(text.data(), text.size()), std::string(answer_text.data(), 10)};
}

testing_support::FreshRequest push_query(int n) {
    return json_query(static_cast<uint8_t>(n), 0x01, 0x01);
}

// The engine, started and answering on its command port.
struct AnsweringEngine {
    testing_support::SandboxRoot root;
    const int port = testing_support::free_udp_port();
    engine_test::EngineProgram engine{root, {testing_support::free_tcp_port(), port}};

    bool answers() {
        return engine.failure().empty() &&
               testing_support::wait_until(
                   [&] {
                       return testing_support::send_split(port, push_query, {1, 0},
                                                          std::chrono::milliseconds(1000))
                                  .own == 1;
                   },
                   std::chrono::seconds(120));
    }
};

// Every sender's frame is finished wherever its channel went meanwhile: five half frames finished
// after a sixth sender took a channel (once 14 of 20 were answered), 100 new senders' whole
// requests at once (once 37-44 answered), 60 senders' headers with the payload 0.3 s later (once
// 32 of 37 answered and the rest nothing at all); past the bound every sender still hears its fate.
TEST(EngineFreshSendersProgram, EverySendersFrameIsFinishedWhicheverChannelItComesIn) {
    using std::chrono::milliseconds;
    using testing_support::Answered;
    using testing_support::SplitRace;
    using testing_support::SplitSending;
    const SplitRace races[] = {
        {"five half frames, a sixth sender's frame, then the five rests", camera_query,
         SplitSending{5, 10, milliseconds(300), true}, 4, Answered::Own},
        {"100 new senders' whole requests at once", push_query, SplitSending{100, 0}, 1,
         Answered::Own},
        {"60 senders' headers, each payload 0.3 s later", push_query,
         SplitSending{60, kLinkFrameTextSize, milliseconds(300)}, 1, Answered::Own},
        {"150 senders' headers, each payload 0.3 s later", push_query,
         SplitSending{150, kLinkFrameTextSize, milliseconds(300)}, 1, Answered::OwnOrError},
        // The bound: five channels and 64 parked (once 2-5 of 69 got the error answer, and 12-16
        // of 80: senders given up pushed others out when the rest of their frame came).
        {"69 senders' headers, each payload 0.3 s later", push_query,
         SplitSending{69, kLinkFrameTextSize, milliseconds(300)}, 2, Answered::Own},
        {"80 senders' headers, each payload 0.3 s later", push_query,
         SplitSending{80, kLinkFrameTextSize, milliseconds(300)}, 2, Answered::ExactErrors, 11},
        // Far past the backlog's sources (once 80 of 600 heard nothing on the engine's port).
        {"600 new senders' whole requests at once", push_query, SplitSending{600, 0}, 1,
         Answered::OwnOrError},
    };
    AnsweringEngine e;
    ASSERT_TRUE(e.answers()) << e.engine.failure() << e.engine.output();
    for (const SplitRace& race : races)
        EXPECT_EQ(testing_support::run_split_race(e.port, race, "engine"), "") << e.engine.output();
    EXPECT_TRUE(e.engine.running()) << e.engine.output();
}

// A payload that came short is refused once its time is up, and the sender's next request is then
// read as a request (it was once taken for the rest of the payload and dropped, 2.5-3.9 s after).
TEST(EngineFreshSendersProgram, ARequestAfterARefusedShortPayloadIsAnswered) {
    using std::chrono::milliseconds;
    AnsweringEngine e;
    ASSERT_TRUE(e.answers()) << e.engine.failure() << e.engine.output();
    for (const milliseconds after : {milliseconds(0), milliseconds(1500)})
        EXPECT_EQ(testing_support::run_after_short_payload(e.port, push_query(0x51),
                                                           push_query(0x52), after, "engine"),
                  "")
            << e.engine.output();
    EXPECT_TRUE(e.engine.running()) << e.engine.output();
}

}  // namespace
