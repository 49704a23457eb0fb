// The control program as a process while the system cannot start a thread (a preload fails every
// pthread_create while a file exists): from its start, and from a moment after it. It says so and
// keeps answering what it still can.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "common/link_frame.h"
#include "panelui/tests/support/loopback_sockets.h"
#include "panelui/tests/support/panel_program.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/thread_limit.h"

namespace {

using namespace testing_support;
using panel_testing::PanelProgram;

constexpr auto kWait = panel_testing::kProgramWait;

void fail_threads_while(PanelProgram& program, const std::string& file) {
    for (const auto& [name, value] : thread_fail_env(file))
        program.env_set(name, value);
}

bool said(const PanelProgram& program, const std::string& text) {
    return program.output().find(text) != std::string::npos;
}

// One remote frame to the program, its answer not waited for.
void remote_send(int port, uint8_t cmd, uint8_t d0, uint8_t d1) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    LinkFrame request{0, 1, cmd, d0, d1, 0, 0, 0};
    const LinkFrameText text = frame_text(request, 'T');
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

TEST(PanelProgramThreads, StartsWithoutAnyThreadAndRunsOn) {
    PanelProgram program;
    const std::string file = program.dir().write("no-threads", "");
    fail_threads_while(program, file);
    ASSERT_TRUE(program.start("tnothread"));
    // The tally server's start comes 5 s after start-up from the main loop's soft timer: a main
    // loop that gets there has come through every start that failed before it.
    ASSERT_TRUE(wait_until([&] { return said(program, "running without tally"); }, kWait))
        << program.output();
    EXPECT_TRUE(said(program, "pthread_create: Resource temporarily unavailable"));
    EXPECT_TRUE(said(program, "has no receiver: nothing sent to it is read")) << "said at start-up";
    EXPECT_TRUE(program.process().running());
}

TEST(PanelProgramThreads, ThreadsFailingAfterStartUpLeaveItAnswering) {
    PanelProgram program;
    LoopbackListener supervisor;
    program.env_set("PEMO_PORT_9998", std::to_string(supervisor.port()));
    const int remote = free_udp_port();
    program.env_set("PEMO_PORT_1000", std::to_string(remote));
    const std::string file = program.dir().path() + "/no-threads";
    fail_threads_while(program, file);
    ASSERT_TRUE(program.start("tlatethread"));
    const int beat = supervisor.accept_within(60000);
    ASSERT_GE(beat, 0) << program.output();
    uint8_t serial = 0;
    ASSERT_TRUE(wait_until([&] { return panel_testing::remote_answers(remote, ++serial); }, kWait))
        << program.output();

    program.dir().write("no-threads", "");
    // A request whose work needs a thread of its own: the cloud's bind request (0x69/13).
    remote_send(remote, 0x69, 13, 0);
    ASSERT_TRUE(wait_until([&] { return said(program, "pthread_create: "); }, kWait))
        << program.output();

    EXPECT_TRUE(wait_until([&] { return panel_testing::remote_answers(remote, ++serial); }, kWait))
        << "the remote port still answers";
    EXPECT_NE(read_within(beat, 10000, 5).find("Hello"), std::string::npos)
        << "the heartbeat goes on";
    EXPECT_TRUE(program.process().running());
    close(beat);
}

}  // namespace
