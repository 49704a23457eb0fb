// Capture and playback devices on the sound-card library, each with its own thread and PCM vector.
//
// A capture device's thread reads one buffer every millisecond into its vector (cleared when more
// than 4096 bytes wait, so a slow reader gets the newest sound); a playback device's thread writes
// one buffer from its vector every 2 ms. The owner opens and closes a device on one thread; size,
// clear, pop and push may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "mediacore/audio/alsa/pcm_vector.h"

struct pcm;

struct AlsaPcmDevice {
    char name[128] = {};
    pcm* handle = nullptr;
    std::vector<uint8_t> buffer;  // one device buffer
    PcmVector vector;
    std::mutex lock;
    std::atomic<bool> running{false};
    std::thread thread;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
};

// "hw:C,D" into card and device; false for any other text.
bool alsa_parse_device_name(const char* name, unsigned* card, unsigned* device);

// The largest read or write buffer a device may ask for (its whole ring, some hundred kilobytes
// at most on the boards' cards).
constexpr size_t kAlsaBufferMax = 16u << 20;
// Makes `buffer` `size` bytes long; false (buffer unchanged) for 0, more than kAlsaBufferMax or no
// memory ("Unable to allocate %d bytes").
bool alsa_allocate_buffer(std::vector<uint8_t>& buffer, size_t size);

// Opens and starts a capture device; none on a failure (reported).
AlsaPcmDevice* audio_capture_init(const char* name, unsigned channels, unsigned bits,
                                  unsigned rate);
void audio_capture_uninit(AlsaPcmDevice* device);
size_t audio_capture_size(AlsaPcmDevice* device);
void audio_capture_clear(AlsaPcmDevice* device);
size_t audio_capture_pop(AlsaPcmDevice* device, uint8_t* out, size_t length);

// Opens and starts a playback device ("hw:" names of at most 7 characters only).
AlsaPcmDevice* audio_player_init(const char* name, unsigned channels, unsigned bits, unsigned rate);
int audio_player_push(AlsaPcmDevice* device, const uint8_t* data, int length);
void audio_player_close(AlsaPcmDevice* device);
