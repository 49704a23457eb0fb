// The engine as a process while the system cannot start a thread (a preload fails every
// pthread_create while a file exists): from its start, and from a moment after it. It says so and
// keeps answering what it still can.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "mediacore/tests/support/engine_link.h"
#include "mediacore/tests/support/engine_program.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/thread_limit.h"

namespace {

using namespace testing_support;

// The supervisor's listener on a port of the test's own.
struct Supervisor {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    Supervisor() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        listen(fd, 4);
        timeval wait{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Supervisor() { close(fd); }
};

// "Hello" arrives on the heartbeat connection within the wait.
bool beats(int link) {
    timeval wait{10, 0};
    setsockopt(link, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char chunk[16];
    const ssize_t n = recv(link, chunk, sizeof chunk, 0);
    return n > 0 && std::string(chunk, static_cast<size_t>(n)).find("Hello") != std::string::npos;
}

// The record state query (0xE1 8/0) is answered.
bool answers(engine_test::PanelLink& link) {
    link.send_json(0xE1, 8, 0, "{\"language\":1}");
    LinkFrame frame{};
    std::string json;
    return link.answer(frame, json, 50);
}

TEST(EngineProgramThreads, StartsWithoutAnyThreadAndRunsOn) {
    SandboxRoot root;
    Supervisor supervisor;
    const std::string file = root.write("no-threads", "");
    engine_test::EngineOptions options;
    options.engine_env = thread_fail_env(file);
    engine_test::EngineProgram engine(root, {supervisor.port, free_udp_port()}, options);
    ASSERT_EQ(engine.failure(), "");
    ASSERT_TRUE(wait_until([&] {
        return root.read("tmp/vaskolt.log").find("]main wait") != std::string::npos;
    })) << engine.output();
    EXPECT_TRUE(wait_until([&] {
        return engine.output().find("pthread_create: Resource temporarily unavailable") !=
               std::string::npos;
    })) << engine.output();
    EXPECT_TRUE(engine.running());
}

TEST(EngineProgramThreads, ThreadsFailingAfterStartUpLeaveItAnswering) {
    SandboxRoot root;
    Supervisor supervisor;
    const std::string file = root.path() + "/no-threads";
    engine_test::EngineOptions options;
    options.engine_env = thread_fail_env(file);
    const int command_port = free_udp_port();
    engine_test::EngineProgram engine(root, {supervisor.port, command_port}, options);
    ASSERT_EQ(engine.failure(), "");
    const int beat = accept(supervisor.fd, nullptr, nullptr);
    ASSERT_GE(beat, 0) << engine.output();
    engine_test::PanelLink link(command_port);
    ASSERT_TRUE(wait_until([&] { return answers(link); }, std::chrono::seconds(60)))
        << engine.output();

    root.write("no-threads", "");
    // A request whose work needs a thread of its own: the NDI source search (0xF0 0x69).
    link.send_json(0xF0, 0x69, 0, "\x01");
    ASSERT_TRUE(wait_until([&] {
        return engine.output().find("pthread_create: ") != std::string::npos;
    })) << engine.output();

    EXPECT_TRUE(answers(link)) << "the command port still answers";
    EXPECT_TRUE(beats(beat)) << "the heartbeat goes on";
    EXPECT_TRUE(engine.running());
    close(beat);
}

}  // namespace
