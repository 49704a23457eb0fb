/*
 * Keeps an encode thread for each started channel and has it run the encoder application
 * repeatedly until the channel is stopped. The public starts and stops take start_stop_ and leave
 * the work to helpers that expect it to be held already; the mutex is not recursive, so a helper
 * must not call back into a public start or stop. The atomic flags carry the state between the
 * controller and its threads: the run flag asks a thread to go on, the failed flag records that a
 * run ended by itself, and encode_enable shows that a run takes pictures.
 */
#include "mediacore/encoder/encoder_ctrl.h"

#include <pthread.h>
#include <chrono>
#include <cstdio>
#include <string>

#include "mediacore/encoder/channel_gate.h"
#include "mediacore/encoder/encoder_app.h"
#include "mediacore/encoder/picture_handover.h"
#include "mediacore/encoder/vcu_config.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/runtime/logger.h"
#include "platform/thread_start.h"

namespace {
constexpr int kChannels = 4;
constexpr int kFirstInputVideoId = 1;
constexpr int kLastInputVideoId = 6;
}  // namespace

EncoderCtrl* EncoderCtrl::instance() {
    static EncoderCtrl* const object = new EncoderCtrl();
    return object;
}

EncoderCtrl::~EncoderCtrl() {
    std::lock_guard<std::mutex> turn(start_stop_);
    // A std::thread destroyed while still joinable terminates the process, so the channels are
    // stopped and joined before the members go.
    for (int c = kChannels - 1; c >= 0; --c)
        StopChannel(c);
}

int EncoderCtrl::AllocEncodeChannel(int chID, int videoID) {
    std::lock_guard<std::mutex> turn(start_stop_);
    return StartChannel(chID, videoID);
}

int EncoderCtrl::StartChannel(int chID, int videoID) {
    LOG_I("AllocEncodeChannel index:%d, videoid:%d", chID, videoID);
    if (chID < 0 || chID >= kChannels || run_flags_[chID]) return -1;
    run_flags_[chID] = 1;
    run_failed_[chID] = 0;
    // Permission is given before the thread exists, so the new run can enable its picture
    // hand-over as soon as it is ready.
    AllowEncodeEnable(chID, true);
    LOG_I("AllocEncodeChannel index:%d, videoid:%d", chID, videoID);
    std::shared_ptr<std::thread>& entry = threads_[chID];
    if (entry && entry->joinable()) entry->join();
    std::thread thread = host::thread_start(&EncoderCtrl::EncodeThread, this, chID, videoID);
    if (!thread.joinable()) {
        LOG_I("AllocEncodeChannel index:%d: no encode thread", chID);
        entry.reset();
        AllowEncodeEnable(chID, false);
        // Set before the run flag is cleared: MainChannelWithoutThread needs both, so once it sees
        // the flag cleared it also sees the reason.
        no_thread_[chID] = 1;
        run_flags_[chID] = 0;
        return -1;
    }
    no_thread_[chID] = 0;
    entry = std::make_shared<std::thread>(std::move(thread));
    return 0;
}

void EncoderCtrl::ClearChannelEncodeEnable(int chID) {
    AllowEncodeEnable(chID, false);
}

void EncoderCtrl::StopChannel(int chID) {
    ClearChannelEncodeEnable(chID);
    if (!run_flags_[chID]) return;
    // Must come before the join, because the thread leaves its loop only when it finds this flag
    // cleared. The join then lasts until the current application run returns.
    run_flags_[chID] = 0;
    std::shared_ptr<std::thread>& entry = threads_[chID];
    if (entry && entry->joinable()) entry->join();
    entry.reset();
}

int EncoderCtrl::StopEncode() {
    std::lock_guard<std::mutex> turn(start_stop_);
    StopLayers();
    return 0;
}

void EncoderCtrl::StopLayers() {
    LOG_I("StopEncode start");
    for (int c = 1; c < kChannels; ++c)
        StopChannel(c);
    LOG_I("StopEncode over");
}

int EncoderCtrl::StopMainChannel() {
    std::lock_guard<std::mutex> turn(start_stop_);
    StopMain();
    return 0;
}

void EncoderCtrl::StopMain() {
    // Withdrawn first, so that a stopped channel is not reported as wanted but without a thread.
    main_wanted_ = false;
    no_thread_[0] = 0;
    StopChannel(0);
}

