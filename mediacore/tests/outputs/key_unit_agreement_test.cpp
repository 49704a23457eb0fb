// The recorder and the RTMP push see the same key units in one stream of libx264 units whose key
// units begin with SEI: the MP4 file's key packets and the FLV key frames fall on the same units.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "mediacore/outputs/record/record_channel.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

// Per video frame tag (sequence headers left out): true for a key frame.
std::mutex g_lock;
std::vector<bool> g_flv_keys;

void* open_link(const char*) {
    static int link;
    return &link;
}
int send_tag(void*, int type, const uint8_t* body, uint32_t size, uint32_t) {
    if (type == 9 && size > 1 && body[1] == 0x01) {
        std::lock_guard<std::mutex> lock(g_lock);
        g_flv_keys.push_back(body[0] == 0x17);
    }
    return 1;
}
void close_link(void*) {}
const RtmpLinkOps kCapture = {open_link, send_tag, close_link, nullptr};

size_t flv_frames() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_flv_keys.size();
}

TEST(KeyUnitAgreementTest, RecorderAndPushAgreeOnEveryKeyUnitOfSeiFirstUnits) {
    constexpr int kUnits = 60, kGop = 20;
    const std::vector<Unit> units = make_h264_units_sei_first(320, 240, 25, kUnits, kGop);
    ASSERT_EQ(units.size(), size_t(kUnits));
    record_mp4_set_close_wait_ms(10);

    rtmp_pusher_set_link_ops(&kCapture);
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    rtmp_pusher_all_url_config_change("rtmp://capture.example/live/key", nullptr, nullptr, nullptr);
    ASSERT_TRUE(wait_until([] { return rtmp_pusher_connection_count() == 1; }));

    TempDir dir;
    record_channel rec;
    ASSERT_EQ(rec.start(0, 320, 240, 25, dir.path()), RecordStart::Started);
    const std::string path = rec.file_path();
    // One unit at a time: the push queue is short and drops what does not fit.
    for (size_t i = 0; i < units.size(); ++i) {
        rec.push_video(units[i].data(), int(units[i].size()));
        rtmp_pusher_push_video(units[i].data(), int(units[i].size()));
        ASSERT_TRUE(wait_until([&] { return flv_frames() == i + 1; })) << i;
    }
    EXPECT_TRUE(wait_until([&] { return rec.video_queued() == 0; }));
    rec.stop();
    rtmp_pusher_ctrl_uninit();
    rtmp_pusher_set_link_ops(nullptr);

    const std::string flags = run_capture(
        "ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + path + "'");
    std::vector<bool> mp4_keys;
    for (size_t at = 0; at < flags.size(); at = flags.find('\n', at) + 1) {
        mp4_keys.push_back(flags[at] == 'K');
        if (flags.find('\n', at) == std::string::npos) break;
    }
    std::vector<bool> expected(kUnits, false);
    for (int i = 0; i < kUnits; i += kGop)
        expected[size_t(i)] = true;
    EXPECT_EQ(mp4_keys, expected);
    std::lock_guard<std::mutex> lock(g_lock);
    EXPECT_EQ(g_flv_keys, expected);
}

}  // namespace
