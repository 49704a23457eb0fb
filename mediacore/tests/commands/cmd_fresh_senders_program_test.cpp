// The running engine asked by senders it has never heard from, two at once, once every channel
// has an owner: each request is answered, and to the socket that sent it.
#include <gtest/gtest.h>

#include <string>

#include "common/link_frame.h"
#include "mediacore/tests/support/engine_link.h"
#include "mediacore/tests/support/engine_program.h"
#include "platform/testing/fresh_senders.h"
#include "platform/testing/sandbox.h"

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

TEST(EngineFreshSendersProgram, TwoNewSendersAskingAtOnceAreEachAnsweredToTheirOwnSocket) {
    testing_support::SandboxRoot root;
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_EQ(engine.failure(), "");
    engine_test::PanelLink link(command_port);
    LinkFrame frame{};
    std::string json;
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            link.send_json(0xE1, 0x08, 0x55, R"({"language":1})");
            return link.answer(frame, json, 1);
        },
        std::chrono::seconds(90)))
        << engine.output();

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

}  // namespace
