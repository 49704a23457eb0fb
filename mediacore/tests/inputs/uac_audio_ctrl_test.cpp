#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/inputs/uac/uac_audio_ctrl.h"
#include "mediacore/runtime/logger.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/thread_names.h"
#include "platform/tinyalsa/wav_file.h"

namespace {

using testing_support::SandboxRoot;
using testing_support::wait_until;

const char* const kUsbStream =
    "USB Camera at usb-0000:00:14.0-1, high speed : USB Audio\n\nCapture:\n  Status: Stop\n"
    "  Interface 3\n    Altset 1\n    Format: S16_LE\n    Channels: %d\n    Rates: %s\n";

// What reached the playback queue and the record channels.
struct Received {
    std::mutex lock;
    size_t pcm_bytes = 0;
    std::map<int, int> pcm_block_sizes;
    std::vector<uint8_t> first_pcm;
    std::map<int, int> aac_frames;  // per record channel
    UacAudioSinks sinks() {
        UacAudioSinks s;
        s.push_pcm = [this](int, const uint8_t* pcm, int length) {
            std::lock_guard<std::mutex> hold(lock);
            if (first_pcm.empty()) first_pcm.assign(pcm, pcm + length);
            pcm_bytes += size_t(length);
            ++pcm_block_sizes[length];
        };
        s.push_audio = [this](int channel, const uint8_t*, int) {
            std::lock_guard<std::mutex> hold(lock);
            ++aac_frames[channel];
            return 0;
        };
        return s;
    }
};

struct UacAudio : ::testing::Test {
    SandboxRoot root;
    std::string saved_log;
    void SetUp() override {
        saved_log = logger_instance().path();
        root.write("/tmp/.keep", "");
        root.write("/dev/snd/.keep", "");
        logger_instance().set_path(host::device_path("/tmp/vaskolt.log"));
    }
    void TearDown() override { logger_instance().set_path(saved_log); }
    void plug(int card, int channels, const char* rates, bool capture = true) {
        char text[512];
        snprintf(text, sizeof text, kUsbStream, channels, rates);
        root.write("/proc/asound/card" + std::to_string(card) + "/stream0", text);
        if (capture) root.write("/proc/asound/card" + std::to_string(card) + "/pcm0c/info", "");
        const int rate = atoi(rates);
        ASSERT_TRUE(
            wav_write_tone(host::device_path("/dev/snd/pcmC" + std::to_string(card) + "D0c.wav"),
                           unsigned(channels), unsigned(rate), 1.0, 440));
    }
    void unplug(int card) {
        std::remove(
            host::device_path("/proc/asound/card" + std::to_string(card) + "/stream0").c_str());
    }
    std::string log() {
        return root.exists("/tmp/vaskolt.log") ? root.read("/tmp/vaskolt.log") : "";
    }
    // The next `count` reads of card 0 fail. The count appears whole: the capture thread reads
    // the file as it may be written, and drops one it cannot read.
    void inject_failures(int count) {
        root.write("/dev/snd/pcmC0D0c.fail.next", std::to_string(count) + "\n");
        ASSERT_EQ(std::rename((root.path() + "/dev/snd/pcmC0D0c.fail.next").c_str(),
                              (root.path() + "/dev/snd/pcmC0D0c.fail").c_str()),
                  0);
    }
    size_t count_in_log(const std::string& text) {
        const std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
};

TEST_F(UacAudio, ScanAndFormatTables) {
    plug(1, 1, "44100, 48000");
    plug(2, 2, "48000", false);  // playback only
    root.write("/proc/asound/card3/stream0", "HDA Intel\n");
    root.write("/proc/asound/card3/pcm0c/info", "");
    plug(5, 2, "48000");
    plug(6, 2, "48000");
    int cards[2];
    EXPECT_EQ(uac_audio_scan(cards), 3);
    EXPECT_EQ(cards[0], 1);
    EXPECT_EQ(cards[1], 5);

    struct Case {
        const char* text;
        int channels, rate;
    } cases[] = {
        {"Channels: 1\nRates: 48000\n", 1, 48000},
        {"Rates: 44100, 48000\n", 2, 44100},
        {"Channels:\n\t 2\nRates:32000\n", 2, 32000},
        {"Channels: x\nChannels: 4\n", 4, 48000},  // the first one followed by a number
        {"Rates: 99999999999999999999\n", 2, 48000},
        {"", 2, 48000},
    };
    for (const Case& c : cases) {
        const UacCardFormat f = uac_audio_format_of(c.text);
        EXPECT_EQ(f.channels, c.channels) << c.text;
        EXPECT_EQ(f.rate, c.rate) << c.text;
    }
    EXPECT_EQ(uac_audio_format(1).rate, 44100);
    EXPECT_EQ(uac_audio_format(7).channels, 2);  // no card: defaults
}

TEST_F(UacAudio, MonitorInitFreeReinitAndDisable) {
    Received got;
    uac_audio_ctrl ctrl;
    ctrl.set_sinks(got.sinks());
    ctrl.set_monitor_period(std::chrono::milliseconds(200));
    plug(2, 2, "48000");
    ctrl.enabled = 1;
    ASSERT_EQ(ctrl.start(), 0);
    ASSERT_TRUE(wait_until([&] { return count_in_log("init 0 usb_audio_dev, card:2") == 1; }));
    ASSERT_TRUE(wait_until([&] { return count_in_log("start card:2 ok, channel:2") == 1; }));
    // Card 1 appears before card 2 in the scan: slot 0 changes card.
    plug(1, 2, "48000");
    ASSERT_TRUE(wait_until([&] { return count_in_log("reinit 0 usb_audio_dev, card:1") == 1; },
                           std::chrono::seconds(10)));
    ASSERT_TRUE(wait_until([&] { return ctrl.capture_card() == 1; }));
    unplug(1);
    unplug(2);
    ASSERT_TRUE(wait_until([&] { return count_in_log("free 0 usb_audio_dev card:1") == 1; }));
    plug(2, 2, "48000");
    ASSERT_TRUE(wait_until([&] { return count_in_log("init 0 usb_audio_dev, card:2") == 2; },
                           std::chrono::seconds(10)));
    ctrl.enabled = 0;
    ASSERT_TRUE(wait_until([&] { return count_in_log("free 0 usb_audio_dev card:2") == 1; }));
    EXPECT_TRUE(wait_until([&] { return ctrl.capture_card() == -1; }));
    ctrl.stop();
}

TEST_F(UacAudio, HundredFailuresInARowRestartTheCard) {
    Received got;
    uac_audio_ctrl ctrl;
    ctrl.set_sinks(got.sinks());
    ctrl.set_monitor_period(std::chrono::milliseconds(500));
    plug(0, 2, "48000");
    ctrl.enabled = 1;
    ctrl.start();
    ASSERT_TRUE(wait_until([&] { return count_in_log("start card:0 ok") == 1; }));
    // 99 failures, a good read, 99 failures again: no restart. The good read is one that came
    // after the 99th failure (the capture delivered sound since), not a read counted before the
    // failures began: a loaded machine may let several reads pass between the count and the
    // injection, and the next 99 would then run on from the first.
    const auto delivered = [&] {
        std::lock_guard<std::mutex> hold(got.lock);
        return got.pcm_bytes;
    };
    for (int round = 0; round < 2; ++round) {
        inject_failures(99);
        ASSERT_TRUE(wait_until([&] { return !root.exists("/dev/snd/pcmC0D0c.fail"); },
                               std::chrono::seconds(20)));
        const size_t before = delivered();
        ASSERT_TRUE(wait_until([&] { return delivered() > before; }, std::chrono::seconds(20)));
    }
    EXPECT_EQ(count_in_log("free 0 usb_audio_dev"), 0u);
    EXPECT_EQ(ctrl.restart_request, 0);
    inject_failures(100);
    ASSERT_TRUE(wait_until([&] { return count_in_log("free 0 usb_audio_dev card:0") == 1; },
                           std::chrono::seconds(20)));
    ASSERT_TRUE(
        wait_until([&] { return count_in_log("start card:0 ok") == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(count_in_log("init 0 usb_audio_dev, card:0"), 2u);
    ctrl.stop();
}

// The monitor waits out its period, however long, and a stop ends the wait at once: with a period
// of an hour the capture it started is closed and stop() returns.
TEST_F(UacAudio, StopEndsTheMonitorsPauseAtOnce) {
    Received got;
    uac_audio_ctrl ctrl;
    ctrl.set_sinks(got.sinks());
    ctrl.set_monitor_period(std::chrono::hours(1));
    plug(0, 2, "48000");
    ctrl.enabled = 1;
    ASSERT_EQ(ctrl.start(), 0);
    ASSERT_TRUE(wait_until([&] { return count_in_log("start card:0 ok") == 1; }));
    const std::vector<std::string> names = testing_support::thread_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "uac-monitor"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "uac-capture"), 1);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        ctrl.stop();
        stopped = true;
    });
    EXPECT_TRUE(wait_until([&] { return stopped.load(); }, std::chrono::seconds(30)));
    stopper.join();
    EXPECT_EQ(count_in_log("free 0 usb_audio_dev card:0"), 1u);
    EXPECT_EQ(ctrl.capture_card(), -1);
}

TEST_F(UacAudio, StereoAt48kHzPassesUnchanged) {
    Received got;
    uac_audio_ctrl ctrl;
    ctrl.set_sinks(got.sinks());
    plug(3, 2, "48000");
    ctrl.capture_running = 1;
    std::thread capture([&] { ctrl.capture_thread(3); });
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> hold(got.lock);
        return got.pcm_bytes >= 4 * 4096;
    }));
    ctrl.capture_running = 0;
    capture.join();
    std::ifstream wav(host::device_path("/dev/snd/pcmC3D0c.wav"), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(wav)), {});
    ASSERT_GE(file.size(), 44u + 4096u);
    EXPECT_EQ(got.first_pcm, std::vector<uint8_t>(file.begin() + 44, file.begin() + 44 + 4096));
    EXPECT_EQ(got.pcm_block_sizes.size(), 1u);
    EXPECT_EQ(got.pcm_block_sizes.begin()->first, 4096);
}

