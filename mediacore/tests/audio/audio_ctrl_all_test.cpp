/*
 * Runs the whole audio controller against a sandboxed USB sound card: discovery, capture, mixing
 * into blocks, playback on two devices, and shutdown. The controller's functions take no handle,
 * so all steps share one process-wide state and their order matters: init before capture, players
 * before routing capture to them, uninit last.
 */
#include <gtest/gtest.h>

#include <string>

#include "mediacore/audio/alsa/audio_device_record.h"
#include "mediacore/audio/alsa/controller/audio_ctrl_all.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/tinyalsa/wav_file.h"

namespace {

using testing_support::SandboxRoot;
using testing_support::wait_until;

TEST(AudioCtrlAll, CapturesTheDiscoveredUsbCardIntoMixedBlocks) {
    SandboxRoot root;
    root.write("/sys/devices/platform/usbdrd3_0/fc000000.usb/port1/1-1:1.0/video4linux/video0/x",
               "");
    root.write("/proc/asound/cards", " 1 [Camera         ]: USB-Audio - USB Camera\n");
    // The card number, mono layout and 44100 Hz rate here have to agree with the WAV file written
    // below, which stands for card 1's capture device.
    root.write("/proc/asound/card1/stream0",
               "port1\nCapture:\n  Altset 1\n    Format: S16_LE\n    Channels: 1\n"
               "    Rates: 44100\n");
    root.write("/dev/snd/.keep", "");
    ASSERT_TRUE(wav_write_tone(host::device_path("/dev/snd/pcmC1D0c.wav"), 1, 44100, 1.0, 440));

    EXPECT_EQ(audio_ctrl_set_weights(0.2f, 0.2f, 1.5f), -1);
    // Volume 0 is refused here, although audio_volume_apply itself accepts index 0.
    EXPECT_EQ(audio_ctrl_set_volume(38), -1);
    EXPECT_EQ(audio_ctrl_set_volume(0), -1);
    zel1pemo_audio_ctrl_all_cap_and_play_init();
    zel1pemo_audio_ctrl_all_cap_and_play_init();  // once
    ASSERT_TRUE(zel1pemo_audio_ctrl_running());
    ASSERT_TRUE(
        wait_until([] { return audio_capture_pcm_size() >= 3 * 4096; }, std::chrono::seconds(20)));
    EXPECT_EQ(audio_channel3_state(), 1);
    // Capture is queued in whole 4096-byte blocks, so a remainder would mean a partial block was
    // stored.
    EXPECT_EQ(audio_capture_pcm_size() % 4096, 0u);
    EXPECT_EQ(zel1pemo_audio_capture_dev_get_rate(), 44100);

    // Both players play the capture out as 48 kHz stereo.
    AudioDeviceRecord first, second;
    snprintf(first.name, sizeof first.name, "hw:5,0");
    snprintf(second.name, sizeof second.name, "hw:6,0");
    first.present = 1;
    second.present = 1;
    EXPECT_EQ(audio_ctrl_capture_to_players_start(), -1);  // no players yet
    ASSERT_EQ(audio_ctrl_players_start(&first, &second), 0);
    EXPECT_EQ(audio_ctrl_players_start(&first, &second), -1);
    EXPECT_EQ(audio_ctrl_set_player_volume(1, 38), -1);
    ASSERT_EQ(audio_ctrl_capture_to_players_start(), 0);
    // The source is mono at 44100 Hz, so a 48000 Hz stereo file proves that both rate and channels
    // were converted. 8192 bytes are 2048 frames.
    for (const char* file : {"/dev/snd/pcmC5D0p.wav", "/dev/snd/pcmC6D0p.wav"}) {
        EXPECT_TRUE(wait_until(
            [&] {
                WavInfo info;
                return wav_read_info(host::device_path(file), &info) && info.rate == 48000 &&
                       info.channels == 2 && info.data_bytes >= 8192;
            },
            std::chrono::seconds(20)))
            << file;
    }

    audio_ctrl_set_mode(4);  // the capture closes
    EXPECT_TRUE(wait_until([] { return audio_channel3_state() == -1; }));
    // Leaves mode 4 before shutting down; uninit must then also empty the captured PCM.
    audio_ctrl_set_mode(3);
    zel1pemo_audio_ctrl_uninit();
    EXPECT_EQ(audio_capture_pcm_size(), 0u);
}

}  // namespace
