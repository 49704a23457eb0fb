// Discovery of a board's sound cards and USB video nodes for the sound-card layer.
//
// The detection thread re-reads "/proc/asound/cards" (below the device root) every 500 ms and
// keeps six device records: 0 the USB audio device, 1 the codec's microphone, 2 the HDMI input,
// 3 and 4 not filled, 5 the codec (with record 1). The names looked for belong to another board
// (codec "rockchip-es8388", HDMI receiver "rockchip_hdmiin", USB controllers "fc000000.usb" and
// "fe200000.usb"); on this device nothing matches and the records keep their defaults. Nothing in
// the engine starts the module. Start and stop from one thread; the getters from any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mediacore/audio/alsa/audio_device_record.h"

constexpr int kAudioDeviceRecords = 6;

// -1 when already running; else resets the records and flags, starts the thread, 1.
int audio_discovery_start();
void audio_discovery_stop();
AudioDeviceRecord* audio_discovery_record(int index);  // none outside 0-5

struct AudioPresence {
    uint8_t hdmiin, mic, uvc, hdmiout, lineout;
};
AudioPresence audio_discovery_presence();

// One pass of the detection over a card list text (the thread's body; exposed for tests).
void audio_discovery_scan_cards(const std::string& cards_text, AudioPresence* presence);

// The HDMI input's signal: a thread polls "/dev/video5" every 500 ms.
int audio_hdmi_signal_start();  // -1 when running, else 1
void audio_hdmi_signal_stop();
uint8_t audio_hdmi_signal_state();
// 0: the HDMI receiver search of the detection stays off.
int audio_hdmi_detect_enabled();

// Fixed answers of the module.
inline int audio_discovery_default_channels() {
    return 2;
}
inline int audio_discovery_default_rate() {
    return 48000;
}

// The module-wide capture byte queue (created on first use).
void audio_discovery_queue_create();
void audio_discovery_queue_destroy();
size_t audio_discovery_queue_size();
void audio_discovery_queue_clear();
int audio_discovery_queue_push(const uint8_t* data, size_t length);
// Copies up to `length` bytes; the count as a 16-bit value (0 without a queue or destination).
uint16_t audio_discovery_queue_pop(uint8_t* out, size_t length);

// A thread that only sleeps in 500 ms steps while started.
void audio_discovery_idle_start();
void audio_discovery_idle_stop();