int EncoderCtrl::StartMainChannel() {
    std::lock_guard<std::mutex> turn(start_stop_);
    StopMain();
    main_wanted_ = true;
    // The result is not passed on. If no thread was found, main_wanted_ and no_thread_ stay set,
    // and TryMainChannelAgain can pick the channel up.
    StartChannel(0, 0);
    return 0;
}

int EncoderCtrl::TryMainChannelAgain() {
    std::lock_guard<std::mutex> turn(start_stop_);
    // Tested again under the turn, because another caller may have started or stopped the channel
    // since this one looked.
    if (!MainChannelWithoutThread()) return 0;
    return StartChannel(0, 0);
}

int EncoderCtrl::RestartMainChannel() {
    StartMainChannel();
    return SetUpOutcome(0);
}

int EncoderCtrl::SetUpOutcome(int chID) {
    // Set-up takes a moment; a run that ends without taking pictures (no codec device, settings
    // the codec refuses) marks the channel failed. One still setting up at the deadline counts as
    // starting, not as failed.
    const auto until = std::chrono::steady_clock::now() + kSetUpWait;
    while (run_flags_[chID] && !run_failed_[chID] && !encode_enable[chID] &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A channel stopped during the wait also gives -1, as does one whose thread could not be
    // started.
    return run_flags_[chID] && !run_failed_[chID] ? 0 : -1;
}

bool EncoderCtrl::MainChannelRunning() {
    // Allocated is not enough: a run that cannot set up (no codec device) never enables its
    // picture hand-over, and nothing would reach the outputs.
    return run_flags_[0].load() != 0 && encode_enable[0].load() != 0;
}

bool EncoderCtrl::MainChannelStarting() {
    return run_flags_[0].load() != 0 && run_failed_[0].load() == 0 && encode_enable[0].load() == 0;
}

int EncoderCtrl::RestartLayers() {
    int channel = 1;
    {
        std::lock_guard<std::mutex> turn(start_stop_);
        StopLayers();
        // Channels are filled without gaps: with videos 2 and 5 enabled, channel 1 gets 2 and
        // channel 2 gets 5. Once three are placed, further enabled videos get no channel.
        for (int video = kFirstInputVideoId; video <= kLastInputVideoId && channel < kChannels;
             ++video) {
            if (!channel_plan::instance().enabled(video)) continue;
            StartChannel(channel++, video);
        }
    }
    // The set-up is awaited outside the turn: a stop meanwhile is not held up by it.
    int result = 0;
    // The waits follow one another, so three channels stuck in set-up can take up to 15 seconds. A
    // failure does not cut the loop short.
    for (int c = 1; c < channel; ++c)
        if (SetUpOutcome(c) != 0) result = -1;
    return result;
}

void EncoderCtrl::EncodeThread(int chID, int videoID) {
    const std::string name = "encode" + std::to_string(chID);
    pthread_setname_np(pthread_self(), name.c_str());
    LOG_I("EncodeThread start index:%d, videoid:%d", chID, videoID);
    // Read once per thread: a changed plan takes effect only when the channel is started again,
    // since the retries below reuse the same settings file.
    const RecordChannelSettings p = channel_plan::instance().get(videoID);
    vcu_config_data_init(videoID, p.width, p.height, p.fps, p.bitrate);
    if (run_flags_[chID]) {
        std::printf("EncoderCtrl start\n");
        char file[128];
        char ch[64];
        char video[64];
        std::snprintf(file, sizeof file, "/tmp/encode_%d.cfg", videoID);
        std::snprintf(ch, sizeof ch, "%d", chID);
        std::snprintf(video, sizeof video, "%d", videoID);
        // Points into the local buffers above, which outlive the loop, so each retry passes the
        // same seven words.
        const char* argv[] = {"", "-cfg", file, "--chID", ch, "--videoID", video};
        for (;;) {
            const AppMain app = app_main_.load();
            (app ? app : &EncoderAppMain)(7, argv);
            if (!run_flags_[chID]) break;
            // Reached only when the application returned without a stop. The mark stays through
            // later retries until StartChannel clears it.
            run_failed_[chID] = 1;
            std::printf("EncoderCtrl start\n");
            // The pause ends early when the channel is stopped meanwhile.
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(retry_ms_.load());
            while (run_flags_[chID] && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!run_flags_[chID]) break;
        }
    }
    LOG_I("EncodeThread exit index:%d, videoid:%d", chID, videoID);
}
