// A camera that never answers, on the running control program: every PTZ request whose camera
// exchange waits for a reply is answered once the camera's time-outs have run, with "camera 1 did
// not answer", and while they run the remote port answers another PC at once. The same requests to
// a camera that answers are answered success, and a move (sent, no reply awaited) is success too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/remote_pc.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;
using namespace panel_testing;

namespace {

constexpr uint8_t kWrite = 0xE0;
constexpr uint8_t kRead = 0xE1;

// The operator's commands a camera got (81 01 ..., the tally left out): the protocol check's
// inquiries may come in between.
size_t commands_of(const FakeViscaCamera& camera) {
    size_t n = 0;
    for (const Bytes& p : camera.packets())
        if (p.size() > 3 && p[1] == 0x01 && p[2] != 0x7E) ++n;
    return n;
}

struct Member {
    const char* what;
    int key, status;
    size_t datagrams;  // what the silent camera gets for it: each try of each command
};

TEST(PtzSilentCameraProgram, NoCameraWaitHoldsTheRemotePortAndTheAnswerSaysWhatTheCameraDid) {
    FakeViscaCamera silent, live;
    ASSERT_TRUE(silent.ok() && live.ok());
    silent.set_silent(true);
    PanelProgram program;
    const int port = free_udp_port();
    program.env_set("PEMO_PORT_1000", std::to_string(port));
    program.cameras_set({{0, silent.port()}, {1, live.port()}});
    ASSERT_TRUE(program.start("zptzsilent")) << program.output();
    RemotePc asker(port), other(port);
    ASSERT_TRUE(asker.wait_started() && other.wait_started()) << program.output();

    // Every exchange of the remote's PTZ command that waits for the camera.
    const Member members[] = {
        {"reset: zoom to wide, home, focus to near, each tried twice", 2, 1, 6},
        {"auto focus toggle, tried twice", 5, 1, 2},
        {"zoom stop, tried twice", 0, 0, 2},
        {"focus stop, tried twice", 3, 0, 2},
        {"pan-tilt stop: two tries waiting, a third without", 6, 0, 3},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.what);
        silent.clear_received();
        const std::string request = "{\"keyValue\":" + std::to_string(m.key) +
                                    ",\"keyStatus\":" + std::to_string(m.status) +
                                    ",\"cameraIndex\":0}";
        const auto start = std::chrono::steady_clock::now();
        const uint8_t serial = asker.send(kWrite, 18, 2, request);
        ASSERT_TRUE(wait_until([&] { return commands_of(silent) >= 1; }, kProgramWait))
            << program.output();
        // The camera is being waited for: another PC's read is answered meanwhile.
        const std::string read = other.ask(kRead, 18, 0, R"({"cameraIndex":1})");
        const auto read_at = std::chrono::steady_clock::now();
        EXPECT_NE(read.find("\"code\":0"), std::string::npos) << read;
        const size_t sent_by_then = commands_of(silent);
        const std::string answer = asker.answer(kWrite, serial);
        const auto answer_at = std::chrono::steady_clock::now();
        const auto ms = [&](std::chrono::steady_clock::time_point t) {
            return static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count());
        };
        std::printf("%s: the other PC's read answered after %ld ms, the request after %ld ms\n",
                    m.what, ms(read_at), ms(answer_at));
        if (m.datagrams > 1) {
            EXPECT_LT(sent_by_then, m.datagrams) << "the read waited for the camera's time-outs";
        }
        EXPECT_NE(answer.find(R"("msg":"camera 0 did not answer","code":4)"), std::string::npos)
            << answer;
        EXPECT_EQ(commands_of(silent), m.datagrams);
    }

    // A move waits for no reply: it is answered once sent.
    silent.clear_received();
    const std::string move =
        asker.ask(kWrite, 18, 2, R"({"keyValue":9,"keyStatus":1,"cameraIndex":0})");
    EXPECT_NE(move.find(R"("msg":"success","code":0)"), std::string::npos) << move;
    EXPECT_EQ(commands_of(silent), 1u);

    // The camera that answers: the same exchanges are answered success.
    for (const Member& m : members) {
        SCOPED_TRACE(m.what);
        const std::string request = "{\"keyValue\":" + std::to_string(m.key) +
                                    ",\"keyStatus\":" + std::to_string(m.status) +
                                    ",\"cameraIndex\":1}";
        const std::string answer = asker.ask(kWrite, 18, 2, request);
        EXPECT_NE(answer.find(R"("msg":"success","code":0)"), std::string::npos) << answer;
    }
    program.stop();
}

}  // namespace
