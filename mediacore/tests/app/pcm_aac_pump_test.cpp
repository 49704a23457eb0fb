// The audio pump against scripted audio modules: its start order, the clearing of stale capture,
// the 4096-byte hand-over and what it says while the mode names no channel.
#include "mediacore/app/pcm_aac_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "mediacore/audio/alsa/controller/audio_ctrl_all.h"

namespace {

struct Poll {
    int mode;
    bool state;
    size_t waiting;
};

struct Script {
    std::vector<Poll> polls;
    size_t at = 0;  // current poll
    std::vector<std::string> events;
    std::atomic<bool> running{true};
} g;

const Poll& now_poll() {
    return g.polls[g.at];
}

void test_delay(uint32_t ms) {
    if (ms != 1) {
        g.events.push_back("wait " + std::to_string(ms));
        return;
    }
    if (++g.at >= g.polls.size()) g.running = false;
}

PcmAacPumpOps scripted_ops() {
    PcmAacPumpOps ops;
    ops.player_start = [] { g.events.push_back("player start"); };
    ops.capture_init = [] { g.events.push_back("capture init"); };
    ops.mode_set = [](int mode) { g.events.push_back("mode " + std::to_string(mode)); };
    ops.mode_get = [] { return now_poll().mode; };
    ops.channel_has_state = [](int) { return now_poll().state; };
    ops.capture_clear = [] { g.events.push_back("clear@" + std::to_string(g.at)); };
    ops.capture_size = [] { return now_poll().waiting; };
    ops.capture_pop = [](uint8_t* data, size_t length) {
        for (size_t i = 0; i < length; ++i)
            data[i] = static_cast<uint8_t>(i);
        return length;
    };
    ops.player_queue2_push = [](const uint8_t* data, size_t length) {
        g.events.push_back("push " + std::to_string(length) + "@" + std::to_string(g.at) +
                           (data[4095] == 0xFF ? "" : " bad"));
        return true;
    };
    return ops;
}

TEST(PcmAacPump, ClearsFirstThenMovesWholeBlocks) {
    g.polls = {
        {3, true, 9000},   // 0: stale capture is dropped
        {3, true, 9000},   // 1: a block moves
        {3, true, 4095},   // 2: not a whole block yet
        {3, false, 9000},  // 3: the device went
        {3, true, 9000},   // 4: back: cleared again
        {0, true, 9000},   // 5: no channel: said once
        {7, true, 9000},   // 6: still none
        {1, true, 4096},   // 7: channel 1 with a state: cleared
        {1, true, 4096},   // 8: a block moves
    };
    set_test_delay(test_delay);
    testing::internal::CaptureStdout();
    pcm_aac_pump_run(scripted_ops(), g.running);
    const std::string out = testing::internal::GetCapturedStdout();
    set_test_delay(nullptr);

    EXPECT_EQ(g.events, (std::vector<std::string>{"player start", "wait 2000", "capture init",
                                                  "mode 3", "clear@0", "push 4096@1", "clear@4",
                                                  "clear@7", "push 4096@8"}));
    EXPECT_EQ(out,
              "task_run_pcm_aac channel=3 zel1pemo_audio_get_pcm_data_length = 9000\n"
              "NO NO........\n"
              "task_run_pcm_aac channel=1 zel1pemo_audio_get_pcm_data_length = 4096\n");
}

// With the engine's own modules (stand-ins until the ALSA layer lands) nothing is captured.
TEST(PcmAacPump, DefaultModulesWithoutADevice) {
    const PcmAacPumpOps ops = pcm_aac_pump_default_ops();
    EXPECT_FALSE(ops.channel_has_state(3));
    EXPECT_FALSE(ops.channel_has_state(1));
    ops.mode_set(kPcmAacCaptureMode);
    EXPECT_EQ(audio_ctrl_get_mode(), kPcmAacCaptureMode);
    EXPECT_EQ(ops.capture_size(), 0u);
}

}  // namespace
