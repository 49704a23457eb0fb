/*
 * Checks the engine's start-up as a list of replaceable steps, and the parts that steer it. The
 * order tests hand vaskolt_pemo_dax_init a set of steps that only record themselves, then compare
 * the recorded names and the printed text with fixed values. The later tests call single steps of
 * engine_startup_default() directly, so they work on the process-wide configuration, channel plan
 * and command hold, and must leave these as they found them or reset. The address watch is tested
 * as one pass over plain strings, without a network interface.
 */
#include "mediacore/app/engine_startup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/app/heartbeat.h"
#include "mediacore/app/ndi_address_watch.h"
#include "mediacore/commands/vaskolt_sdk_ui.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/runtime/config_ctrl.h"
#include "platform/testing/sandbox.h"

namespace {

// A start-up whose every step only notes its name.
struct RecordedStartup {
    std::vector<std::string> steps;
    int heartbeat_spawn_result = 0;
    int watcher_spawn_result = 0;

    // The returned steps all capture this object by pointer, so it must outlive them and stay at
    // the same address while the start-up runs.
    EngineStartup make() {
        EngineStartup s;
        // The name is noted before the result is returned, so a start that fails still leaves its
        // entry in steps.
        s.spawn = [this](ThreadBody body) {
            if (body == heartbeat_thread) {
                steps.push_back("thread heartbeat");
                return heartbeat_spawn_result;
            }
            if (body == ndi_address_watch_thread) {
                steps.push_back("thread address watcher");
                return watcher_spawn_result;
            }
            // An unknown thread body adds a name that kOrder lacks, so a newly added thread fails
            // the order tests until it is listed here.
            steps.push_back("thread ?");
            return 0;
        };
        // Only the pointer to the name is kept, which is enough because the callers pass string
        // literals.
        auto note = [this](const char* name) { return [this, name] { steps.push_back(name); }; };
        // The order of these assignments means nothing: sdk_ui_init is set before outputs_install
        // here, yet kOrder expects "outputs" first. The sequence comes from vaskolt_pemo_dax_init
        // alone.
        s.fpga_regs_map = note("fpga_regs_map");
        s.rtmp_pusher_ctrl_init = note("rtmp_pusher_ctrl_init");
        s.rtmp_pusher_enable = note("rtmp_pusher_set_enable");
        s.sdk_ui_init = note("vaskolt_sdk_ui_init");
        s.outputs_install = note("outputs");
        s.fpga_audio_start = note("fpga_audio_ctrl");
        s.record_init = note("recorder");
        s.encoder_start = note("EncoderCtrl");
        s.decoder_start = note("DecoderCtrl");
        s.uac_audio_start = note("uac_audio_ctrl");
        s.uvc_camera_start = note("uvc_camera_ctrl");
        s.audio_play_start = note("audio_play_ctrl");
        s.serve_commands = note("serve commands");
        return s;
    }
};

const std::vector<std::string> kOrder = {"thread heartbeat",
                                         "fpga_regs_map",
                                         "rtmp_pusher_ctrl_init",
                                         "rtmp_pusher_set_enable",
                                         "outputs",
                                         "vaskolt_sdk_ui_init",
                                         "thread address watcher",
                                         "fpga_audio_ctrl",
                                         "recorder",
                                         "EncoderCtrl",
                                         "DecoderCtrl",
                                         "uac_audio_ctrl",
                                         "uvc_camera_ctrl",
                                         "audio_play_ctrl",
                                         "serve commands"};

TEST(EngineStartup, StepsRunInTheirFixedOrder) {
    RecordedStartup recorded;
    ::testing::internal::CaptureStdout();
    vaskolt_pemo_dax_init(recorded.make());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorded.steps, kOrder);
    EXPECT_EQ(out, "Init vaskolt_pemo_dax_init...\r\nInit init_tcp_heart...\r\n");
}

