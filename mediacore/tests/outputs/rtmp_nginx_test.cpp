// The push module against a real nginx-rtmp on the loopback, read back from nginx's recordings.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "common/push_url.h"
#include "mediacore/outputs/h264/unit_clock.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/nginx_rtmp.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

struct NginxFlvTag {
    int type;
    uint32_t ts;
    std::vector<uint8_t> body;
};

std::vector<NginxFlvTag> read_flv_tags(const std::vector<uint8_t>& file) {
    std::vector<NginxFlvTag> tags;
    if (file.size() < 13 || file[0] != 'F' || file[1] != 'L' || file[2] != 'V') return tags;
    size_t pos = 13;
    while (pos + 11 <= file.size()) {
        const int type = file[pos] & 0x1F;
        const size_t size = (size_t(file[pos + 1]) << 16) | (file[pos + 2] << 8) | file[pos + 3];
        const uint32_t ts = (uint32_t(file[pos + 7]) << 24) | (file[pos + 4] << 16) |
                            (file[pos + 5] << 8) | file[pos + 6];
        if (pos + 11 + size > file.size()) break;
        tags.push_back(NginxFlvTag{
            type, ts,
            std::vector<uint8_t>(file.begin() + pos + 11, file.begin() + pos + 11 + size)});
        pos += 11 + size + 4;
    }
    return tags;
}

TEST(RtmpNginxTest, FiveSecondsToTwoUrlsAreRecordedAsPlayableFlv) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    const int kFps = 30, kSeconds = 5;
    const auto units = make_h264_units(320, 240, kFps, kFps * kSeconds, kFps);
    const auto aac = make_aac_frames(1000, kSeconds * 48000 / 1024 + 1);
    ASSERT_EQ(static_cast<int>(units.size()), kFps * kSeconds);

    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    const std::string one = nginx.url("one"), two = nginx.url("two");
    rtmp_pusher_all_url_config_change(one.c_str(), two.c_str(), nullptr, nullptr);
    ASSERT_TRUE(wait_until([] { return rtmp_pusher_connection_count() == 2; }));

    // Units go out at their pace; the push stamps each with its hand-over, so the recording spans
    // the time from the first unit to the last (5 s, longer when a busy machine holds this loop).
    const auto start = std::chrono::steady_clock::now();
    auto last_video = start;
    size_t v = 0, a = 0;
    while (v < units.size()) {
        const auto now = std::chrono::steady_clock::now() - start;
        const double ms = std::chrono::duration<double, std::milli>(now).count();
        if (v * 1000.0 / kFps <= ms) {
            rtmp_pusher_push_video(units[v].data(), static_cast<int>(units[v].size()));
            last_video = std::chrono::steady_clock::now();
            ++v;
        }
        if (a < aac.size() && a * 1024 * 1000.0 / 48000 <= ms) {
            rtmp_pusher_push_audio(aac[a].data(), static_cast<int>(aac[a].size()));
            ++a;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Both destinations are confirmed at the periodic reconciliation during the push.
    EXPECT_TRUE(wait_until([] { return rtmp_pusher_connected_mask() == 0b11; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rtmp_pusher_ctrl_uninit();
    nginx.stop();

    for (const std::string stream : {"one", "two"}) {
        SCOPED_TRACE(stream);
        const auto file = read_file(nginx.recording(stream));
        const auto tags = read_flv_tags(file);
        ASSERT_GE(tags.size(), 4u);
        // nginx records the two sequence headers first, then the frames (metadata is not
        // recorded; a live player sees it, see below).
        size_t first_av = 0;
        while (first_av < tags.size() && tags[first_av].type == 18)
            ++first_av;
        ASSERT_LT(first_av + 1, tags.size());
        const NginxFlvTag* avc = nullptr;
        const NginxFlvTag* aac_header = nullptr;
        for (size_t i = first_av; i < first_av + 2; ++i) {
            if (tags[i].type == 9) avc = &tags[i];
            if (tags[i].type == 8) aac_header = &tags[i];
        }
        ASSERT_NE(avc, nullptr);
        ASSERT_NE(aac_header, nullptr);
        EXPECT_EQ(avc->body[0], 0x17);
        EXPECT_EQ(avc->body[1], 0x00);
        EXPECT_EQ(aac_header->body, (std::vector<uint8_t>{0xAF, 0x00, 0x11, 0x90}));

        const ProbeResult probe = ffprobe(nginx.recording(stream));
        EXPECT_EQ(probe.video_codec, "h264");
        EXPECT_EQ(probe.width, 320);
        EXPECT_EQ(probe.height, 240);
        EXPECT_EQ(probe.audio_codec, "aac");
        EXPECT_EQ(probe.sample_rate, 48000);
        EXPECT_EQ(probe.channels, 2);
        // The last picture lasts one picture.
        const double pushed =
            std::chrono::duration<double>(last_video - start).count() + 1.0 / kFps;
        EXPECT_NEAR(probe.duration, pushed, 0.6) << "units pushed over " << pushed << " s";
        std::string errors;
        EXPECT_TRUE(ffmpeg_decodes_cleanly(nginx.recording(stream), &errors)) << errors;
    }
}

// Pushes the units in a loop at their pace until `done` holds or the deadline passes.
bool push_until(const std::vector<Unit>& units, int fps, const std::function<bool()>& done,
                std::chrono::seconds deadline) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t v = 0;; ++v) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() - start > deadline) return false;
        const Unit& unit = units[v % units.size()];
        rtmp_pusher_push_video(unit.data(), static_cast<int>(unit.size()));
        // The stream's own pace, as an encoder hands its units over (what is pushed, not a wait
        // for anything: `done` is the condition, with its deadline).
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / fps));
    }
}

