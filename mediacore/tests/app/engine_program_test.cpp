// Starts the real engine program in a sandbox and watches what it does from outside.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "mediacore/tests/support/engine_program.h"
#include "platform/testing/sandbox.h"

namespace {

TEST(EngineProgram, StartsLogsKeepsItsHeartbeatAndWritesTheDefaults) {
    testing_support::SandboxRoot root;

    // The supervisor's listener, on a port of our own.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    ASSERT_EQ(listen(listener, 4), 0);
    // The command port too, so that this engine never takes the documented one.
    engine_test::EngineProgram engine(root,
                                      {ntohs(addr.sin_port), testing_support::free_udp_port()});
    ASSERT_EQ(engine.failure(), "");

    timeval wait{5, 0};
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    int link = accept(listener, nullptr, nullptr);
    ASSERT_GE(link, 0) << "no heartbeat connection";
    setsockopt(link, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string received;
    char chunk[16];
    while (received.size() < 10) {  // the first beat and the one 2 seconds later
        ssize_t n = recv(link, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        received.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(received, "HelloHello");
    close(link);
    close(listener);

    const std::string log_name = "tmp/vaskolt.log";
    EXPECT_TRUE(testing_support::wait_until(
        [&] { return root.read(log_name).find("]main wait\r\n") != std::string::npos; }));
    std::string log = root.read(log_name);
    EXPECT_NE(log.find("][main.cpp:"), std::string::npos);
    EXPECT_NE(log.find("]main run time:"), std::string::npos);
    EXPECT_LT(log.find("]main run time:"), log.find("]main wait"));
    EXPECT_EQ(root.read("run/media/udisk-mmcblk0p1/config/common.json").substr(0, 15),
              "{\"wight\":3840,\"");
    EXPECT_TRUE(engine.running());
}

// Off the device the engine makes the folders it writes into below the device root: a sandbox
// with nothing in it gets the log and "common.json" with the defaults.
TEST(EngineProgram, AFreshSandboxGetsTheFoldersTheEngineWritesInto) {
    testing_support::SandboxRoot root;
    engine_test::EngineOptions options;
    options.bare_root = true;
    engine_test::EngineProgram engine(
        root, {testing_support::free_tcp_port(), testing_support::free_udp_port()}, options);
    ASSERT_EQ(engine.failure(), "");
    EXPECT_TRUE(testing_support::wait_until([&] {
        return root.read("tmp/vaskolt.log").find("]main wait") != std::string::npos;
    })) << engine.output();
    EXPECT_EQ(root.read("run/media/udisk-mmcblk0p1/config/common.json").substr(0, 15),
              "{\"wight\":3840,\"")
        << engine.output();
    EXPECT_EQ(engine.output().find("cannot create directory"), std::string::npos)
        << engine.output();
    EXPECT_TRUE(engine.running());
}

// The encode channel's bitstream file has a relative name; started from another folder, the
// engine still writes it below the device root and leaves its working folder alone.
TEST(EngineProgram, RelativeOutputLandsBelowTheDeviceRootNotInTheWorkingFolder) {
    testing_support::SandboxRoot root;
    testing_support::TempDir elsewhere;
    engine_test::EngineOptions options;
    options.logic_peer = true;
    options.workdir = elsewhere.path();
    engine_test::EngineProgram engine(
        root, {testing_support::free_tcp_port(), testing_support::free_udp_port()}, options);
    ASSERT_EQ(engine.failure(), "");
    EXPECT_TRUE(testing_support::wait_until([&] { return root.exists("Stream.bin"); },
                                            std::chrono::seconds(90)))
        << engine.output();
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << engine.output();
}

}  // namespace
