// A push destination's connection in the appliance's story, end to end: the engine pushes to
// nginx, nginx is stopped and started again on the same port, and the story tells the connection
// made, the connection lost and the connection made again, in that order, whether the engine
// finds the server back before its next look or after it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "mediacore/tests/support/engine_session.h"
#include "platform/testing/nginx_rtmp.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PushStoryE2e, ADestinationLostAndFoundAgainIsTold) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    SandboxRoot root;
    engine_test::EngineSession session{root};
    ASSERT_EQ(session.start(R"({"wight":640,"height":360,"fps":30,"BitRate":1000})"), "");
    const std::string urls = R"({"deviceData":[{"url":")" + nginx.url("story") +
                             R"(","status":1},{"url":"rtmp://","status":0},)"
                             R"({"url":"rtmp://","status":0},{"url":"rtmp://","status":0}]})";
    ASSERT_TRUE(session.acknowledged(0x01, 0x06, urls)) << session.json();
    ASSERT_TRUE(session.acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})"))
        << session.json();

    const std::string story_path = root.path() + "/tmp/appliance.log";
    const auto told_after = [&](const std::string& what, size_t from, size_t* at) {
        return wait_until(
            [&] {
                const std::string story = file_text(story_path);
                const size_t found = story.find(what, from);
                if (found == std::string::npos) return false;
                *at = found;
                return true;
            },
            std::chrono::seconds(90));
    };
    size_t connected_at = 0;
    ASSERT_TRUE(told_after(": connected\n", 0, &connected_at))
        << file_text(story_path) << session.engine().output();

    nginx.stop();
    ASSERT_TRUE(nginx.start());
    size_t lost_at = 0;
    ASSERT_TRUE(told_after(": connection lost, connect", connected_at + 1, &lost_at))
        << file_text(story_path) << session.engine().output();
    // Found again before the next look (the same line says "connected again") or after it (a
    // line of its own).
    size_t again_at = 0;
    if (file_text(story_path).compare(lost_at, 34, ": connection lost, connected again") != 0) {
        EXPECT_TRUE(told_after(": connected\n", lost_at, &again_at))
            << file_text(story_path) << session.engine().output();
    }
    std::printf("%s", lines_with(file_text(story_path), {"push to"}).c_str());
    ASSERT_TRUE(session.acknowledged(0x01, 0x05, R"({"ispush":false,"language":1})"))
        << session.json();
}

}  // namespace
