// The audio-file player: decodes a file to 48 kHz stereo PCM and plays it into the logic's
// playback FIFOs from two PCM queues. Not built yet: its stand-in (audio_pending.cpp) keeps
// nothing and says so.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets both PCM queues running (dropping what they held) and starts the playback of queue 1.
void mp3_pcm_play_start();
// Copies a PCM block into queue 1 or 2; false when refused (more than 2 blocks wait, or the queue
// is not running).
bool pcm_play_queue_push(const uint8_t* data, size_t length);
bool pcm_play_queue2_push(const uint8_t* data, size_t length);
