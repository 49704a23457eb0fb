// The decode channel controller: two decode channels (0 and 1) fed with H.264 packets by the NDI
// inputs and the USB cameras of the same number.
//
// A producer allocates a channel on the first sequence parameter set of its stream; allocation
// starts one thread that runs the decoder application on an argument vector built from the
// stream's size, rate and level, and the application's input feeder takes the packets out of the
// channel's queue. Producers hand packets with PushData; the copy is the queue's until PopData
// hands it to the feeder, which frees it with ReleasePacket.
//
// Threads: producers (NDI video threads, the USB camera thread) call AllocDecodeChannel and
// PushData; the engine's command thread calls DecodeStop, which blocks until the decoder
// application has returned; the feeder calls PopData, QueueSize and SetConsumerReady. A
// controller lock per channel keeps AllocDecodeChannel and DecodeStop of one channel apart.
//
// Refusals (bad index, channel not allocated or its feeder not ready, 200 packets queued) are
// silent, as the producers never look at results. A decoder application that returns on its own
// (bad argument vector, codec error) frees its channel: the flags drop, queued packets are
// released and the next sequence parameter set starts a new run, at most one every 2 s.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "mediacore/runtime/safe_queue.h"

struct DecodePacket {
    uint8_t* data;  // malloc'd copy of the packet bytes
    uint8_t flag;   // always 0
    int32_t size;
};

// Frees the packet's data, then the record, and clears the pointer.
void ReleasePacket(DecodePacket** packet);

// The decoder application's entry, run on the channel's thread: (argument count, vector).
using DecoderEntry = std::function<int(int argc, char** argv)>;

constexpr int kDecodeChannels = 2;
constexpr int kDecodeQueueLimit = 200;
// A run that ended on its own is followed by a new one no sooner than this.
constexpr int64_t kDecodeRestartPauseMs = 2000;

struct DecodeStreamParams {
    int32_t width, height, fps, level;
};

class DecoderCtrl {
  public:
    // The one object, created on first use; never deleted. Runs `decoder_main`.
    static DecoderCtrl* instance();

    // `entry` runs the decoder application; `now_ms` is the clock of the restart pause.
    explicit DecoderCtrl(DecoderEntry entry, std::function<int64_t()> now_ms = nullptr);
    // Stops nothing and frees no queued packet (the one object is never deleted); a test object
    // is stopped first.
    ~DecoderCtrl();
    DecoderCtrl(const DecoderCtrl&) = delete;
    DecoderCtrl& operator=(const DecoderCtrl&) = delete;

    // Sets both queues' release function and enables them; 0.
    int StartQueues();
    // 0 when the channel was started; -1 for a bad index, an allocated channel, within the
    // restart pause or when no thread can be made.
    int AllocDecodeChannel(int index, int width, int height, int fps, int level);
    // Copies the packet into the channel's queue; always 0.
    int PushData(int index, const void* data, int size);
    // The head packet (blocks while the queue is enabled and empty); null when the index is bad,
    // the channel is not allocated, or the queue is disabled and empty. The caller frees it.
    DecodePacket* PopData(int index);
    // PopData waiting at most `limit`: null as well when no packet came in time, so the feeder of
    // a run that ended on its own sees its stop flag without a further packet or DecodeStop.
    DecodePacket* PopDataFor(int index, std::chrono::milliseconds limit);
    int QueueSize(int index);
    // Stops the channel: flags down, queue disabled, thread joined, packets left released.
    void DecodeStop(int index);
    // Clears the allocated flag only (no caller in the engine); 0.
    int FreeDecodeChannel(int index);

    // The feeder of the channel is taking packets.
    void SetConsumerReady(int index);
    // The decoder took one of the channel's units; UnitsTaken counts them since the channel was
    // last allocated (0 while it is not).
    void NoteUnitTaken(int index);
    uint64_t UnitsTaken(int index) const;
    bool Allocated(int index) const;
    bool ConsumerReady(int index) const;
    DecodeStreamParams Params(int index);

  private:
    struct Channel {
        std::atomic<uint8_t> allocated{0};
        std::atomic<uint8_t> consumer_ready{0};
        std::atomic<bool> stopping{false};
        std::atomic<int64_t> ended_alone_ms{INT64_MIN};
        std::atomic<uint64_t> taken{0};
        SafeQueue<DecodePacket> queue;
        std::thread thread;
        DecodeStreamParams params{1920, 1080, 60, 0};
        std::mutex control;  // AllocDecodeChannel against DecodeStop
    };

    void DecodeThread(int index, int fps);
    static bool valid(int index) { return index == 0 || index == 1; }

    DecoderEntry entry_;
    std::function<int64_t()> now_ms_;
    Channel channels_[kDecodeChannels];
};
