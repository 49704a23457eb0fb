// The RTSP server stand-in: a real listener, client notices, and what it does with pushed frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testing/port_probe.h"
#include "platform/testing/sandbox.h"
#include "platform/xop/xop.h"
#include "platform/xop/xop_sim.h"

namespace {

using testing_support::tcp_connect_loopback;
using testing_support::wait_until;

TEST(XopSim, ClientsAreNoticedAndFramesDumpedPerChannel) {
    testing_support::SandboxRoot root;
    // The recorder is shared by the whole process, so frames pushed by earlier tests must go
    // before they are counted here.
    xop_sim::reset();
    xop::EventLoop loop(1);
    auto server = xop::RtspServer::Create(&loop);
    const int port = testing_support::free_tcp_port();
    ASSERT_TRUE(server->Start("127.0.0.1", static_cast<uint16_t>(port)));
    auto second = xop::RtspServer::Create(&loop);
    EXPECT_FALSE(second->Start("127.0.0.1", static_cast<uint16_t>(port)));  // taken

    // The climbing component checks the cleaning of the dump path: the files read at the end lie
    // under live/_/x.
    xop::MediaSession* session = xop::MediaSession::CreateNew("live/../x");
    EXPECT_TRUE(session->AddSource(xop::channel_0, xop::H264Source::CreateNew(60)));
    // The channel is taken. The refused source has already been deleted by AddSource, so there is
    // nothing to free here.
    EXPECT_FALSE(session->AddSource(xop::channel_0, xop::H265Source::CreateNew(60)));
    EXPECT_TRUE(session->AddSource(xop::channel_1, xop::AACSource::CreateNew(48000, 2, true)));
    std::mutex lock;
    std::vector<std::string> events;
    // Callbacks run on the server's own thread, hence the lock. They capture locals by reference,
    // which is sound because Stop() joins that thread before the test returns.
    session->AddNotifyConnectedCallback([&](xop::MediaSessionId, std::string ip, uint16_t) {
        std::lock_guard<std::mutex> l(lock);
        events.push_back("connect " + ip);
    });
    session->AddNotifyDisconnectedCallback([&](xop::MediaSessionId, std::string ip, uint16_t) {
        std::lock_guard<std::mutex> l(lock);
        events.push_back("disconnect " + ip);
    });
    // From here the server owns the session, and RemoveSession deletes it.
    const xop::MediaSessionId id = server->AddSession(session);
    ASSERT_NE(id, 0u);

    const int client = tcp_connect_loopback(port);
    ASSERT_GE(client, 0);
    // Waiting for the connect notice before closing fixes the order of the two events compared
    // below.
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> l(lock);
        return events.size() == 1;
    }));
    close(client);
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> l(lock);
        return events.size() == 2;
    }));
    EXPECT_EQ(events, (std::vector<std::string>{"connect 127.0.0.1", "disconnect 127.0.0.1"}));

    xop::AVFrame video(3);
    std::memcpy(video.buffer.get(), "abc", 3);
    video.type = xop::VIDEO_FRAME_I;
    video.timestamp = 9000;
    xop::AVFrame audio(2);
    std::memcpy(audio.buffer.get(), "de", 2);
    audio.type = xop::AUDIO_FRAME;
    EXPECT_TRUE(server->PushFrame(id, xop::channel_0, video));
    EXPECT_TRUE(server->PushFrame(id, xop::channel_1, audio));
    // An unknown session is refused before anything is recorded, so exactly two frames are
    // expected.
    EXPECT_FALSE(server->PushFrame(id + 1, xop::channel_0, video));
    const auto pushed = xop_sim::pushed();
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0].type, 1);
    EXPECT_EQ(pushed[0].timestamp, 9000u);
    EXPECT_EQ(pushed[1].channel, 1);
    EXPECT_EQ(root.read("tmp/rtsp-out/live/_/x/video.h264"), "abc");
    EXPECT_EQ(root.read("tmp/rtsp-out/live/_/x/audio.aac"), "de");
    server->Stop();
    server->RemoveSession(id);
    // Stop() has closed the listening socket, so a new connection must fail.
    EXPECT_LT(tcp_connect_loopback(port), 0);
}

}  // namespace