// Ten seconds of a 44.1 kHz mono microphone: 48 kHz stereo in whole blocks, none of it lost.
TEST_F(UacAudio, TenSecondsOfMono44kHz) {
    Received got;
    uac_audio_ctrl ctrl;
    ctrl.set_sinks(got.sinks());
    ctrl.input_index = 0;
    plug(4, 1, "44100");
    ctrl.capture_running = 1;
    std::thread capture([&] { ctrl.capture_thread(4); });
    // 10 s are 430.7 reads of 1024 frames.
    ASSERT_TRUE(wait_until([&] { return ctrl.capture_reads() >= 431; }, std::chrono::seconds(40)));
    ctrl.capture_running = 0;
    capture.join();
    // A loaded machine may let a few more reads in before the stop: what arrived is measured
    // against the reads made (each 1024 frames at 44.1 kHz, 4 bytes per 48 kHz stereo frame).
    const double frames_out = ctrl.capture_reads() * 1024.0 * 48000.0 / 44100.0;
    std::lock_guard<std::mutex> hold(got.lock);
    EXPECT_NEAR(double(got.pcm_bytes), frames_out * 4, frames_out * 4 * 0.02);
    EXPECT_EQ(got.pcm_block_sizes.size(), 1u);
    EXPECT_EQ(got.pcm_block_sizes.begin()->first, 4096);
    // Whole 1024-frame AAC frames, the encoder holding back at most about 14 of them.
    EXPECT_GE(got.aac_frames[5], int(frames_out / 1024) - 15);
    EXPECT_LE(got.aac_frames[5], int(frames_out / 1024) + 1);
    EXPECT_EQ(got.aac_frames.count(6), 0u);
}

TEST_F(UacAudio, ACardThatCannotOpenEndsTheCapture) {
    uac_audio_ctrl ctrl;
    plug(2, 2, "48000");
    root.write("/proc/asound/card2/stream0",
               "USB Audio\nChannels: 1\nRates: 48000\n");  // not the file's
    ctrl.capture_running = 1;
    ctrl.capture_thread(2);
    EXPECT_EQ(count_in_log("start card:2 error, channel:1, sample_rate:48000"), 1u);
    EXPECT_EQ(count_in_log("start card:2 exit"), 1u);
}

}  // namespace
