// The encode channel controller: one thread per encode channel (0 the programme, 1-3 the inputs
// enabled for recording) that writes the channel's settings file once and runs the encoder
// application on it again and again (1 s apart) until the channel is stopped.
//
// Callers: the engine's start-up and the command thread, which may overlap (the command port
// opens before the start-up starts channel 0): their starts and stops take turns. A stop clears the
// channel's encode-enable byte under the start/stop hand-shake (channel_gate.h), clears the run
// flag and joins the thread, so it returns once the channel's run has finished its stream; a stop
// that comes while a run is still setting up is not lost.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class EncoderCtrl {
  public:
    // The one object, created on first use; never deleted.
    static EncoderCtrl* instance();
    EncoderCtrl() = default;
    ~EncoderCtrl();

    // Starts channel `chID` on video id `videoID`; -1 (nothing changes) when it already runs.
    int AllocEncodeChannel(int chID, int videoID);
    void ClearChannelEncodeEnable(int chID);
    // Stops channels 1-3; 0.
    int StopEncode();
    // Stops channel 0; 0.
    int StopMainChannel();
    // Stop channel 0, then start it on the programme; 0.
    int StartMainChannel();
    // The same, waiting for the run's set-up (at most kSetUpWait): -1 when it failed (no codec
    // device, settings refused), else 0.
    int RestartMainChannel();
    // True while channel 0 is allocated and its current run takes pictures from the logic.
    bool MainChannelRunning();
    // True while channel 0 is allocated and its first run since then is still setting up (a
    // restart after a video setting changed). Once a run has ended without taking pictures (no
    // codec device) the channel only tries again now and then: no longer starting.
    bool MainChannelStarting();
    // Stops channels 1-3, then gives the enabled input video ids (ascending) to channels 1-3 and
    // waits for their set-up as RestartMainChannel does: -1 when one failed, else 0.
    int RestartLayers();
    // True when the last start of channel `chID` found no thread for it (the system could not
    // start one); false once a start has its thread.
    bool NoThread(int chID) const { return chID >= 0 && chID < 4 && no_thread_[chID].load() != 0; }
    // True while channel 0 is wanted (started and not stopped since) and runs no thread, because
    // none could be started for it: TryMainChannelAgain starts it again.
    bool MainChannelWithoutThread() const {
        return main_wanted_.load() && !run_flags_[0].load() && no_thread_[0].load() != 0;
    }
    // Starts channel 0 again when it is without its thread, without waiting for its set-up: 0
    // when it has its thread now (or did not need one), -1 when there is still none.
    int TryMainChannelAgain();
    static constexpr std::chrono::seconds kSetUpWait{5};

    // For tests: whether a channel's run flag is set.
    bool Running(int chID) const { return chID >= 0 && chID < 4 && run_flags_[chID].load(); }
    // The encoder application a channel thread runs (tests put a stand-in here).
    using AppMain = int (*)(int argc, char const* const* argv);
    void SetAppMain(AppMain app) { app_main_ = app; }
    // The pause before a run is started again (1 s).
    void SetRetryMs(int ms) { retry_ms_ = ms; }

  private:
    // Starts and stops without taking the turn: the caller holds start_stop_.
    int StartChannel(int chID, int videoID);
    void StopChannel(int chID);
    void StopLayers();
    void StopMain();
    int SetUpOutcome(int chID);
    void EncodeThread(int chID, int videoID);

    std::atomic<uint8_t> run_flags_[4] = {};
    std::atomic<uint8_t> run_failed_[4] = {};  // a run ended since the allocation
    std::atomic<uint8_t> no_thread_[4] = {};   // the last allocation found no thread
    std::atomic<bool> main_wanted_{false};     // channel 0 started, not stopped since
    std::shared_ptr<std::thread> threads_[4];
    std::atomic<AppMain> app_main_{nullptr};
    std::atomic<int> retry_ms_{1000};
    // Held by each start and stop, never while a set-up is awaited.
    std::mutex start_stop_;
};
