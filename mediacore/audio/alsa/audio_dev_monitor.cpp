/*
 * Keeps one sound-card device open or closed to match its record and the enable flag. The
 * monitor's thread compares the two with the current state about every 100 ms, so a changed flag
 * takes effect on a later pass and not at once. The accessors take the same lock as the thread,
 * which keeps the device from being closed under them but can make them wait while an open or
 * close runs. While no device is open they pass null on, and the device functions answer 0 or -1.
 */
#include "mediacore/audio/alsa/audio_dev_monitor.h"

#include <chrono>

#include "mediacore/audio/alsa/audio_mixer.h"
#include "platform/thread_start.h"

namespace {

// The caller must hold the lock. Nulling the pointer lets the loop call this on each unwanted pass
// without closing twice.
void close_locked(AudioDevMonitor* m) {
    if (!m->device) return;
    if (m->kind == kAudioMonitorCapture)
        audio_capture_uninit(m->device);
    else
        audio_player_close(m->device);
    m->device = nullptr;
}

void monitor_loop(AudioDevMonitor* m) {
    while (m->running) {
        {
            std::lock_guard<std::mutex> hold(m->lock);
            const AudioDeviceRecord& r = *m->record;
            const bool wanted = r.present && m->enabled;
            // A failed open leaves the device null, so the next pass tries again. A device already
            // open is left alone, so new record values count only after it has been closed.
            if (wanted && !m->device) {
                m->device = m->kind == kAudioMonitorCapture
                                ? audio_capture_init(r.name, unsigned(r.channels), unsigned(r.bits),
                                                     unsigned(r.rate))
                                : audio_player_init(r.name, unsigned(r.channels), unsigned(r.bits),
                                                    unsigned(r.rate));
            } else if (!wanted) {
                close_locked(m);
            }
        }
        // Counted after the lock is released, so a caller who sees the number rise knows that
        // check has finished.
        ++m->passes;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

AudioDevMonitor* audio_dev_monitor_start(AudioMonitorKind kind, AudioDeviceRecord* record,
                                         bool enabled) {
    if (!record) return nullptr;
    AudioDevMonitor* m = new AudioDevMonitor();
    m->kind = kind;
    // The pointer is kept, not the contents, so the record must outlive the monitor.
    m->record = record;
    m->enabled = enabled;
    m->running = true;
    m->thread = host::thread_start(monitor_loop, m);
    // Without its thread the monitor stays closed: callers keep a monitor that never opens.
    if (!m->thread.joinable()) m->running = false;
    return m;
}

void audio_dev_monitor_stop(AudioDevMonitor* m) {
    if (!m) return;
    m->enabled = false;
    m->running = false;
    // The join can wait out the loop's 100 ms sleep. The loop may end with the device still open,
    // which is why it is closed below.
    if (m->thread.joinable()) m->thread.join();
    {
        std::lock_guard<std::mutex> hold(m->lock);
        close_locked(m);
    }
    delete m;
}

int audio_dev_monitor_set_volume(AudioDevMonitor* m, int index) {
    if (!m || index < 0 || index > kVolumeIndexMax) return -1;
    m->volume = index;
    return 0;
}

bool audio_dev_monitor_is_open(AudioDevMonitor* m) {
    if (!m) return false;
    std::lock_guard<std::mutex> hold(m->lock);
    return m->device != nullptr;
}

size_t audio_dev_monitor_size(AudioDevMonitor* m) {
    if (!m) return 0;
    std::lock_guard<std::mutex> hold(m->lock);
    return audio_capture_size(m->device);
}

void audio_dev_monitor_clear(AudioDevMonitor* m) {
    if (!m) return;
    std::lock_guard<std::mutex> hold(m->lock);
    audio_capture_clear(m->device);
}

size_t audio_dev_monitor_pop(AudioDevMonitor* m, uint8_t* out, size_t length) {
    if (!m || !out) return 0;
    std::lock_guard<std::mutex> hold(m->lock);
    const size_t got = audio_capture_pop(m->device, out, length);
    // `got` counts bytes, so 4096 popped bytes are 2048 samples. Scaling happens in the caller's
    // buffer, which must be aligned for int16_t.
    audio_volume_apply(reinterpret_cast<int16_t*>(out), got / 2, kVolumeFormatS16, m->volume);
    return got;
}

int audio_dev_monitor_push(AudioDevMonitor* m, const uint8_t* data, int length) {
    if (!m) return -1;
    std::lock_guard<std::mutex> hold(m->lock);
    return audio_player_push(m->device, data, length);
}
