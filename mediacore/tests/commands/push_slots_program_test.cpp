// The running engine pushing to four destinations whose masked labels look alike (keys of four
// characters or fewer, keys sharing their last four): `mediacore_cmd status`, the log and the
// appliance's story tell each apart by its slot, and a destination's state is told once, not
// again every second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "mediacore/tests/support/engine_session.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

TEST(PushSlotsProgram, DestinationsWhoseKeysLookAlikeAreToldApartBySlot) {
    SandboxRoot root;
    engine_test::EngineSession session(root);
    ASSERT_EQ(session.start(R"({"wight":640,"height":360,"fps":30,"BitRate":2048})"), "");
    // Nothing listens on the port: each destination fails its connect, for a reason of its own.
    const std::string host = "127.0.0.1:" + std::to_string(free_tcp_port());
    const std::string keys[] = {"one", "two", "abcd1234", "wxyz1234"};
    const std::string labels[] = {"#1 " + host + "/live ****", "#2 " + host + "/live ****",
                                  "#3 " + host + "/live ...1234", "#4 " + host + "/live ...1234"};
    std::string list = R"({"deviceData":[)";
    for (const std::string& key : keys)
        list += R"({"url":"rtmp://)" + host + "/live/" + key + R"(","status":1},)";
    list.back() = ']';
    list += R"(,"language":1})";
    ASSERT_TRUE(session.acknowledged(0x01, 0x06, list)) << session.json();
    ASSERT_TRUE(session.acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})"))
        << session.json();

    const std::string status_command = build_dir() + "/bin/mediacore_cmd --port " +
                                       std::to_string(session.command_port()) + " status 2>&1";
    std::string status;
    EXPECT_TRUE(wait_until(
        [&] {
            status = run_capture(status_command);
            for (const std::string& label : labels)
                if (status.find("  " + label + "  connect failed (") == std::string::npos)
                    return false;
            return true;
        },
        std::chrono::seconds(60)))
        << status;
    std::printf("%s", status.c_str());
    EXPECT_TRUE(wait_until([&] {
        const std::string log = root.read("tmp/vaskolt.log");
        for (const std::string& label : labels)
            if (log.find("rtmp " + label + ": connect failed (") == std::string::npos) return false;
        return true;
    })) << root.read("tmp/vaskolt.log");

    // Several tries later (every 3 s) each destination's failure is in the story once.
    const size_t first_tries = occurrences(session.engine().output(), "push url #4:");
    EXPECT_TRUE(wait_until(
        [&] { return occurrences(session.engine().output(), "push url #4:") >= first_tries + 2; },
        std::chrono::seconds(60)));
    const std::string story = root.read("tmp/appliance.log");
    std::printf("%s", lines_with(story, {"push"}).c_str());
    for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        EXPECT_EQ(occurrences(story, "push to " + label + ": "), 1u) << story;
    }
    EXPECT_EQ(occurrences(story, "connection lost"), 0u) << story;
}

}  // namespace
