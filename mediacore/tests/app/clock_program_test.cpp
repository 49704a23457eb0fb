// The engine as a process whose wall clock is set back and forward by an hour and by a day (a
// preload shifts its clock, never the machine's) while it pushes to a destination that closes
// every connection and records: it goes on trying the destination every 3 s, never sooner, its
// push and record times grow by the seconds that pass, and its status still says what it does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "mediacore/tests/support/engine_program.h"
#include "mediacore/tests/support/engine_session.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/child_process.h"
#include "platform/testing/clock_shift.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// A number that follows `key` in `text` ("timeDuration":"12" or "on for 12 s"); -1 when none.
long number_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    const char* p = text.c_str() + at + key.size();
    while (*p == '"' || *p == ':' || *p == ' ')
        ++p;
    if (*p < '0' || *p > '9') return -1;
    return std::strtol(p, nullptr, 10);
}

// A destination that takes each connection and closes it at once: every try of the engine is one
// connection, seen when the test looks.
class ClosingServer {
  public:
    ClosingServer() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                 listen(fd_, 16) == 0;
    }
    ~ClosingServer() { close(fd_); }
    bool bound() const { return bound_; }
    int port() const { return port_; }
    // Takes the connections that came since the last look; their count.
    size_t take() {
        size_t n = 0;
        for (int c; (c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++n)
            close(c);
        return n;
    }

  private:
    int fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int port_ = free_tcp_port();
    bool bound_ = false;
};

TEST(EngineProgramClock, ASetClockMovesNoRetryAndNoRunningTime) {
    SandboxRoot root;
    ClockShift shift;
    engine_test::EngineOptions options;
    options.engine_env = shift.env();
    engine_test::EngineSession session(root);
    ASSERT_EQ(session.start(R"({"wight":640,"height":360,"fps":30,"BitRate":2048})", options), "");
    ASSERT_TRUE(ClockShift::moves(session.engine().pid())) << "the preload is not in the engine";
    ASSERT_TRUE(
        session.acknowledged(0x08, 0x02, engine_test::programme_only_record_settings(640, 360, 30)))
        << session.json();
    ClosingServer server;
    ASSERT_TRUE(server.bound());
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live/clock1";
    ASSERT_TRUE(session.acknowledged(
        0x01, 0x06, R"({"deviceData":[{"url":")" + url + R"(","status":1}],"language":1})"))
        << session.json();
    ASSERT_TRUE(session.acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})"))
        << session.json();
    ASSERT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})"))
        << session.json();

    const auto status = [&] {
        return run_capture(build_dir() + "/bin/mediacore_cmd --port " +
                           std::to_string(session.command_port()) + " status 2>&1");
    };
    // A query's time, asked again until the answer names one (a loaded machine loses an answer
    // now and then); the last answer stays in `said`.
    std::string said;
    const auto seconds_of = [&](uint8_t code, uint8_t sub) {
        long value = -1;
        wait_until(
            [&] {
                said = session.ask(0xE1, code, sub, R"({"language":1})");
                return (value = number_after(said, "timeDuration")) >= 0;
            },
            std::chrono::seconds(20));
        return value;
    };
    const auto push_seconds = [&] { return seconds_of(0x01, 0x01); };
    const auto record_seconds = [&] { return seconds_of(0x08, 0x00); };
    size_t tries = 0;
    ASSERT_TRUE(wait_until([&] { return (tries += server.take()) >= 2; }))
        << session.engine().output();

    for (const ClockSet& s : clock_sets()) {
        SCOPED_TRACE(s.what);
        ReadingSpan first{Clock::now(), {}};
        const long push_before = push_seconds();
        ASSERT_GE(push_before, 0) << said;
        const long record_before = record_seconds();
        ASSERT_GE(record_before, 0) << said;
        first.answered = Clock::now();
        server.take();
        shift.set(s.seconds);
        // The tries as they come, each with the moment it was seen.
        std::vector<Clock::time_point> seen;
        const bool three = wait_until(
            [&] {
                for (size_t n = server.take(); n > 0; --n)
                    seen.push_back(Clock::now());
                return seen.size() >= 3;
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(three) << seen.size() << " tries after the clock was set";
        // Not sooner than every 3 s: two tries seen less than 2 s apart came early (the 1 s
        // allows for a try seen late on a loaded machine).
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i] - seen[i - 1], std::chrono::seconds(2)) << "try " << i;
        ReadingSpan second{Clock::now(), {}};
        const long push_after = push_seconds();
        const long record_after = record_seconds();
        second.answered = Clock::now();
        EXPECT_EQ(grown_as_time_passed(push_before, push_after, first, second), "") << "push time";
        EXPECT_EQ(grown_as_time_passed(record_before, record_after, first, second), "")
            << "record time";
        const std::string now = status();
        EXPECT_NE(now.find("trying every 3 s"), std::string::npos) << now;
        EXPECT_NE(now.find("push       on for"), std::string::npos) << now;
    }
    EXPECT_TRUE(session.engine().running());
}

}  // namespace