// A player that joins during the push gets the metadata the way the publisher sent it. The push
// goes on until the player has read it (it needs a key frame and its own time to probe).
TEST(RtmpNginxTest, LivePlayerReadsTheMetadata) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    const int kFps = 30;
    const auto units = make_h264_units(320, 240, kFps, kFps, kFps);
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    const std::string one = nginx.url("one");
    rtmp_pusher_all_url_config_change(one.c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(wait_until([] { return rtmp_pusher_connection_count() == 1; }));
    std::atomic<bool> played{false};
    std::string player_tags;
    std::thread player([&] {
        player_tags = run_capture(
            "timeout 60 ffprobe -v error -show_entries format_tags "
            "-of default=noprint_wrappers=1 '" +
            one + "' 2>/dev/null");
        played = true;
    });
    EXPECT_TRUE(push_until(
        units, kFps, [&] { return played.load(); }, std::chrono::seconds(90)));
    player.join();
    rtmp_pusher_ctrl_uninit();
    EXPECT_NE(player_tags.find("TAG:copyright=vaskolt"), std::string::npos) << player_tags;
}

// The channel's format changes during the push (1280x720 at 30 to 1920x1080 at 50 on the device;
// smaller here): a player that joins afterwards reads the new size and rate from the metadata.
TEST(RtmpNginxTest, AFormatChangeDuringThePushSendsTheMetadataAgain) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    struct Format {
        int width, height, fps;
    };
    const Format before{320, 240, 30}, after{640, 360, 50};
    const auto first =
        make_h264_units(before.width, before.height, before.fps, before.fps, before.fps);
    const auto second = make_h264_units(after.width, after.height, after.fps, after.fps, after.fps);
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    const std::string one = nginx.url("one");
    rtmp_pusher_all_url_config_change(one.c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(wait_until([] { return rtmp_pusher_connection_count() == 1; }));
    // Units carry their channel's clock, as the encoder hands them over.
    UnitClock clock;
    auto push = [&clock](const Unit& unit, int fps) {
        clock.rate_num = static_cast<uint32_t>(fps);
        clock.rate_den = 1;
        rtmp_pusher_push_video(unit.data(), static_cast<int>(unit.size()), &clock);
        ++clock.picture;
        clock.time += kUnitClockHz / fps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / fps));
    };
    for (int round = 0; round < 2; ++round)
        for (const Unit& unit : first)
            push(unit, before.fps);
    std::atomic<bool> played{false};
    std::string player;
    std::thread probe;
    const auto start = std::chrono::steady_clock::now();
    for (size_t v = 0;
         !played && std::chrono::steady_clock::now() - start < std::chrono::seconds(90); ++v) {
        push(second[v % second.size()], after.fps);
        if (v == 0)  // the new format's first key unit has gone
            probe = std::thread([&] {
                player = run_capture(
                    "timeout 60 ffprobe -v error -select_streams v "
                    "-show_entries stream=width,height,avg_frame_rate:format_tags=width,height,"
                    "framerate -of default=noprint_wrappers=1 '" +
                    one + "' 2>/dev/null");
                played = true;
            });
    }
    probe.join();  // ffprobe ends by itself within its time-out
    rtmp_pusher_ctrl_uninit();
    for (const char* line : {"width=640", "height=360", "avg_frame_rate=50/1"})
        EXPECT_NE(player.find(line), std::string::npos) << line << "\n" << player;
}

