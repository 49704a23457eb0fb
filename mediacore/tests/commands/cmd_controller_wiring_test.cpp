// The command handlers against the engine's own controllers (not doubles), so that what a
// controller reports reaches the acknowledgement: the recording and RTMP push controllers, the
// encode channel controller (no codec device here, so channel 0 never takes pictures) and the
// stand-in of the NDI|HX output, which starts nothing and must be answered as a failure.
#include <gtest/gtest.h>

#include <string>

#include "mediacore/encoder/encoder_ctrl.h"
#include "mediacore/inputs/uac/uac_audio_ctrl.h"
#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/outputs/record/recorder.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/tests/support/cmd_test_harness.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/command_runner.h"

namespace {

using cmd_test::Harness;
using testing_support::run_capture;

constexpr uint64_t GB = 1000ull * 1000 * 1000;
const uint64_t kWiringPanel = cmd_test::sender(41000);

std::string wiring_ask(Harness& h, uint8_t cmd, uint8_t code, uint8_t sub,
                       const std::string& json) {
    return cmd_test::ask(h, kWiringPanel, cmd, code, sub, json);
}

bool acknowledged_ok(const std::string& answer) {
    return answer.find(R"("code":"0")") != std::string::npos;
}

// The engine's table with an encode channel 0 that runs (no codec device runs here).
void with_running_encoder() {
    CommandControllers& c = command_controllers();
    c.restart_main_channel = [] { return 0; };
    c.main_channel_running = [] { return true; };
    c.restart_layers = [] { return 0; };
}

class ControllerWiring : public ::testing::Test {
  protected:
    void SetUp() override {
        record_mp4_set_close_wait_ms(50);
        command_controllers() = command_controllers_default();
        ctrl.set_monitor_tick_ms(10);
        host::clear_recorded();
    }
    void TearDown() override {
        // A command may have restarted an encode channel: its thread must not outlive the test.
        EncoderCtrl::instance()->StopMainChannel();
        EncoderCtrl::instance()->StopEncode();
        ctrl.reset_for_tests();
        ctrl.set_disk_probe(nullptr);
        ctrl.set_monitor_tick_ms(1000);
    }
    Harness h;  // installs doubles; the engine's own table replaces them in SetUp
    recorder& ctrl = recorder::instance();
};

TEST_F(ControllerWiring, RecordingOutcomeOfTheControllerIsAcknowledged) {
    struct Case {
        const char* name;
        uint64_t free;  // 0: no disk at all
        bool ok;
    };
    const Case cases[] = {{"no disk", 0, false},
                          {"disk full", 100ull * 1000 * 1000, false},
                          {"disk with room", 10 * GB, true}};
    testing_support::TempDir disk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrl.set_disk_probe([&] {
            if (c.free == 0) return std::vector<RecordDisk>{};
            return std::vector<RecordDisk>{{disk.path(), 32 * GB, c.free}};
        });
        with_running_encoder();
        channel_plan::instance().update(0, {1, 1920, 1080, 60, 8192});
        const std::string started =
            wiring_ask(h, 0xE0, 0x08, 0x01, R"({"language":1,"isStart":true})");
        EXPECT_EQ(acknowledged_ok(started), c.ok) << started;
        const std::string state = wiring_ask(h, 0xE1, 0x08, 0x00, R"({"language":1})");
        EXPECT_EQ(state.find(R"({"isStart":"true")") == 0, c.ok) << state;
        EXPECT_TRUE(acknowledged_ok(wiring_ask(h, 0xE0, 0x08, 0x01, R"({"isStart":false})")));
        EXPECT_FALSE(ctrl.recording());
    }
}

