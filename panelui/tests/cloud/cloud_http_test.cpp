/*
 * Tests the cloud's HTTP posts at two levels: the readers of answer text on their own, and whole
 * posts sent to a local HTTPS server. The fixture passes the host and CA through environment
 * variables, which the code takes up at cloud_settings_reload(), and marks the MQTT session online
 * because no post goes out without it. A test runs a post in its own thread with cloud_post_run(),
 * or asks for one through the request functions and waits until cloud_posts_running() is zero.
 * Results are read from the bind info and, after main_tasks_run(), from the stream addresses.
 */
#include "panelui/cloud/cloud_http.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "common/time_util.h"
#include "panelui/cloud/cloud_answers.h"
#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/main_tasks.h"
#include "panelui/engine/stream_addrs.h"
#include "panelui/tests/support/test_nginx.h"
#include "panelui/tests/support/test_tls.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

// The return value tells whether a data object was read, not whether its members were usable: nine
// characters give true with no code but user 78, and mistyped members give true with neither
// value.
TEST(CloudAnswers, BindCodeAnswers) {
    struct Case {
        const char* name;
        std::string chunk;
        bool read;
        const char* code;
        int32_t user;
    };
    const Case cases[] = {
        {"eight characters", R"({"code":0,"data":{"code":"AB12CD34","userid":77}})", true,
         "AB12CD34", 77},
        {"nine characters keep the user id", R"({"data":{"code":"AB12CD345","userid":78}})", true,
         "", 78},
        {"text around the object", R"(xx{"data":{"code":"Q1","userid":5}}yy)", true, "Q1", 5},
        {"no closing brace", R"({"data":{"code":"Q1","userid":5)", false, "", 0},
        {"brace only as the first byte", "}", false, "", 0},
        {"data not an object", R"({"data":"x"})", false, "", 0},
        {"mistyped members", R"({"data":{"code":12,"userid":"9"}})", true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new info for each case, so values cannot carry over from the case before.
        ZelBindInfo info;
        EXPECT_EQ(bind_answer_read(c.chunk.data(), c.chunk.size(), &info), c.read);
        EXPECT_STREQ(info.code, c.code);
        EXPECT_EQ(info.user_id, c.user);
    }
}

// One good member is enough for the answer to be read: rtmp fills index 0, while the unusable
// flv_play and m3u8 leave indexes 1 and 2 absent.
TEST(CloudAnswers, CreateAddrMembersMissingMistypedOrEmptyStayAbsent) {
    const std::string chunk =
        R"({"data":{"rtmp":"rtmp://push.example/live/key1","flv_play":"","m3u8":5}})";
    CreateAddrAnswer answer;
    ASSERT_TRUE(create_addr_answer_read(chunk.data(), chunk.size(), &answer));
    EXPECT_TRUE(answer.present[0]);
    EXPECT_EQ(answer.value[0], "rtmp://push.example/live/key1");
    EXPECT_FALSE(answer.present[1]);
    EXPECT_FALSE(answer.present[2]);
}

// Posts against an HTTPS server of the test's own.
struct CloudPosts : ::testing::Test {
    // Declared before the server, which is built from it; members are destroyed in reverse order,
    // so the certificates outlast the server.
    TestTls tls;
    std::unique_ptr<TestNginx> server;
    void SetUp() override {
        ASSERT_TRUE(tls.ok());
        cloud_http_global_init();
        server = std::make_unique<TestNginx>(tls);
        server->answer_post("/pemo/code", R"({"code":0,"data":{"code":"K9X2","userid":4242}})");
        server->answer_post("/pemo/reset", R"({"code":0})");
        server->answer_post("/api/no_auth/createAddr",
                            R"({"data":{"rtmp":"rtmp://push.test/live/secretkey","m3u8":""}})");
        ASSERT_TRUE(server->start());
        // Both variables must be set before the reload below, which is what brings them into use.
        setenv("PEMO_CLOUD_HOST", server->host_setting().c_str(), 1);
        setenv("PEMO_TLS_CA", tls.ca_cert().c_str(), 1);
        cloud_settings_reload();
        zel_mqtt_online_set(true);
    }
    // Going offline first keeps further posts from starting; the wait then lets running workers
    // end before the variables they depend on are removed.
    void TearDown() override {
        zel_mqtt_online_set(false);
        wait_until([] { return cloud_posts_running() == 0; }, std::chrono::seconds(30));
        unsetenv("PEMO_CLOUD_HOST");
        unsetenv("PEMO_TLS_CA");
        cloud_settings_reload();
    }
};

TEST_F(CloudPosts, BindCodeAndCreateAddrReachTheirStores) {
    EXPECT_EQ(cloud_post_run(CloudPost::Bind), 1);
    EXPECT_STREQ(zel_bind_info_get().code, "K9X2");
    EXPECT_EQ(zel_bind_info_get().user_id, 4242);
    // This answer carries no bind data, so the code found empty afterwards was cleared by the post
    // and not by reading the answer.
    EXPECT_EQ(cloud_post_run(CloudPost::Reset), 1);
    EXPECT_STREQ(zel_bind_info_get().code, "");  // cleared before the reset

    EXPECT_EQ(cloud_post_run(CloudPost::CreateAddr), 1);
    EXPECT_EQ(main_tasks_run(), 1);  // the store is set on the main thread
    // The address lands in cloud[0], the same index that rtmp has in the parsed answer.
    EXPECT_EQ(stream_addrs_get().cloud[0].url, "rtmp://push.test/live/secretkey");
    EXPECT_TRUE(server->access_log().find("POST /pemo/code") != std::string::npos);
}

TEST_F(CloudPosts, NothingWhileOffline) {
    zel_mqtt_online_set(false);
    EXPECT_EQ(cloud_post_run(CloudPost::Bind), 0);
    // A failed post returns 0 as well, so the server's log is what proves that no request was
    // sent.
    EXPECT_EQ(server->access_log().find("POST"), std::string::npos);
}

TEST_F(CloudPosts, AnUntrustedCertificateEndsThePost) {
    // Only the client's CA changes; server and answers stay as in SetUp, which ties the failure to
    // the certificate check.
    setenv("PEMO_TLS_CA", tls.foreign_ca_cert().c_str(), 1);
    cloud_settings_reload();
    EXPECT_EQ(cloud_post_run(CloudPost::Bind), 0);
    EXPECT_STREQ(zel_bind_info_get().code, "");
}

// The request starts a worker and returns at once: the main loop keeps passing while the server
// holds the answer back, and the post ends by its own time-out.
TEST_F(CloudPosts, AStalledServerEndsThePostWhileTheMainLoopPasses) {
    setenv("PEMO_CLOUD_HOST", server->stalled_host_setting().c_str(), 1);
    cloud_settings_reload();
    const auto start = std::chrono::steady_clock::now();
    // Two different kinds, so neither is dropped because of the other, and both must return within
    // the one second.
    zel_reset_request();
    zel_bind_request();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    int passes = 0;
    EXPECT_TRUE(wait_until(
        [&] {
            ++passes;
            main_tasks_run();
            return cloud_posts_running() == 0;
        },
        std::chrono::seconds(30)));
    // The count rises before the check, so 1 would mean the posts had already ended at the first
    // look and the loop had shown nothing.
    EXPECT_GT(passes, 1);
}

// A post the service refuses, and a request dropped while one of its kind is in flight, each say so
// on a line of their own (the body alone said nothing of the failure, the drop nothing at all).
TEST_F(CloudPosts, AFailedOrDroppedPostSaysSo) {
    // A second server is needed because the fixture's own answers this path with success. It
    // shares the fixture's certificates, so the CA already set fits it too.
    TestNginx failing(tls);
    failing.answer_post("/pemo/reset", R"({"code":500,"msg":"internal"})", 500);
    ASSERT_TRUE(failing.start());
    struct Case {
        const char* name;
        std::string host;
        std::function<void()> act;
        const char* line;
    };
    const Case cases[] = {
        {"answered HTTP 500", failing.host_setting(),
         [] { EXPECT_EQ(cloud_post_run(CloudPost::Reset), 0); },
         "cloud post reset /pemo/reset failed: HTTP status 500\n"},
        {"a second bind code while one is in flight", server->stalled_host_setting(),
         [] {
             // The stalled server keeps the first request in flight; with one that answers at
             // once, the second might find nothing to collide with.
             zel_bind_request();
             zel_bind_request();
         },
         "cloud post bind code /pemo/code dropped: one is still in flight\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("PEMO_CLOUD_HOST", c.host.c_str(), 1);
        cloud_settings_reload();
        // Capture spans the act and the wait, since the workers print from their own threads and
        // may do so after the act has returned.
        testing::internal::CaptureStdout();
        c.act();
        EXPECT_TRUE(
            wait_until([] { return cloud_posts_running() == 0; }, std::chrono::seconds(30)));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

}  // namespace
