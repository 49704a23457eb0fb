// The logic's audio FIFOs off the device.
//
// On the device the audio window (64 KiB at 0xB0004000) is a register file whose data registers
// push and pop hardware FIFOs. A file cannot pop a FIFO, so off the device the window of the
// /dev/mem stand-in holds each FIFO as a ring with atomic indexes, and `LogicAudioRings` turns
// register numbers into ring operations. The media engine is one end of every ring, the logic
// peer (a separate process mapping the same file) the other:
//   playback index p (0-2): the engine pushes words, the peer drains them;
//   capture channel c (0-4): the peer fills the ring once the engine has started the channel, the
//   engine pops words.
// Layout of the window: registers 0-31 at 8 x n (stores are also kept there, for looking at the
// file); ring headers at 0x100, 16 bytes each {write index, read index, started, dropped}; ring
// words from 0x1000, kRingWords each. Every ring has one producer and one consumer; the indexes
// run freely and the level is their difference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace logic_audio {

constexpr int kPlaybackSets = 3;
constexpr int kCaptureChannels = 5;
constexpr int kRings = kPlaybackSets + kCaptureChannels;
constexpr uint32_t kRingWords = 896;
constexpr size_t kHeaderOffset = 0x100;
constexpr size_t kWordsOffset = 0x1000;
constexpr size_t kWindowBytes = 64 * 1024;

// Register numbers of the window.
int playback_start_register(int index);  // 0, 6, 3 for index 0, 1, 2; -1 for others
int playback_data_register(int index);   // 1, 7, 4
int playback_level_register(int index);  // 2, 8, 5
inline int capture_start_register(int channel) {
    return 9 + 3 * channel;
}
inline int capture_data_register(int channel) {
    return 10 + 3 * channel;
}
inline int capture_level_register(int channel) {
    return 11 + 3 * channel;
}

inline int playback_ring(int index) {
    return index;
}
inline int capture_ring(int channel) {
    return kPlaybackSets + channel;
}

class LogicAudioRings {
  public:
    // `window` is the mapped 64 KiB audio window (not owned).
    explicit LogicAudioRings(volatile uint8_t* window) : window_(window) {}

    // The register file as the engine sees it: data registers push and pop, level registers
    // answer the ring's fill, capture start registers start the peer's filling.
    uint64_t load_register(int reg);
    void store_register(int reg, uint64_t value);

    // Ring operations (either side). push is refused (and counted) when the ring is full; pop
    // answers false when it is empty.
    bool push(int ring, uint64_t word);
    bool pop(int ring, uint64_t* word);
    uint32_t level(int ring) const;
    bool started(int ring) const;
    void set_started(int ring, bool started);
    uint32_t dropped(int ring) const;
    // Empties the ring and clears its flags (the peer at its start).
    void reset(int ring);

  private:
    uint32_t* header(int ring) const;
    uint64_t* words(int ring) const;
    volatile uint8_t* window_;
};

}  // namespace logic_audio
