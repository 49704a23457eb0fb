// The RTSP server outputs against the server stand-in: inert hand-overs, the queue bound, key
// and ADTS tables, client notices, stop and a taken port; the demo end to end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "mediacore/outputs/rtsp/rtsp_server.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/host_paths.h"
#include "platform/testing/port_probe.h"
#include "platform/testing/sandbox.h"
#include "platform/xop/xop_sim.h"

namespace {

using testing_support::occurrences;
using testing_support::tcp_connect_loopback;
using testing_support::wait_until;

std::vector<uint8_t> rtsp_unit_with_nal(uint8_t nal, size_t size = 32) {
    std::vector<uint8_t> unit(size, 0x11);
    unit[0] = unit[1] = unit[2] = 0;
    unit[3] = 1;
    unit[4] = nal;
    return unit;
}

class RtspServer : public ::testing::Test {
  protected:
    void SetUp() override {
        xop_sim::reset();
        // A client of an earlier case may have raised a notice its server never cleared.
        rtsp_queues().rtsp_server_error_main_flag = 0;
        rtsp_queues().rtsp_server_error_sub_flag = 0;
        port_ = testing_support::free_tcp_port();
        host::set_port(8554, port_);
    }
    void TearDown() override {
        xop_sim::set_hold(false);
        rtsp_server_stop();
        if (server_.valid()) server_.wait();
    }
    void start() {
        server_ =
            std::async(std::launch::async, [] { return rtsp_server_init("pgm", "", true, false); });
        ASSERT_TRUE(wait_until([] { return rtsp_server_is_running() != 0; }));
        ASSERT_TRUE(wait_until([this] {
            const int fd = tcp_connect_loopback(port_);
            if (fd >= 0) close(fd);
            return fd >= 0;
        }));
    }
    testing_support::SandboxRoot root_;
    int port_ = 0;
    std::future<int> server_;
};

TEST_F(RtspServer, HandOversAllocateNothingWhileNotStarted) {
    const auto unit = rtsp_unit_with_nal(0x67);
    const uint64_t before = rtsp_handover_allocations();
    rtsp_push_main_video(unit.data(), static_cast<int>(unit.size()), 1280, 720);
    rtsp_push_audio(unit.data(), 10);
    rtsp_push_sub_video(unit.data(), static_cast<int>(unit.size()), 1280, 720);
    rtsp_push_sub_audio(unit.data(), 10);
    EXPECT_EQ(rtsp_handover_allocations(), before);
    EXPECT_EQ(rtsp_queues().rtsp_main_video_queue.size(), 0);
}

TEST_F(RtspServer, QueueTakes249WaitingFramesAndDropsAt250) {
    start();
    xop_sim::set_hold(true);
    const auto unit = rtsp_unit_with_nal(0x41);
    rtsp_push_main_video(unit.data(), static_cast<int>(unit.size()), 1280, 720);
    ASSERT_TRUE(wait_until([] { return xop_sim::held_pushes() == 1; }));  // the sender is stuck
    for (int i = 0; i < 249; ++i)
        rtsp_push_main_video(unit.data(), static_cast<int>(unit.size()), 1280, 720);
    EXPECT_EQ(rtsp_queues().rtsp_main_video_queue.size(), 249);
    rtsp_push_main_video(unit.data(), static_cast<int>(unit.size()), 1280, 720);
    EXPECT_EQ(rtsp_queues().rtsp_main_video_queue.size(), 250);  // 249 waiting: queued
    const uint64_t before = rtsp_handover_allocations();
    rtsp_push_main_video(unit.data(), static_cast<int>(unit.size()), 1280, 720);
    EXPECT_EQ(rtsp_queues().rtsp_main_video_queue.size(),
              250);  // 250 waiting: dropped before allocating
    EXPECT_EQ(rtsp_handover_allocations(), before);
}

TEST(RtspAdts, HeaderBytesFollowTheFrameLength) {
    struct Case {
        int raw;
        std::vector<uint8_t> bytes;  // empty: refused
    } cases[] = {
        {0, {0xFF, 0xF9, 0x4C, 0x80, 0x00, 0xFF, 0xFC}},
        {100, {0xFF, 0xF9, 0x4C, 0x80, 0x0D, 0x7F, 0xFC}},
        {2041, {0xFF, 0xF9, 0x4C, 0x81, 0x00, 0x1F, 0xFC}},
        {8184, {0xFF, 0xF9, 0x4C, 0x83, 0xFF, 0xFF, 0xFC}},
        {8185, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        uint8_t header[7] = {};
        const int result = rtsp_make_adts_header(header, c.raw);
        if (c.bytes.empty()) {
            EXPECT_EQ(result, -1) << c.raw;
        } else {
            EXPECT_EQ(result, 0) << c.raw;
            EXPECT_EQ(std::vector<uint8_t>(header, header + 7), c.bytes) << c.raw;
        }
    }
}

TEST(RtspKey, MainAndSubKeyTables) {
    struct Case {
        std::vector<uint8_t> unit;
        bool main_h264, main_h265, sub;
    } cases[] = {
        {rtsp_unit_with_nal(0x67), true, true, true},     // SPS
        {rtsp_unit_with_nal(0x65), false, false, false},  // IDR slice alone
        {rtsp_unit_with_nal(0x41), false, false, false},
        {rtsp_unit_with_nal(0x02), false, false, false},  // H.265 trailing picture: not key
        {rtsp_unit_with_nal(0x40), false, true, true},    // H.265 VPS
        {rtsp_unit_with_nal(0x27), true, true, true},
        {{0, 0, 0, 1}, false, false, false},  // too short to have byte 4
    };
    for (const Case& c : cases) {
        const int size = static_cast<int>(c.unit.size());
        EXPECT_EQ(rtsp_main_is_key(c.unit.data(), size, false), c.main_h264) << size;
        EXPECT_EQ(rtsp_main_is_key(c.unit.data(), size, true), c.main_h265) << size;
        EXPECT_EQ(rtsp_sub_is_key(c.unit.data(), size), c.sub) << size;
    }
}

TEST_F(RtspServer, SendersPushTypedFramesAndAdtsWrappedAudio) {
    start();
    const auto key = rtsp_unit_with_nal(0x67), other = rtsp_unit_with_nal(0x41);
    const std::vector<uint8_t> aac(200, 0x21), too_long(8185, 0x21);
    rtsp_push_main_video(key.data(), static_cast<int>(key.size()), 1280, 720);
    rtsp_push_main_video(other.data(), static_cast<int>(other.size()), 1280, 720);
    rtsp_push_audio(too_long.data(), static_cast<int>(too_long.size()));
    rtsp_push_audio(aac.data(), static_cast<int>(aac.size()));
    ASSERT_TRUE(
        wait_until([] { return xop_sim::pushed_count(0) == 2 && xop_sim::pushed_count(1) == 1; }));
    std::vector<xop_sim::PushedFrame> video, audio;
    for (auto& f : xop_sim::pushed())
        (f.channel == 0 ? video : audio).push_back(f);
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].type, 1);
    EXPECT_EQ(video[0].data, key);
    EXPECT_EQ(video[1].type, 2);
    EXPECT_EQ(video[0].suffix, "live/pgm");
    ASSERT_EQ(audio.size(), 1u);  // the frame past 13 bits of ADTS length is not sent
    EXPECT_EQ(audio[0].type, 17);
    EXPECT_EQ(audio[0].size, 207u);
    uint8_t header[7];
    rtsp_make_adts_header(header, 200);
    EXPECT_EQ(std::vector<uint8_t>(audio[0].data.begin(), audio[0].data.begin() + 7),
              std::vector<uint8_t>(header, header + 7));
}