// A server that goes away is noticed at a reconciliation pass although nothing is being sent
// (its bit clears within two passes), and a server that comes back is connected again.
TEST(RtmpNginxTest, StoppedServerClearsItsBitAndARestartedOneReconnects) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    const auto units = make_h264_units(320, 240, 30, 30, 30);
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    const std::string one = nginx.url("one");
    rtmp_pusher_all_url_config_change(one.c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(
        wait_until([] { return rtmp_pusher_connected_mask() == 1; }, std::chrono::seconds(20)));
    for (const Unit& unit : units)
        rtmp_pusher_push_video(unit.data(), static_cast<int>(unit.size()));

    nginx.stop();
    const uint32_t stopped_at = rtmp_pusher_reconcile_generation();
    ASSERT_TRUE(
        wait_until([] { return rtmp_pusher_connected_mask() == 0; }, std::chrono::seconds(30)));
    EXPECT_LE(rtmp_pusher_reconcile_generation() - stopped_at, 2u);

    ASSERT_TRUE(nginx.start());
    EXPECT_TRUE(
        wait_until([] { return rtmp_pusher_connected_mask() == 1; }, std::chrono::seconds(30)));
    rtmp_pusher_ctrl_uninit();
}

// Destinations that cannot be reached each show why: a port nothing listens on, and an
// application nginx does not have.
TEST(RtmpNginxTest, UnreachableDestinationsShowTheirOwnReason) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    const int closed = free_tcp_port();
    const std::string closed_url = "rtmp://127.0.0.1:" + std::to_string(closed) + "/live/x";
    std::string no_app = nginx.url("x");
    no_app.replace(no_app.find("/live/"), 6, "/nosuchapp/");
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    rtmp_pusher_all_url_config_change(closed_url.c_str(), no_app.c_str(), nullptr, nullptr);
    std::vector<RtmpDestinationStatus> list;
    ASSERT_TRUE(wait_until(
        [&] {
            list = rtmp_pusher_destinations();
            return list.size() == 2 && list[0].failing && list[1].failing;
        },
        std::chrono::seconds(30)));
    rtmp_pusher_ctrl_uninit();
    EXPECT_EQ(list[0].failure, "refused: nothing listens on 127.0.0.1:" + std::to_string(closed));
    EXPECT_NE(list[1].failure.find("unknown application"), std::string::npos) << list[1].failure;
}