// With channel 0 not taking pictures (no codec device) nothing would feed a recording: it is
// refused before any disk is touched, the state query says off, and no file is left on the disk.
TEST_F(ControllerWiring, RecordStartWithoutAnEncoderIsRefused) {
    testing_support::TempDir disk;
    ctrl.set_disk_probe([&] { return std::vector<RecordDisk>{{disk.path(), 32 * GB, 10 * GB}}; });
    channel_plan::instance().update(0, {1, 1920, 1080, 60, 8192});
    const std::string started = wiring_ask(h, 0xE0, 0x08, 0x01, R"({"language":1,"isStart":true})");
    EXPECT_NE(started.find(R"("code":"4")"), std::string::npos) << started;
    EXPECT_NE(started.find(R"("msg":"record failed: )"), std::string::npos) << started;
    EXPECT_EQ(wiring_ask(h, 0xE1, 0x08, 0x00, R"({"language":1})").find(R"({"isStart":"false")"),
              0u);
    EXPECT_FALSE(ctrl.recording());
    EXPECT_EQ(run_capture("find '" + disk.path() + "' -type f | wc -l"), "0\n");
}

// "On" restarts the NDI|HX sender and is answered only once the sender reports itself working:
// the switch is stored and the query says on; "off" stops it and the query says off again.
TEST_F(ControllerWiring, NdiOutputOnIsAnsweredOnceTheSenderWorks) {
    const std::string on = wiring_ask(h, 0xE0, 0x04, 0x02, R"({"isPush":true,"language":1})");
    EXPECT_TRUE(acknowledged_ok(on)) << on;
    EXPECT_EQ(ndi_tx_status(), 1);
    EXPECT_EQ(wiring_ask(h, 0xE1, 0x04, 0x00, R"({"language":1})").find(R"({"isPush":"true")"), 0u);
    EXPECT_NE(h.common_json().find(R"("ndi_switch":true)"), std::string::npos);
    EXPECT_TRUE(acknowledged_ok(wiring_ask(h, 0xE0, 0x04, 0x02, R"({"isPush":false})")));
    EXPECT_EQ(ndi_tx_status(), 0);
    EXPECT_EQ(wiring_ask(h, 0xE1, 0x04, 0x00, R"({"language":1})").find(R"({"isPush":"false")"),
              0u);
}

// No codec device here: encode channel 0 cannot start on the new settings, so the request is
// answered "encoder failed" and undone: the file and the queries as before, and the channel set up
// again on the video it ran, also after a record channel request disabled the recorder's channel 0
// (which then holds no picture size).
TEST_F(ControllerWiring, MainVideoSettingsWithoutACodecDeviceAreRefusedAndUndone) {
    struct Case {
        const char* name;
        const char* before;  // a record channel request first, or none
        int enable_after;    // the recorder's channel 0 afterwards
    };
    const Case cases[] = {
        {"channel 0 recorded", nullptr, 1},
        {"channel 0 not recorded",
         R"({"isEnable":[0,0,0,0,0,0,0],"format":[0,0,0,0,0,0,0],"bitrate":[0,0,0,0,0,0,0],)"
         R"("resolution":[{},{},{},{},{},{},{}]})",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What encode channel 0 runs: the common settings' video and the recorder's channel 0.
        cfg_common_t& common = config_ctrl::instance()->cfg_common;
        common.wight = 1920;
        common.height = 1080;
        common.fps = 60;
        common.BitRate = 8192;
        channel_plan::instance().update(0, {1, 1920, 1080, 60, 8192});
        ASSERT_EQ(save_common(), 0);
        if (c.before) {
            ASSERT_TRUE(acknowledged_ok(wiring_ask(h, 0xE0, 0x08, 0x02, c.before)));
        }
        const std::string file_before = h.common_json();
        const std::string query_before = wiring_ask(h, 0xE1, 0x01, 0x00, R"({"language":1})");
        const std::string answer = wiring_ask(
            h, 0xE0, 0x01, 0x00,
            R"({"bitrate_Select":1,"display_mode_Select":0,"res_Select":1,"res_width":1280,)"
            R"("res_height":720,"res_freq":50})");
        EXPECT_NE(answer.find(R"("code":"4")"), std::string::npos) << answer;
        EXPECT_NE(answer.find(R"("msg":"encoder failed: )"), std::string::npos) << answer;
        const RecordChannelSettings plan = channel_plan::instance().get(0);
        EXPECT_EQ(plan.enable, c.enable_after);
        EXPECT_EQ(plan.width, 1920);
        EXPECT_EQ(plan.height, 1080);
        EXPECT_EQ(plan.fps, 60);
        EXPECT_EQ(plan.bitrate, 8192);
        EXPECT_EQ(h.common_json(), file_before);
        EXPECT_EQ(wiring_ask(h, 0xE1, 0x01, 0x00, R"({"language":1})"), query_before);
        EXPECT_FALSE(EncoderCtrl::instance()->MainChannelRunning());
        EncoderCtrl::instance()->StopMainChannel();
    }
}

TEST_F(ControllerWiring, RecordSettingsReachTheRecorderInKilobitsPerSecond) {
    with_running_encoder();
    const std::string request =
        R"({"isEnable":[1,0,0,1,0,0,0],"format":[1,1,1,1,1,1,1],"bitrate":[3,3,3,0,3,3,3],)"
        R"("resolution":[{"width":1280,"height":720,"freq":50},{},{},)"
        R"({"width":1920,"height":1080,"freq":30},{},{},{}]})";
    EXPECT_TRUE(acknowledged_ok(wiring_ask(h, 0xE0, 0x08, 0x02, request)));
    const RecordChannelSettings main = channel_plan::instance().get(0);
    EXPECT_EQ(main.enable, 1);
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.fps, 50);
    EXPECT_EQ(main.bitrate, 8192);
    const RecordChannelSettings input3 = channel_plan::instance().get(3);
    EXPECT_EQ(input3.enable, 1);
    EXPECT_EQ(input3.height, 1080);
    EXPECT_EQ(input3.bitrate, 2048);
    EXPECT_EQ(channel_plan::instance().get(1).enable, 0);
}

// The push module's thread had not been started here: the push-on starts it (as it does in an
// engine whose start-up found no thread for it), and it takes the URLs at its next pass.
TEST_F(ControllerWiring, PushOnHandsTheUrlsToThePushModule) {
    with_running_encoder();
    const uint32_t passes = rtmp_pusher_reconcile_generation();
    EXPECT_TRUE(acknowledged_ok(wiring_ask(
        h, 0xE0, 0x01, 0x06,
        R"({"deviceData":[{"url":"rtmp://127.0.0.1:1/live/k","status":1},{"status":0}]})")));
    EXPECT_TRUE(acknowledged_ok(wiring_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true})")));
    EXPECT_TRUE(testing_support::wait_until([&] {
        return rtmp_pusher_reconcile_generation() > passes && !rtmp_pusher_change_pending();
    }));
    // The push module is not enabled here: no destination reads as connected.
    EXPECT_NE(wiring_ask(h, 0xE1, 0x01, 0x01, R"({"language":1})").find(R"("val":"0")"),
              std::string::npos);
}

// Without an encoder the push module gets no URL (it would publish an empty stream).
TEST_F(ControllerWiring, PushOnWithoutAnEncoderIsRefused) {
    EXPECT_TRUE(acknowledged_ok(
        wiring_ask(h, 0xE0, 0x01, 0x06,
                   R"({"deviceData":[{"url":"rtmp://127.0.0.1:1/live/k","status":1}]})")));
    const std::string on = wiring_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true})");
    EXPECT_NE(on.find(R"("code":"4")"), std::string::npos) << on;
    EXPECT_NE(on.find(R"("msg":"push failed: )"), std::string::npos) << on;
    const std::string state = wiring_ask(h, 0xE1, 0x01, 0x01, R"({"language":1})");
    EXPECT_EQ(state.find(R"({"pushStatus":"false")"), 0u) << state;
    EXPECT_FALSE(config_ctrl::instance()->cfg_common.rtmp_switch.load());
}

TEST_F(ControllerWiring, CameraCommandsSetTheCameraAndMicrophoneRequests) {
    uvc_camera_ctrl& camera = *uvc_camera_ctrl::instance();
    uac_audio_ctrl& microphone = *uac_audio_ctrl::instance();
    auto status = [&] {
        h.clear_sent();
        h.send(kWiringPanel, cmd_test::frame_text_of(0xC1, 0x02, 0, 0, 0, 7));
        const std::vector<cmd_test::Answer> answers = h.answers(kWiringPanel);
        return answers.size() == 1 ? answers[0].frame.d3 : -1;
    };
    h.send(kWiringPanel, cmd_test::frame_text_of(0xC0, 0xE1, 1, 1, 0, 5));
    EXPECT_EQ(camera.enabled.load(), 1);
    EXPECT_EQ(camera.input_index.load(), 1);
    EXPECT_EQ(microphone.enabled.load(), 1);
    EXPECT_EQ(status(), 0);  // requested, but no camera captured yet
    camera.streaming = 1;
    EXPECT_EQ(status(), 2);
    h.send(kWiringPanel, cmd_test::frame_text_of(0xC0, 0xE1, 0, 1, 0, 6));
    EXPECT_EQ(camera.enabled.load(), 0);
    EXPECT_EQ(microphone.enabled.load(), 0);
    EXPECT_EQ(status(), 0);
    camera.streaming = 0;
}

}  // namespace