TEST_F(RtspServer, StopFreesWhatIsStillQueued) {
    start();
    xop_sim::set_hold(true);
    const auto unit = rtsp_unit_with_nal(0x41);
    for (int i = 0; i < 10; ++i) {
        rtsp_push_main_video(unit.data(), static_cast<int>(unit.size()), 1280, 720);
        rtsp_push_audio(unit.data(), static_cast<int>(unit.size()));
    }
    ASSERT_TRUE(wait_until([] { return xop_sim::held_pushes() == 2; }));
    EXPECT_EQ(rtsp_queues().rtsp_main_video_queue.size(), 9);
    rtsp_server_stop();
    xop_sim::set_hold(false);
    ASSERT_EQ(server_.get(), 0);
    EXPECT_EQ(rtsp_queues().rtsp_main_video_queue.size(), 0);
    EXPECT_EQ(rtsp_queues().rtsp_main_audio_queue.size(), 0);
    EXPECT_EQ(xop_sim::pushed_count(0), 1u);  // only the frame in hand; the rest were freed
    const uint64_t before = rtsp_handover_allocations();
    rtsp_push_main_video(unit.data(), static_cast<int>(unit.size()), 1280, 720);
    EXPECT_EQ(rtsp_handover_allocations(), before);
}

TEST_F(RtspServer, ClientGivesOneFlagClearedLine) {
    ::testing::internal::CaptureStdout();
    // A wait that fails below ends the test: the capture must end with it, or the next test that
    // captures aborts the whole program. What was captured (the server's lines and the failure
    // itself) then goes to the error output, so the failure can be read.
    struct CaptureEnd {
        bool open = true;
        ~CaptureEnd() {
            if (open) std::fprintf(stderr, "%s", ::testing::internal::GetCapturedStdout().c_str());
        }
    } capture;
    server_ =
        std::async(std::launch::async, [] { return rtsp_server_init("pgm", "", true, false); });
    // The server's lines are read from the captured output as they are written (the server
    // flushes each line): watching the flag itself misses the notice when this thread is held up
    // longer than the monitor's two passes on a busy machine.
    const auto printed_so_far = [] {
        std::ifstream captured("/proc/self/fd/1");
        return std::string(std::istreambuf_iterator<char>(captured), {});
    };
    // The one client comes once the play URL is printed, as a player would: the server listens
    // before its session exists, and a client accepted in between is a client of no session.
    ASSERT_TRUE(wait_until(
        [&] { return printed_so_far().find("Play URL_url_main") != std::string::npos; }));
    int fd = -1;
    ASSERT_TRUE(wait_until([&] { return (fd = tcp_connect_loopback(port_)) >= 0; }));
    ASSERT_TRUE(wait_until([&] {
        const std::string printed = printed_so_far();
        return occurrences(printed, "RTSP MAIN client connect") == 1 &&
               occurrences(printed, "rtsp_server_error_main_flag = false\r") == 1;
    }));
    EXPECT_EQ(rtsp_queues().rtsp_server_error_main_flag.load(), 0);
    // No second notice follows within the time a second line would take.
    EXPECT_FALSE(wait_until([] { return rtsp_queues().rtsp_server_error_main_flag.load() != 0; },
                            std::chrono::milliseconds(400)));
    close(fd);
    rtsp_server_stop();
    server_.wait();
    capture.open = false;
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(out, "RTSP MAIN client connect, ip=127.0.0.1, port="), 1u) << out;
    EXPECT_EQ(occurrences(out, "rtsp_server_error_main_flag = false\r"), 1u) << out;
    EXPECT_NE(out.find("Play URL_url_main:rtsp://127.0.0.1:" + std::to_string(port_) + "/live/pgm"),
              std::string::npos);
}