// A server that accepts the TCP connection and never says a word: a listening socket that nobody
// reads (the kernel completes the connects).
class SilentServer {
  public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 64) != 0)
            return;
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(fd_); }
    std::string url() const { return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/silent"; }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Pushes `seconds` of units and AAC frames at their pace, measured from the wall clock.
void push_for(const std::vector<Unit>& units, const std::vector<Unit>& aac, int fps, int seconds) {
    const auto start = std::chrono::steady_clock::now();
    size_t v = 0, a = 0;
    for (;;) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (ms >= seconds * 1000.0) return;
        if (v * 1000.0 / fps <= ms) {
            const Unit& unit = units[v % units.size()];
            rtmp_pusher_push_video(unit.data(), static_cast<int>(unit.size()));
            ++v;
        }
        if (a * 1024 * 1000.0 / 48000 <= ms) {
            const Unit& frame = aac[a % aac.size()];
            rtmp_pusher_push_audio(frame.data(), static_cast<int>(frame.size()));
            ++a;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A destination that accepts and never answers takes nothing from another one: over 30 s nginx
// records at least 95 % of what it records when it is pushed to alone.
TEST(RtmpNginxTest, ASilentDestinationTakesNothingFromAnother) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    const int kFps = 30, kSeconds = 30;
    const auto units = make_h264_units(320, 240, kFps, kFps * 4, kFps);
    const auto aac = make_aac_frames(1000, 4 * 48000 / 1024);
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);

    struct Phase {
        const char* stream;
        bool with_silent;
    };
    for (const Phase phase : {Phase{"alone", false}, Phase{"beside", true}}) {
        const std::string healthy = nginx.url(phase.stream);
        const std::string quiet = silent.url();
        rtmp_pusher_all_url_config_change(phase.with_silent ? quiet.c_str() : nullptr,
                                          healthy.c_str(), nullptr, nullptr);
        ASSERT_TRUE(wait_until([] { return rtmp_pusher_connected_mask() == 0b10; },
                               std::chrono::seconds(30)));
        push_for(units, aac, kFps, kSeconds);
        // The silent destination was never confirmed.
        EXPECT_EQ(rtmp_pusher_connected_mask(), 0b10);
    }
    rtmp_pusher_all_url_config_change(nullptr, nullptr, nullptr, nullptr);
    rtmp_pusher_ctrl_uninit();
    nginx.stop();
    const size_t alone = read_file(nginx.recording("alone")).size();
    const size_t beside = read_file(nginx.recording("beside")).size();
    std::printf("nginx recorded %zu bytes pushed alone, %zu beside the silent destination\n", alone,
                beside);
    ASSERT_GT(alone, 100000u);
    EXPECT_GE(beside, alone * 95 / 100) << "alone " << alone << " beside " << beside;
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(nginx.recording("beside"), &errors)) << errors;
}

// The push URL rule against the RTMP client and a real server listening on 127.0.0.1 and [::1]:
// what the rule takes is pushed (the longest URL, an '@' in the stream name), and what it refuses
// for the client's sake would not reach the server: librtmp takes the user name of
// "user:pass@host" for the host and the '[' of a bracketed address for the whole host name.
TEST(RtmpNginxTest, PushUrlRuleAgreesWithTheRtmpClient) {
    NginxRtmp nginx;
    nginx.also_on_ipv6_loopback();
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module or the IPv6 loopback missing";
    const std::string port = std::to_string(nginx.port());
    const std::string head = "rtmp://127.0.0.1:" + port + "/live/";
    const std::string longest = head + std::string(kPushUrlMax - head.size(), 'k');
    struct Case {
        std::string url;
        bool pushed;
    };
    const Case cases[] = {
        {longest, true},
        {head + "k@1", true},
        {"rtmp://user:pass@127.0.0.1:" + port + "/live/u", false},
        {"rtmp://[::1]:" + port + "/live/v6", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(push_url_usable(c.url), c.pushed) << c.url;

    const auto units = make_h264_units(320, 240, 30, 30, 30);
    const auto aac = make_aac_frames(1000, 48000 / 1024);
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    rtmp_pusher_all_url_config_change(cases[0].url.c_str(), cases[1].url.c_str(),
                                      cases[2].url.c_str(), cases[3].url.c_str());
    std::vector<RtmpDestinationStatus> list;
    ASSERT_TRUE(wait_until(
        [&] {
            list = rtmp_pusher_destinations();
            return list.size() == 4 && list[0].connected && list[1].connected && list[2].failing &&
                   list[3].failing;
        },
        std::chrono::seconds(30)))
        << "connected mask " << rtmp_pusher_connected_mask();
    push_for(units, aac, 30, 2);
    std::printf("user and password: %s; bracketed IPv6 address: %s\n", list[2].failure.c_str(),
                list[3].failure.c_str());
    EXPECT_NE(list[2].failure.find("user"), std::string::npos) << "the user name as the host";
    EXPECT_EQ(list[3].failure, "unknown host [");
    rtmp_pusher_all_url_config_change(nullptr, nullptr, nullptr, nullptr);
    rtmp_pusher_ctrl_uninit();
    nginx.stop();
    EXPECT_FALSE(read_file(nginx.recording(std::string(kPushUrlMax - head.size(), 'k'))).empty());
    // nginx names the recording with the '@' escaped.
    EXPECT_FALSE(read_file(nginx.recording("k%401")).empty());
    EXPECT_TRUE(read_file(nginx.recording("u")).empty());
    EXPECT_TRUE(read_file(nginx.recording("v6")).empty());
}

}  // namespace
