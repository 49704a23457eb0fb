// Stream puller against real inputs: a live stream that the RTMP push publishes to a private
// nginx-rtmp, and an MP4 file, which it reads to the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "mediacore/outputs/media/stream_puller.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/nginx_rtmp.h"

namespace {
using namespace testing_support;

struct Received {
    std::mutex mutex;
    std::vector<Unit> units;
    std::vector<int> rates;
    std::atomic<int> audio{0};
    void attach(Rtmp_Rtsp& p) {
        p.video_callback = [this](const uint8_t* d, int n, int, int, int rate, int) {
            std::lock_guard<std::mutex> lock(mutex);
            units.emplace_back(d, d + n);
            rates.push_back(rate);
        };
        p.audio_callback = [this](const uint8_t*, int) { ++audio; };
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return units.size();
    }
};

bool annex_b(const Unit& u) {
    return (u.size() > 4 && u[0] == 0 && u[1] == 0 && u[2] == 0 && u[3] == 1) ||
           (u.size() > 3 && u[0] == 0 && u[1] == 0 && u[2] == 1);
}
}  // namespace

TEST(StreamPuller, MasksCredentialsAndStreamKeys) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"rtmp://live.example/app/secretkey", "rtmp://live.example/app/****"},
        {"rtmp://user:pw@host:1935/app/key?token=abc", "rtmp://****@host:1935/app/****?****"},
        {"rtsp://admin:1234@10.0.0.2/stream1", "rtsp://****@10.0.0.2/stream1"},
        {"/tmp/file.mp4", "/tmp/file.mp4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stream_puller_masked_url(c.url), c.shown);
    EXPECT_EQ(stream_puller_round_rate(30000, 1001), 25);
    EXPECT_EQ(stream_puller_round_rate(60, 1), 60);
    EXPECT_EQ(stream_puller_round_rate(0, 0), 0);
}

TEST(StreamPuller, ReadsAFileToItsEndAsAnnexBUnits) {
    TempDir dir;
    const std::string path = dir.path() + "/in.mp4";
    const auto units = make_h264_units(320, 240, 30, 45, 15);
    const auto aac = make_aac_frames(1000, 60);
    record_mp4_set_close_wait_ms(0);
    record_mp4_ffmpeg* w = record_mp4_ffmpeg_init(path.c_str(), 30, 320, 240, 48000, 2);
    ASSERT_NE(w, nullptr);
    for (size_t i = 0; i < units.size(); ++i) {
        ASSERT_EQ(
            record_mp4_ffmpeg_write_video(w, units[i].data(), static_cast<int>(units[i].size()),
                                          1000 + static_cast<int64_t>(i) * 1000 / 30),
            1);
        if (i < aac.size())
            record_mp4_ffmpeg_write_audio(w, aac[i].data(), static_cast<int>(aac[i].size()),
                                          1000 + static_cast<int64_t>(i) * 1024 * 1000 / 48000);
    }
    record_mp4_ffmpeg_wirte_trailer(w);

    // The puller goes first (its end joins its thread), then what its thread fills.
    Received got;
    Rtmp_Rtsp puller;
    got.attach(puller);
    ASSERT_EQ(ffmpeg_rtmp_rtsp_init(&puller, path.c_str()), 0);
    // The read loop ends by itself at the end of the file.
    ASSERT_TRUE(wait_until([&] { return !puller.thread_active && !puller.running; },
                           std::chrono::seconds(20)));
    ASSERT_EQ(got.count(), units.size());
    for (const Unit& u : got.units)
        EXPECT_TRUE(annex_b(u));
    EXPECT_GT(got.audio.load(), 0);
    EXPECT_EQ(puller.m_h265, 0);
    EXPECT_EQ(ffmpeg_rtmp_rtsp_init(&puller, (dir.path() + "/missing.mp4").c_str()), -1);
}

TEST(StreamPuller, ReadsTheRtmpPushFromNginxAt30) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    const int kFps = 30;
    const auto units = make_h264_units(320, 240, kFps, kFps * 2, kFps);
    const auto aac = make_aac_frames(1000, 94);
    ASSERT_FALSE(units.empty());
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    const std::string url = nginx.url("pull");
    rtmp_pusher_all_url_config_change(url.c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(wait_until([] { return rtmp_pusher_connection_count() == 1; }));

    std::atomic<bool> feeding{true};
    std::atomic<size_t> pushed{0};
    // Ended and joined however the test ends, a failed assertion included.
    struct Feeder {
        std::atomic<bool>& feeding;
        std::thread thread;
        ~Feeder() {
            feeding = false;
            if (thread.joinable()) thread.join();
        }
    } feeder{feeding, {}};
    feeder.thread = std::thread([&] {
        const auto start = std::chrono::steady_clock::now();
        size_t v = 0, a = 0;
        while (feeding) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            if (v * 1000.0 / kFps <= ms) {
                const Unit& u = units[v % units.size()];
                rtmp_pusher_push_video(u.data(), static_cast<int>(u.size()));
                pushed = ++v;
            }
            if (a * 1024 * 1000.0 / 48000 <= ms) {
                const Unit& f = aac[a % aac.size()];
                rtmp_pusher_push_audio(f.data(), static_cast<int>(f.size()));
                ++a;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    {
        Received got;
        Rtmp_Rtsp puller;
        got.attach(puller);
        // The stream exists once the push has sent its first key unit.
        ASSERT_TRUE(wait_until([&] { return ffmpeg_rtmp_rtsp_init(&puller, url.c_str()) == 0; },
                               std::chrono::seconds(30)));
        EXPECT_EQ(puller.rtmp_category, 1);
        // A live read follows the push: it never holds more units than were pushed, however
        // loaded the machine is.
        bool ahead = false;
        ASSERT_TRUE(wait_until(
            [&] {
                const size_t n = got.count();
                ahead = ahead || n > pushed.load();
                return n >= 120;
            },
            std::chrono::seconds(60)));
        EXPECT_FALSE(ahead);
        ffmpeg_rtmp_rtsp_uninit(&puller);
        std::lock_guard<std::mutex> lock(got.mutex);
        for (const Unit& u : got.units)
            EXPECT_TRUE(annex_b(u));
        // The reported rate is the stream's announced one (the push announces 60).
        EXPECT_EQ(got.rates.back(), 60);
        EXPECT_GT(got.audio.load(), 0);
    }
    feeding = false;
    feeder.thread.join();
    rtmp_pusher_ctrl_uninit();
}
