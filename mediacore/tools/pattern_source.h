// Test media for the stream-writer tools: a moving libx264 test pattern (Annex B access units, a
// key unit every second) and a 1 kHz AAC-LC tone (48 kHz stereo, raw frames), made on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

using MediaUnit = std::vector<uint8_t>;

class PatternSource {
  public:
    // false from ok() when libx264 or the AAC encoder cannot be opened.
    PatternSource(int width, int height, int fps, int bit_rate);
    ~PatternSource();
    PatternSource(const PatternSource&) = delete;
    PatternSource& operator=(const PatternSource&) = delete;

    bool ok() const;
    // The next access unit (empty at the encoder's end).
    MediaUnit next_video();
    // The next raw AAC frame of 1024 samples.
    MediaUnit next_audio();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ADTS header for a raw AAC-LC 48 kHz stereo frame.
MediaUnit adts_wrap(const MediaUnit& raw);
