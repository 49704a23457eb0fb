/*
 * Opens sound cards through tinyalsa and gives each open device a worker thread. The capture
 * thread moves PCM from the card into the device's vector; the playback thread moves it from the
 * vector to the card. Callers of size, clear, pop and push go straight to the vector and do not
 * take the device lock, which a worker holds during card I/O. Both directions share one open and
 * one close path, and a device that is handed out already has its thread running.
 */
#include "mediacore/audio/alsa/alsa_pcm_devices.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/thread_start.h"
#include "platform/tinyalsa/asoundlib.h"

namespace {

constexpr unsigned kPeriodFrames = 1024;
constexpr size_t kBacklogBytes = 4096;

void capture_loop(AlsaPcmDevice* d) {
    while (d->running) {
        {
            std::lock_guard<std::mutex> hold(d->lock);
            // pcm_read answers 0 on success; after a failed read nothing is pushed and the next
            // pass tries again.
            if (pcm_read(d->handle, d->buffer.data(), unsigned(d->buffer.size())) == 0) {
                // Checked before the push, so the newest block survives: with 5000 bytes waiting,
                // those are dropped and the vector then holds just this block.
                if (audiovector_size(&d->vector) > kBacklogBytes) audiovector_clear(&d->vector);
                audiovector_push(&d->vector, d->buffer.data(), d->buffer.size());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void player_loop(AlsaPcmDevice* d) {
    while (d->running) {
        {
            std::lock_guard<std::mutex> hold(d->lock);
            // The pop may give less than a full buffer; just the bytes obtained are written, and
            // an empty vector skips the write.
            const size_t got = audiovector_pop(&d->vector, d->buffer.data(), d->buffer.size());
            if (got > 0 && pcm_write(d->handle, d->buffer.data(), unsigned(got)) != 0)
                printf("Error playing sample\n");
            const size_t left = audiovector_size(&d->vector);
            // What is left after a write is how far playback lags; dropping it above 4096 bytes
            // keeps the delay from building up.
            if (left > kBacklogBytes) {
                audiovector_clear(&d->vector);
                printf("%s: dropped %zu bytes behind\n", d->name, left);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

AlsaPcmDevice* open_device(const char* name, unsigned channels, unsigned bits, unsigned rate,
                           bool capture) {
    unsigned card = 0, number = 0;
    // Only 16-bit samples pass, because the format below is fixed to PCM_FORMAT_S16_LE.
    if (!alsa_parse_device_name(name, &card, &number) || channels == 0 || bits != 16)
        return nullptr;
    pcm_config config{};
    config.channels = channels;
    config.rate = rate;
    config.period_size = kPeriodFrames;
    // Capture asks for two periods per channel: stereo gives 2 * 2 = 4 periods, or 4 * 1024 = 4096
    // frames.
    config.period_count = capture ? 2 * channels : 4;
    config.format = PCM_FORMAT_S16_LE;
    pcm* handle = pcm_open(card, number, capture ? PCM_IN : PCM_OUT, &config);
    // pcm_open reports failure through a handle that is not ready, so the error text is read from
    // it before it is closed.
    if (!pcm_is_ready(handle)) {
        printf("Unable to open PCM device %u (%s)\n", number, pcm_get_error(handle));
        pcm_close(handle);
        return nullptr;
    }
    // Sized from the ring the card granted, not the one requested: 4096 stereo frames make 4096 *
    // 4 = 16384 bytes.
    const unsigned size = pcm_frames_to_bytes(handle, pcm_get_buffer_size(handle));
    auto d = std::make_unique<AlsaPcmDevice>();
    if (!alsa_allocate_buffer(d->buffer, size)) {
        printf("Unable to allocate %d bytes\n", int(size));
        pcm_close(handle);
        return nullptr;
    }
    snprintf(d->name, sizeof d->name, "%s", name);
    d->handle = handle;
    d->channels = channels;
    d->rate = rate;
    d->bits = bits;
    audiovector_init(&d->vector);
    printf("dev_name:%s, Playing size: %d, sample: %u ch, %u hz, %u bit\n", name, int(size),
           channels, rate, bits);
    // Set before the thread starts, since the loop tests it first and would end at once on false.
    d->running = true;
    d->thread = host::thread_start(capture ? capture_loop : player_loop, d.get());
    if (!d->thread.joinable()) {
        pcm_close(handle);
        audiovector_destroy(&d->vector);
        return nullptr;
    }
    return d.release();
}

void close_device(AlsaPcmDevice* d) {
    if (!d) return;
    // The order matters: the flag ends the loop, the join waits for the pass in progress, and only
    // then may the handle and vector go, as the loop uses both.
    d->running = false;
    if (d->thread.joinable()) d->thread.join();
    pcm_close(d->handle);
    audiovector_destroy(&d->vector);
    delete d;
}

}  // namespace

bool alsa_allocate_buffer(std::vector<uint8_t>& buffer, size_t size) {
    // A device that reports no buffer cannot be read or written a period at a time.
    if (size == 0 || size > kAlsaBufferMax) return false;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool alsa_parse_device_name(const char* name, unsigned* card, unsigned* device) {
    if (!name) return false;
    int used = 0;
    // %n is not counted in the result, so 2 means both numbers were read. `used` marks where
    // matching stopped: "hw:1,0" gives 6, which must be the terminator, so "hw:1,0x" fails. The
    // outputs may be written even when the answer is false.
    if (sscanf(name, "hw:%u,%u%n", card, device, &used) != 2) return false;
    return name[used] == '\0' && *card < 32 && *device < 32;
}

AlsaPcmDevice* audio_capture_init(const char* name, unsigned channels, unsigned bits,
                                  unsigned rate) {
    return open_device(name, channels, bits, rate, true);
}

void audio_capture_uninit(AlsaPcmDevice* device) {
    close_device(device);
    printf("==dbg %s %d ----\n", __func__, __LINE__);
}

size_t audio_capture_size(AlsaPcmDevice* device) {
    return device ? audiovector_size(&device->vector) : 0;
}

void audio_capture_clear(AlsaPcmDevice* device) {
    if (device) audiovector_clear(&device->vector);
}

size_t audio_capture_pop(AlsaPcmDevice* device, uint8_t* out, size_t length) {
    return device ? audiovector_pop(&device->vector, out, length) : 0;
}

AlsaPcmDevice* audio_player_init(const char* name, unsigned channels, unsigned bits,
                                 unsigned rate) {
    // Seven characters leave room for one two-digit number: "hw:1,10" passes and "hw:10,10" does
    // not. Capture names have no such limit.
    if (!name || strncmp(name, "hw:", 3) != 0 || strlen(name) > 7) return nullptr;
    return open_device(name, channels, bits, rate, false);
}

int audio_player_push(AlsaPcmDevice* device, const uint8_t* data, int length) {
    // Refusing negative lengths here keeps the cast to size_t from turning them into huge ones.
    if (!device || length <= 0) return -1;
    return audiovector_push(&device->vector, data, size_t(length));
}

void audio_player_close(AlsaPcmDevice* device) {
    close_device(device);
}
