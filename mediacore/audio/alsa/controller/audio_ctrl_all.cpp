/*
 * Runs the audio path around one capture monitor and two optional playback monitors, all held in
 * globals. The controller thread sets the capture's enable flag from the mode, brings popped PCM
 * to 48 kHz stereo, mixes and scales it, and pushes 4096-byte blocks into an output vector that
 * callers drain. An optional relay thread pops from the same capture monitor and pushes to the
 * players. Init comes first, then the players, then the relay; uninit joins both threads before it
 * stops the monitors they use.
 */
#include "mediacore/audio/alsa/controller/audio_ctrl_all.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "mediacore/audio/alsa/audio_dev_monitor.h"
#include "mediacore/audio/alsa/audio_mixer.h"
#include "mediacore/audio/alsa/pcm_packet_safequeue.h"
#include "mediacore/audio/alsa/pcm_vector.h"
#include "mediacore/audio/audio_resample.h"
#include "mediacore/audio/discovery/audio_discovery.h"
#include "platform/thread_start.h"

namespace {

constexpr int kModeCapture = 3;
constexpr int kModeFlushed = 4;
// One output block: 1024 stereo frames of 16-bit samples, 1024 * 2 * 2 bytes.
constexpr size_t kMixBytes = 4096;
constexpr size_t kReadBytesPerChannel = 2048;
// A device reporting this many channels is a two-channel device.
constexpr int kMisreportedChannels = 27;

std::atomic<bool> g_running{false};
std::thread g_thread;
std::atomic<int> g_mode{kModeCapture};
std::atomic<int> g_volume{kVolumeIndexUnity};
// Keeps the three weights together, so a reader does not see a half-changed set.
std::mutex g_weights_lock;
float g_weights[3] = {0.0f, 0.0f, 1.0f};
PcmVector g_output;
PcmPacketSafeQueue g_playback_queue;
AudioDevMonitor* g_capture = nullptr;  // owned by the controller thread's owner
AudioDevMonitor* g_players[2] = {nullptr, nullptr};
std::atomic<bool> g_relay_running{false};
std::thread g_relay;

// The channels and rate are those the handle was built for, which lets follow_device notice a
// changed device.
struct Converter {
    AudioResampleHandle* handle = nullptr;
    int channels = 0, rate = 0;
};

// The mix works on 48 kHz stereo 16-bit PCM, so a device that delivers exactly that needs no
// conversion.
bool needs_converter(const AudioDeviceRecord& r) {
    return !(r.rate == 48000 && r.channels == 2 && r.bits == 16);
}

// Brings a loop's converter in line with the record before the next block is read. Each loop has
// its own converter, so the two share no conversion state.
void follow_device(Converter& conv, AudioDeviceRecord& r) {
    if (r.channels == kMisreportedChannels) {
        printf("usb_audio_dev->channels == 27\n");
        r.channels = 2;
    }
    const bool want = r.present && needs_converter(r);
    // A converter is tied to one input format, so a new rate or channel count drops it here and
    // the next test builds another in the same call. That test relies on the handle being null
    // after the release.
    if (conv.handle && (!want || conv.channels != r.channels || conv.rate != r.rate))
        AudioResample_Uninit(&conv.handle);
    if (want && !conv.handle) {
        AudioResample_InitBuffered(&conv.handle, uint8_t(r.channels), r.rate, 1, 2, 48000, 1);
        conv.channels = r.channels;
        conv.rate = r.rate;
    }
}

// Reads what the capture holds, resamples it and mixes it into one 4096-byte block.
void mix_one_block(Converter& conv, const AudioDeviceRecord& r) {
    // Waits for 1024 frames: 2 * 2048 = 4096 bytes for stereo, 2048 for mono. A count of zero or
    // less is taken as stereo.
    const size_t want = kReadBytesPerChannel * size_t(r.channels > 0 ? r.channels : 2);
    if (audio_dev_monitor_size(g_capture) < want) return;
    std::vector<uint8_t> raw(want);
    // The relay thread may pop between the size check and this call, so the code below goes by
    // `got` and not by `want`.
    const size_t got = audio_dev_monitor_pop(g_capture, raw.data(), raw.size());
    // Filled with silence first, so a short read or conversion leaves a quiet tail and not stray
    // data.
    std::vector<int16_t> captured(kMixBytes / 2, 0);
    if (conv.handle) {
        std::vector<uint8_t> converted(1 << 16);
        int made = 0;
        // The converter takes one block of 1024 source frames at a time.
        const size_t block = 1024 * size_t(r.channels) * 2;
        size_t at = 0;
        while (at < got) {
            const size_t len = got - at < block ? got - at : block;
            int one = 0;
            // Each piece is written behind the bytes made so far and is offered just the room that
            // remains. A failure ends the loop but keeps what was already converted.
            if (!AudioResample_Convert(conv.handle, raw.data() + at, int(len),
                                       converted.data() + made, &one, int(converted.size()) - made))
                break;
            made += one;
            at += len;
        }
        // Capped at the size of `captured`, since a conversion can yield more than one block.
        memcpy(captured.data(), converted.data(), std::min<size_t>(size_t(made), kMixBytes));
    } else {
        memcpy(captured.data(), raw.data(), std::min(got, kMixBytes));
    }
    const std::vector<int16_t> silent(kMixBytes / 2, 0);
    // The first two inputs are silence and the capture is the third, so of the three weights only
    // the last changes the sound.
    const int16_t* inputs[3] = {silent.data(), silent.data(), captured.data()};
    const size_t frames[3] = {kMixBytes / 4, kMixBytes / 4, kMixBytes / 4};
    float weights[3];
    {
        // Copied under the lock, so the mixing itself runs without holding it.
        std::lock_guard<std::mutex> hold(g_weights_lock);
        memcpy(weights, g_weights, sizeof weights);
    }
    std::vector<int16_t> mixed(kMixBytes / 2);
    audio_mixer_n_dev_pcm(2, inputs, frames, weights, 3, mixed.data(), mixed.size());
    audio_volume_apply(mixed.data(), mixed.size(), kVolumeFormatS16, g_volume);
    audiovector_push(&g_output, reinterpret_cast<const uint8_t*>(mixed.data()), kMixBytes);
}

// Capture to both players: 2048 bytes per channel at a time, as 48 kHz stereo.
void relay_loop() {
    Converter conv;
    AudioDeviceRecord& usb = *audio_discovery_record(0);
    while (g_relay_running) {
        follow_device(conv, usb);
        const size_t want = kReadBytesPerChannel * size_t(usb.channels > 0 ? usb.channels : 2);
        if (audio_dev_monitor_size(g_capture) >= want) {
            std::vector<uint8_t> raw(want);
            // The controller thread pops from the same monitor, so this may give less than the
            // size seen above.
            const size_t got = audio_dev_monitor_pop(g_capture, raw.data(), raw.size());
            std::vector<uint8_t> out(1 << 16);
            int made = 0;
            if (conv.handle) {
                const size_t block = 1024 * size_t(usb.channels) * 2;
                for (size_t at = 0; at < got; at += block) {
                    int one = 0;
                    const size_t len = got - at < block ? got - at : block;
                    if (!AudioResample_Convert(conv.handle, raw.data() + at, int(len),
                                               out.data() + made, &one, int(out.size()) - made))
                        break;
                    made += one;
                }
            } else {
                memcpy(out.data(), raw.data(), got);
                made = int(got);
            }
            // Both players get the same bytes. A player whose device is closed answers -1, which
            // is ignored, so it does not hold up the other.
            for (AudioDevMonitor* player : g_players)
                if (made > 0) audio_dev_monitor_push(player, out.data(), made);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    AudioResample_Uninit(&conv.handle);
}

void controller_loop() {
    Converter conv;
    AudioDeviceRecord& usb = *audio_discovery_record(0);
    while (g_running) {
        // Read once, so the whole pass acts on one mode even if it is changed meanwhile.
        const int mode = g_mode;
        if (mode == kModeFlushed) {
            // In this mode the capture is switched off and its backlog thrown away every 20 ms;
            // blocks already in g_output stay there for the reader.
            g_capture->enabled = false;
            audio_dev_monitor_clear(g_capture);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // The mode decides the enable flag anew on each pass outside the flushed mode. A mode
        // other than 3 or 4 turns capture off, yet what was already captured can still be mixed
        // until the monitor closes the device.
        g_capture->enabled = mode == kModeCapture;
        follow_device(conv, usb);
        mix_one_block(conv, usb);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    AudioResample_Uninit(&conv.handle);
}

}  // namespace

bool zel1pemo_audio_ctrl_running() {
    return g_running;
}

void zel1pemo_audio_ctrl_all_cap_and_play_init() {
    if (g_running) return;
    audiovector_init(&g_output);
    audio_discovery_start();
    g_capture = audio_dev_monitor_start(kAudioMonitorCapture, audio_discovery_record(0), true);
    printf("start zel1pemo_audio_ctrl_all_cap_and_play_init...\n");
    // Set before the thread starts, because controller_loop tests it first and because the uninit
    // call for a failed start returns at once unless it is set. The capture monitor must exist by
    // then too, as the loop uses it without a check.
    g_running = true;
    g_thread = host::thread_start(controller_loop);
    if (!g_thread.joinable()) zel1pemo_audio_ctrl_uninit();  // nothing of it stays half-started
}

// Stops things in the reverse order of use: threads before the monitors they call, and monitors
// before the discovery whose record the capture monitor reads. Players that were not started are
// null, which the stop function accepts.
void zel1pemo_audio_ctrl_uninit() {
    if (!g_running) return;
    g_running = false;
    if (g_thread.joinable()) g_thread.join();
    g_relay_running = false;
    if (g_relay.joinable()) g_relay.join();
    for (AudioDevMonitor*& player : g_players) {
        audio_dev_monitor_stop(player);
        player = nullptr;
    }
    audio_dev_monitor_stop(g_capture);
    g_capture = nullptr;
    audio_discovery_stop();
    audiovector_destroy(&g_output);
}

int audio_ctrl_players_start(AudioDeviceRecord* first, AudioDeviceRecord* second) {
    // Both slots must be empty, so the players can be started once until uninit clears them.
    if (!g_running || g_players[0] || g_players[1] || !first || !second) return -1;
    g_players[0] = audio_dev_monitor_start(kAudioMonitorPlayback, first, true);
    g_players[1] = audio_dev_monitor_start(kAudioMonitorPlayback, second, true);
    return 0;
}

int audio_ctrl_capture_to_players_start() {
    // The exchange comes last, so the flag is set only when the other tests pass. Of two callers
    // at the same time, one sees false and starts the thread; the other gets -1.
    if (!g_running || !g_players[0] || g_relay_running.exchange(true)) return -1;
    g_relay = host::thread_start(relay_loop);
    if (!g_relay.joinable()) {
        // Cleared again so that a later call can try once more.
        g_relay_running = false;
        return -1;
    }
    return 0;
}

int audio_ctrl_set_player_volume(int player, int index) {
    if (player < 0 || player > 1) return -1;
    // Before the players are started the monitor is null, and the answer is -1.
    return audio_dev_monitor_set_volume(g_players[player], index);
}

// The controller thread picks up the new mode on its next pass, so the switch is not immediate.
void audio_ctrl_set_mode(int mode) {
    if (mode == kModeFlushed) g_playback_queue.flush();
    g_mode = mode;
}

int audio_ctrl_get_mode() {
    return g_mode;
}

int audio_ctrl_set_weights(float a, float b, float c) {
    for (float w : {a, b, c})
        if (!(w >= 0.0f && w <= 1.0f)) return -1;
    std::lock_guard<std::mutex> hold(g_weights_lock);
    g_weights[0] = a;
    g_weights[1] = b;
    g_weights[2] = c;
    return 0;
}

void audio_ctrl_get_weights(float* a, float* b, float* c) {
    std::lock_guard<std::mutex> hold(g_weights_lock);
    if (a) *a = g_weights[0];
    if (b) *b = g_weights[1];
    if (c) *c = g_weights[2];
}

int audio_ctrl_set_volume(int index) {
    // Starts at 1, while the monitors also take 0; a refused index leaves the volume as it was.
    if (index < 1 || index > kVolumeIndexMax) return -1;
    g_volume = index;
    return 0;
}

int audio_ctrl_get_volume() {
    return g_volume;
}

// This gain is applied as the capture is popped, the one from audio_ctrl_set_volume after the mix,
// so they add up in dB: index 27 here (+6 dB) and 21 there (-6 dB) roughly cancel out. The answer
// is -1 while there is no capture monitor.
int audio_ctrl_set_capture_volume(int index) {
    return audio_dev_monitor_set_volume(g_capture, index);
}

int audio_ctrl_set_capture_enabled(bool enabled) {
    if (!g_capture) return -1;
    g_capture->enabled = enabled;
    return 0;
}

// Gives the mixed 48 kHz stereo PCM, whatever the device's own format is.
size_t audio_capture_pcm_pop(uint8_t* out, size_t length) {
    return audiovector_pop(&g_output, out, length);
}

size_t audio_capture_pcm_size() {
    return audiovector_size(&g_output);
}
void audio_capture_pcm_destroy() {
    audiovector_destroy(&g_output);
}
// Answers 1 only while the capture device is open; a monitor still waiting for its device, or none
// at all, gives -1.
int audio_channel3_state() {
    return audio_dev_monitor_is_open(g_capture) ? 1 : -1;
}

// Reports the device's channel count from the record, not that of the popped PCM. A reported 27
// shows here until follow_device has replaced it with 2.
int zel1pemo_audio_capture_dev_get_channel() {
    const int channels = audio_discovery_record(0)->channels;
    printf("zel1pemo_audio_capture_dev_get_channel = %d\n", channels);
    return channels;
}

int zel1pemo_audio_capture_dev_get_rate() {
    return audio_discovery_record(0)->rate;
}
int zel1pemo_audio_capture_dev_get_bits() {
    return audio_discovery_record(0)->bits;
}