TEST(EngineStartup, ThreadsThatCannotStartDoNotStopTheStartUp) {
    RecordedStartup recorded;
    // Any value but 0 counts as a failed start; EAGAIN is what pthread_create returns when the
    // system is short of resources for another thread.
    recorded.heartbeat_spawn_result = EAGAIN;
    recorded.watcher_spawn_result = EAGAIN;
    ::testing::internal::CaptureStdout();
    vaskolt_pemo_dax_init(recorded.make());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorded.steps, kOrder);
    // Only the heartbeat's failure is reported.
    EXPECT_EQ(out,
              "Init vaskolt_pemo_dax_init...\r\nInit init_tcp_heart...\r\n"
              "create thread failed...\r\n");
}

TEST(EngineStartup, TheProgrammeRecordsAtTheCommonSettingsUntilThePanelSays) {
    cfg_common_t& common = config_ctrl::instance()->cfg_common;
    // The configuration is shared by the whole process, so its four values are kept here and put
    // back before the checks.
    const int32_t saved[4] = {common.wight, common.height, common.fps, common.BitRate};
    common.wight = 1280;
    common.height = 720;
    common.fps = 30;
    common.BitRate = 6000;
    // Start from an empty plan, so that what is read from channel 0 can only come from
    // record_init.
    channel_plan::instance().reset();
    engine_startup_default().record_init();
    // This is a copy, so restoring the configuration below cannot change what is checked.
    const RecordChannelSettings main = channel_plan::instance().get(0);
    common.wight = saved[0];
    common.height = saved[1];
    common.fps = saved[2];
    common.BitRate = saved[3];
    EXPECT_EQ(main.enable, 1);
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 720);
    EXPECT_EQ(main.fps, 30);
    EXPECT_EQ(main.bitrate, 6000);
    // Only channel 0, the programme, is switched on by the step; the others stay off.
    for (int chn = 1; chn < channel_plan::kChannels; ++chn)
        EXPECT_FALSE(channel_plan::instance().enabled(chn)) << chn;
    channel_plan::instance().reset();
}

TEST(AddressWatch, FollowsTheAddressAndStartsTheOutputOnlyForANewOneWhileOn) {
    struct Case {
        const char* known;
        const char* current;
        bool ndi_switch;
        bool start;
        const char* known_after;
    };
    const Case cases[] = {
        {"", "192.168.1.5", true, true, "192.168.1.5"},  // eth0 got its address while on
        // Switched on by a command (which started the sender): the address it followed while
        // off is unchanged, so the sender is not started a second time.
        {"192.168.1.5", "192.168.1.5", true, false, "192.168.1.5"},
        {"192.168.1.5", "10.0.0.2", true, true, "10.0.0.2"},  // address changed
        {"192.168.1.5", "", true, false, "192.168.1.5"},      // eth0 lost its address
        {"", "192.168.1.5", false, false, "192.168.1.5"},     // off: the address is followed
        {"192.168.1.5", "10.0.0.2", false, false, "10.0.0.2"},
    };
    for (const auto& c : cases) {
        // Each case needs its own string, because the pass writes to it.
        std::string known = c.known;
        EXPECT_EQ(ndi_address_watch_pass(known, c.current, c.ndi_switch), c.start)
            << c.known << " -> " << c.current;
        EXPECT_EQ(known, c.known_after);
    }
}

// The command port opens in the middle of the start-up; a request that came then is served only
// once the last step has run (the default start-up holds before the port opens). Without a hold
// the command thread serves at once.
TEST(EngineStartup, RequestsWaitForTheWholeStartUp) {
    std::atomic<bool> serving{false};
    std::thread free_thread([&] {
        command_serving_wait();
        serving = true;
    });
    // With no hold in place the wait returns by itself; if it did not, this join would hang.
    free_thread.join();
    EXPECT_TRUE(serving);

    serving = false;
    // The hold has to be set before the thread exists, or the thread could pass the wait first.
    command_serving_hold();
    std::thread held([&] {
        command_serving_wait();
        serving = true;
    });
    EXPECT_FALSE(testing_support::wait_until([&] { return serving.load(); },
                                             std::chrono::milliseconds(200)));
    engine_startup_default().serve_commands();
    // This must not be an ASSERT: leaving the test before the join would destroy a joinable
    // std::thread, which ends the process.
    EXPECT_TRUE(testing_support::wait_until([&] { return serving.load(); }));
    held.join();
}

}  // namespace
