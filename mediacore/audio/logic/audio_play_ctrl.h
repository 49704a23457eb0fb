// Playback of received audio (NDI inputs, USB microphones) into the logic's playback FIFOs.
//
// Three queues of PCM packets (48 kHz, 16-bit interleaved stereo), one per playback index; index
// 0 and 1 are the inputs IN5 and IN6, index 2 has no producer. One thread per queue writes its
// packets into the index's FIFO, 8 bytes per 64-bit word (bytes 0-3 little-endian as bits 63-32,
// bytes 4-7 as bits 31-0), never raising the FIFO above 350 words: a burst of up to 350 - level
// words, then 2 ms and the level again. The threads ask for real-time priority: the FIFO holds
// some 15 ms, less than a busy machine may keep a normal thread waiting.
//
// Threads: producers call push_pcm from their own threads (the copy is made on entry); each
// index's thread is the only consumer of its queue and the only user of its registers. The
// engine starts the playback once and never stops it; tests stop their own objects.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

constexpr int kPlaybackIndexes = 3;
constexpr int kPlaybackQueueLimit = 10;
constexpr uint32_t kPlaybackFifoCeiling = 350;

struct PcmPacket {
    uint8_t* data;
    int length;
};

class audio_play_ctrl {
  public:
    // The one object, created on first use; never deleted.
    static audio_play_ctrl* instance();

    audio_play_ctrl() = default;
    // Stops the threads and frees what is queued.
    ~audio_play_ctrl();
    audio_play_ctrl(const audio_play_ctrl&) = delete;
    audio_play_ctrl& operator=(const audio_play_ctrl&) = delete;

    // Sets each queue running, drops what was queued before and starts its thread; 0.
    int start();
    // Copies the data into index's queue; dropped when 10 packets wait or the queue is not
    // running. 0.
    int push_pcm(int index, const void* data, int length);
    // Packets waiting in index's queue.
    int queued(int index);

  private:
    struct Queue {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<PcmPacket*> packets;
        bool running = false;
        bool quit = false;  // tests only: the object is being destroyed
        uint64_t played = 0;
        std::thread thread;
    };

    void play_thread(int index);
    void write_packet(int index, const PcmPacket& packet);

    Queue queues_[kPlaybackIndexes];
};

// The FIFO word of 8 PCM bytes.
uint64_t playback_word(const uint8_t* bytes);
