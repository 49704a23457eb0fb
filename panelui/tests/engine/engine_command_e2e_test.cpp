// The control program's command layer against the real media engine: the four push URLs and push
// on go out through the stream-control link, the engine answers both, keeps the URLs in its
// common settings file, and the push-state query reads the state back. No encoder runs in the
// sandbox, so the engine refuses to push and says so.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/stream_link.h"
#include "platform/host_paths.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

class EngineCommandEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        command_port_ = testing_support::free_udp_port();
        host::set_port(10000, command_port_);
        host::set_port(9999, testing_support::free_tcp_port());
        // The SD card is mounted on the device; the engine makes its config folder there.
        root_.write("tmp/.keep", "");
        root_.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        const std::string engine = testing_support::build_dir() + "/bin/mediacore";
        ASSERT_TRUE(engine_.start({engine}, {}, root_.path() + "/engine.log", root_.path()));
        // The engine writes its settings file at start; its command port is open soon after.
        ASSERT_TRUE(wait_until([&] { return root_.exists(kCommonJson); })) << engine_.output();
        // A request sent before the engine's port is bound is lost and waited out in full.
        ASSERT_TRUE(wait_until([&] {
            return !testing_support::udp_bound_address(command_port_).empty();
        })) << engine_.output();
        ASSERT_TRUE(stream_link_init());
    }

    // Polls the link until the engine has answered the last frame sent.
    bool answered() {
        return wait_until([] {
            stream_link_poll();
            return stream_link().ack_serial == stream_link().tx_serial;
        });
    }

    // Sends a request; the engine may still be opening its port, so it is repeated a few times.
    template <typename Send>
    bool request(Send send) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!send()) return false;
            if (answered()) return true;
        }
        return false;
    }

    static constexpr const char* kCommonJson = "run/media/udisk-mmcblk0p1/config/common.json";
    testing_support::SandboxRoot root_;
    testing_support::ChildProcess engine_;
    int command_port_ = 0;
};

TEST_F(EngineCommandEndToEnd, PushUrlsAndPushOnAreStoredAndReadBack) {
    std::array<EngineStreamUrl, 4> urls{};
    urls[0] = {"rtmp://127.0.0.1:1/live/key-one", 0, true};
    urls[1] = {"rtmp://127.0.0.1:1/live/key-two", 0, false};
    urls[2] = {"rtmp://127.0.0.1:1/live/key-three", 0, true};
    urls[3] = {"", 0, false};
    ASSERT_TRUE(request([&] { return engine_stream_urls_send(urls); })) << engine_.output();
    ASSERT_TRUE(request([] { return engine_stream_push_send(true); })) << engine_.output();

    const std::string common = root_.read(kCommonJson);
    EXPECT_NE(common.find("\"rtmp_switch\":false"), std::string::npos) << common;
    EXPECT_NE(common.find("\"rtmp1_url\":\"rtmp://127.0.0.1:1/live/key-one\""), std::string::npos)
        << common;
    EXPECT_NE(common.find("\"rtmp3_url\":\"rtmp://127.0.0.1:1/live/key-three\""), std::string::npos)
        << common;

    engine_reply_state_reset();
    ASSERT_TRUE(request([] { return engine_push_status_query(); }));
    EXPECT_EQ(engine_push_status_get(), 0);
}

}  // namespace