TEST_F(RtspServer, TakenPortGivesTheMessageAndNothingRuns) {
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    host::set_port(8554, port);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rtsp_server_init("pgm", "", true, false), -1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("RTSP Server listen on " + std::to_string(port) + " failed.\n"),
              std::string::npos);
    EXPECT_EQ(rtsp_server_is_running(), 0);
    const auto unit = rtsp_unit_with_nal(0x67);
    const uint64_t before = rtsp_handover_allocations();
    rtsp_push_main_video(unit.data(), static_cast<int>(unit.size()), 1280, 720);
    EXPECT_EQ(rtsp_handover_allocations(), before);

    // The demo reports it with its exit code.
    int status = 0;
    testing_support::run_capture(
        "PEMO_DEVICE_ROOT='" + root_.path() + "' PEMO_PORT_8554=" + std::to_string(port) + " '" +
            testing_support::build_dir() + "/bin/rtsp_demo' --name x --seconds 1 2>&1",
        &status);
    EXPECT_NE(status, 0);
    close(taken);
}

TEST_F(RtspServer, DemoDumpIsPlayableH264AndAac) {
    int status = -1;
    const std::string out = testing_support::run_capture(
        "PEMO_DEVICE_ROOT='" + root_.path() + "' PEMO_PORT_8554=" + std::to_string(port_) + " '" +
            testing_support::build_dir() + "/bin/rtsp_demo' --name pgm --seconds 5 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    const std::string folder = root_.path() + "/tmp/rtsp-out/live/pgm/";
    const auto video = testing_support::ffprobe(folder + "video.h264");
    EXPECT_EQ(video.video_codec, "h264");
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(video.height, 720);
    std::string errors;
    EXPECT_TRUE(testing_support::ffmpeg_decodes_cleanly(folder + "video.h264", &errors)) << errors;
    const auto audio = testing_support::ffprobe(folder + "audio.aac");
    EXPECT_EQ(audio.audio_codec, "aac");
    EXPECT_EQ(audio.sample_rate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_NEAR(audio.duration, 5.0, 0.3);
}

}  // namespace
