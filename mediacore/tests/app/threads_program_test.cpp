// The engine as a process while the system cannot start a thread (a preload fails every
// pthread_create while a file exists): from its start, and from a moment after it. It says so and
// keeps answering what it still can.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "mediacore/tests/support/engine_link.h"
#include "mediacore/tests/support/engine_program.h"
#include "mediacore/tests/support/engine_session.h"
#include "mediacore/tests/support/test_media.h"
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

// What `mediacore_cmd status` prints for the engine, as a person would read it.
std::string status_of(engine_test::EngineSession& session) {
    return run_capture(build_dir() + "/bin/mediacore_cmd --port " +
                       std::to_string(session.command_port()) + " status 2>&1");
}

// Every refusal for want of a thread names that reason, in the answer, `mediacore_cmd status`,
// the log and the story; what the engine tries again (an RTMP destination, encode channel 0) is
// shown as such and runs once threads can be started again.
TEST(EngineProgramThreads, EveryRefusalForWantOfAThreadSaysSoAndWhatIsTriedAgainRuns) {
    SandboxRoot root;
    const std::string file = root.path() + "/no-threads";
    engine_test::EngineOptions options;
    options.engine_env = thread_fail_env(file);
    engine_test::EngineSession session(root);
    ASSERT_EQ(session.start(R"({"wight":640,"height":360,"fps":30,"BitRate":2048})", options), "");
    ASSERT_TRUE(
        session.acknowledged(0x08, 0x02, engine_test::programme_only_record_settings(640, 360, 30)))
        << session.json();
    // Nothing listens on the port: the destinations only try to connect.
    const std::string host = "127.0.0.1:" + std::to_string(free_tcp_port());
    const std::string first = "rtmp://" + host + "/live/first1";
    const std::string second = "rtmp://" + host + "/live/second2";
    auto urls = [](const std::string& a, const std::string& b) {
        return R"({"deviceData":[{"url":")" + a + R"(","status":1},{"url":")" + b +
               R"(","status":)" + (b.empty() ? "0" : "1") + R"(}],"language":1})";
    };
    ASSERT_TRUE(session.acknowledged(0x01, 0x06, urls(first, ""))) << session.json();
    ASSERT_TRUE(session.acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})"))
        << session.json();

    root.write("no-threads", "");
    const std::string label = "#2 " + host + "/live ...ond2";
    struct Case {
        const char* name;
        uint8_t code, sub;
        std::string request;
        std::string answer;  // the acknowledgement's message
        std::string status;  // a line of `mediacore_cmd status` afterwards ("" none)
        std::string story;   // a line of the appliance's story ("" none)
    };
    const Case cases[] = {
        {"record start: the file's writer has no thread", 0x08, 0x01,
         R"({"language":1,"isStart":true})",
         "record failed: no thread could be started for the recording",
         "record     off (no thread could be started for the recording)",
         "recording refused: no thread could be started for the recording"},
        {"a destination added during the push: tried again every 3 s", 0x01, 0x06,
         urls(first, second), "success", "", ""},
        {"the push asked on again with it", 0x01, 0x05, R"({"ispush":true,"language":1})",
         "success", label + "  not started (no thread could be started for it), trying every 3 s",
         "push to " + label + ": not started (no thread could be started for it)"},
        {"NDI|HX output on", 0x04, 0x02, R"({"isPush":true,"language":1})",
         "ndi failed: no thread could be started for the NDI|HX sender", "ndi        off", ""},
        {"a new format that channel 0 cannot start on, nor on the old one", 0x01, 0x00,
         R"({"bitrate_Select":1,"display_mode_Select":"0","res_Select":"0","language":1,)"
         R"("res_width":1280,"res_height":720,"res_freq":30})",
         "encoder failed: no thread could be started for encode channel 0; nor for the format it "
         "ran, which is tried again every 3 s",
         "(not encoding: no thread could be started for encode channel 0, trying again every 3 "
         "s)",
         "no thread could be started for encode channel 0, trying again every 3 s"},
        {"record start without channel 0", 0x08, 0x01, R"({"language":1,"isStart":true})",
         "record failed: encode channel 0 does not run: no thread could be started for it, "
         "trying again every 3 s",
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer =
            session.ask(0xE0, c.code, c.sub, c.request, std::chrono::seconds(90));
        EXPECT_NE(answer.find(R"("msg":")" + c.answer + "\""), std::string::npos) << answer;
        std::string status;
        if (!c.status.empty()) {
            EXPECT_TRUE(wait_until([&] {
                return (status = status_of(session)).find(c.status) != std::string::npos;
            })) << status;
        }
        if (!c.story.empty()) {
            EXPECT_TRUE(wait_until([&] {
                return root.read("tmp/appliance.log").find(c.story) != std::string::npos;
            })) << root.read("tmp/appliance.log");
        }
    }
    EXPECT_EQ(engine_test::programme_recording(root.path() + "/" + engine_test::kUsbRecordFolder),
              "")
        << "no file is left by a recording that could not run";
    EXPECT_NE(root.read("tmp/vaskolt.log")
                  .find("rtmp " + label + ": no thread could be started for it; trying every 3 s"),
              std::string::npos);

    // The push while channel 0 has no thread is held: the push query (what the control program,
    // the PC and the cloud hear), the status, the log and the story all say it off, and why.
    const std::string held =
        "encode channel 0 does not run: no thread could be started for it, "
        "trying again every 3 s";
    const std::string query = session.ask(0xE1, 0x01, 0x01, R"({"language":1})");
    for (const char* member : {R"("pushStatus":"false")", R"("val":"0")", R"("timeDuration":"0")"})
        EXPECT_NE(query.find(member), std::string::npos) << member << " in " << query;
    const std::string held_status = status_of(session);
    EXPECT_NE(held_status.find("push       off (held: " + held + "; goes on once it runs)"),
              std::string::npos)
        << held_status;
    EXPECT_EQ(held_status.find("connected"), std::string::npos) << held_status;
    EXPECT_TRUE(wait_until([&] {
        return root.read("tmp/vaskolt.log").find("push off: " + held) != std::string::npos &&
               root.read("tmp/appliance.log").find("push off (held: " + held) != std::string::npos;
    })) << root.read("tmp/appliance.log");

    // Threads can be started again: channel 0 encodes on the format it ran, and the destination
    // has its thread (it only connects: nothing listens).
    std::remove(file.c_str());
    std::string status;
    EXPECT_TRUE(wait_until(
        [&] {
            status = status_of(session);
            return status.find("format     640x360 at 30/s, 4096 kbit/s (encoding)") !=
                       std::string::npos &&
                   status.find(label + "  connect") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << status;
    EXPECT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})"))
        << session.json();
    // The held push went on by itself, its time counted from then.
    EXPECT_NE(status.find("push       on for "), std::string::npos) << status;
    EXPECT_NE(session.ask(0xE1, 0x01, 0x01, R"({"language":1})").find(R"("pushStatus":"true")"),
              std::string::npos);
    EXPECT_NE(root.read("tmp/vaskolt.log").find("push on again: encode channel 0 runs"),
              std::string::npos);
}

}  // namespace
