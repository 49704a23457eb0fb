// Monitors that open a sound-card device while its record says it is present and the monitor is
// enabled, and close it otherwise (checked every 100 ms on the monitor's own thread).
//
// The owner starts and stops a monitor on one thread; the enable flag, volume and the capture
// accessors may be used from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "mediacore/audio/alsa/alsa_pcm_devices.h"
#include "mediacore/audio/alsa/audio_device_record.h"

enum AudioMonitorKind { kAudioMonitorCapture = 0, kAudioMonitorPlayback = 1 };

struct AudioDevMonitor {
    AudioMonitorKind kind = kAudioMonitorCapture;
    AudioDeviceRecord* record = nullptr;
    std::mutex lock;  // guards `device`
    AlsaPcmDevice* device = nullptr;
    std::atomic<bool> enabled{false};
    std::atomic<int> volume{24};
    std::atomic<bool> running{false};
    // Checks of the record so far, for callers that must know one has run.
    std::atomic<uint32_t> passes{0};
    std::thread thread;
};

// Starts a monitor on a record (enable flag as given, volume index 24); none without a record.
AudioDevMonitor* audio_dev_monitor_start(AudioMonitorKind kind, AudioDeviceRecord* record,
                                         bool enabled);
// Clears the enable flag, joins the thread, closes the device and frees the monitor.
void audio_dev_monitor_stop(AudioDevMonitor* monitor);
// -1 for an index above 37.
int audio_dev_monitor_set_volume(AudioDevMonitor* monitor, int index);
bool audio_dev_monitor_is_open(AudioDevMonitor* monitor);
size_t audio_dev_monitor_size(AudioDevMonitor* monitor);
void audio_dev_monitor_clear(AudioDevMonitor* monitor);
// Pops up to `length` bytes and scales them by the monitor's volume.
size_t audio_dev_monitor_pop(AudioDevMonitor* monitor, uint8_t* out, size_t length);
int audio_dev_monitor_push(AudioDevMonitor* monitor, const uint8_t* data, int length);
