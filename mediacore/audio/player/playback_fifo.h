// Writing 48 kHz stereo 16-bit PCM into one of the logic's playback FIFOs.
//
// The FIFO is reached through a port (its fill level and its data register), so the player runs on
// the logic's register window on the device and on a scripted FIFO in tests. Words are written in
// bursts that never raise the FIFO above 350 words, 2 ms apart; the caller's thread does the
// writing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

struct PlaybackFifoPort {
    std::function<uint16_t()> level;      // fill level in 64-bit words
    std::function<void(uint64_t)> write;  // one 64-bit word
    std::function<void()> start;          // the FIFO's start register (may be empty)
};

constexpr unsigned kPlaybackFifoWords = 350;

// Bytes 8j..8j+3 of the block (little-endian) are bits 63-32 of word j, bytes 8j+4..8j+7 bits 31-0.
uint64_t playback_fifo_word(const uint8_t* eight_bytes);

// Called before each burst with its number in the block, its first word and its word count.
using PlaybackBurstHook = std::function<void(int burst, uint64_t first_word, size_t words)>;

// Writes the whole 8-byte words of the block in bursts (a shorter tail is not played); gives up
// when `keep_going` clears. Returns the bursts written.
int playback_fifo_write_block(const PlaybackFifoPort& port, const uint8_t* data, size_t length,
                              const std::atomic<bool>& keep_going,
                              const PlaybackBurstHook& before_burst = nullptr);
