// Starts the real engine program in a sandbox and watches what it does from outside.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "mediacore/tests/support/engine_link.h"
#include "mediacore/tests/support/engine_program.h"
#include "mediacore/tests/support/test_media.h"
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

    // Deadlines for a loaded machine: the engine under the sanitizers may take many seconds to
    // start on two busy cores, and each beat may come seconds late.
    timeval start_wait{30, 0};
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &start_wait, sizeof start_wait);
    int link = accept(listener, nullptr, nullptr);
    ASSERT_GE(link, 0) << "no heartbeat connection";
    timeval beat_wait{10, 0};
    setsockopt(link, SOL_SOCKET, SO_RCVTIMEO, &beat_wait, sizeof beat_wait);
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

// Lines of the log that hold `text`.
int log_lines_with(const std::string& log, const std::string& text) {
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// A common.json with a size and rate no encode channel takes (written by an older version or by
// hand): the engine takes the defaults for those values, says so once in its log, and encodes:
// a recording started the way the control program does gets pictures, as ffprobe reads them.
TEST(EngineProgram, StartsEncodingOnACommonFileWithImpossibleVideoSettings) {
    testing_support::SandboxRoot root;
    root.write("run/media/udisk-mmcblk0p1/config/common.json",
               R"({"wight":-1280,"height":360,"fps":1000,"BitRate":2048})");
    root.write("sys/block/sda/size", "1000\n");
    root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
    root.write("run/media/udisk-sda1/.keep", "");
    engine_test::EngineOptions options;
    options.logic_peer = true;
    options.peer_rate = 30;
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port},
                                      options);
    ASSERT_EQ(engine.failure(), "");
    engine_test::PanelLink link(command_port);
    LinkFrame frame{};
    std::string json;
    // Channel 0 starts on its own; the record start is taken once it takes pictures.
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            link.send_json(0xE0, 0x08, 0x01, R"({"language":1,"isStart":true})");
            return link.answer(frame, json) && json.find(R"("code":"0")") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << json;
    const std::string folder = root.path() + "/run/media/udisk-sda1/pemo-dax/record";
    // The recording grows while pictures come (its index is written when it closes).
    std::string file;
    auto recorded_bytes = [&] {
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(folder, error))
            file = e.path().string();
        return file.empty() ? 0 : std::filesystem::file_size(file, error);
    };
    ASSERT_TRUE(testing_support::wait_until([&] { return recorded_bytes() >= 100000; },
                                            std::chrono::seconds(60)))
        << "recording '" << file << "' " << recorded_bytes() << " bytes; log:\n"
        << root.read("tmp/vaskolt.log");
    link.send_json(0xE0, 0x08, 0x01, R"({"language":1,"isStart":false})");
    ASSERT_TRUE(link.answer(frame, json));
    engine.stop();

    const testing_support::ProbeResult probe = testing_support::ffprobe(file);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_GT(probe.duration, 0);
    EXPECT_EQ(probe.width, 3840);
    EXPECT_EQ(probe.height, 360);
    const std::string log = root.read("tmp/vaskolt.log");
    EXPECT_EQ(log_lines_with(log, "common.json: video settings the encoder cannot take"), 1) << log;
    EXPECT_NE(log.find("wight=-1280->3840 fps=1000->60"), std::string::npos) << log;
    EXPECT_EQ(log_lines_with(engine.output(), "Invalid settings"), 0);
    // The codec kit's console starts at verbosity 10: every encode run shows its banner.
    EXPECT_GE(log_lines_with(engine.output(), "VCU - |AVC|HEVC| Encoder Application v1.0.84 - "), 1)
        << engine.output();
}

}  // namespace
