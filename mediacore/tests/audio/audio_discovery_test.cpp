/*
 * Checks the finding of USB audio cards and HDMI sound against made-up /proc and /sys trees, so
 * the machine's own devices play no part. The stream parser and the directory search are tried
 * alone first; then discovery is started, polled until it reports the card, and its records are
 * read. Discovery and the capture queue are reached through free functions with no handle, so a
 * test stops or destroys what it started before the next one runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "mediacore/audio/discovery/audio_discovery.h"
#include "mediacore/audio/discovery/stream_file.h"
#include "mediacore/audio/discovery/sysfs_search.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::SandboxRoot;
using testing_support::TempDir;
using testing_support::wait_until;

const char* const kTwoAltsets =
    "USB Camera at usb-fc000000.usb-1, high speed : USB Audio\n\n"
    "Capture:\n  Status: Stop\n  Interface 3\n    Altset 1\n    Format: S16_LE\n"
    "    Channels: 2\n    Endpoint: 0x84 (4 IN) (ASYNC)\n    Rates: 48000\n"
    "  Interface 3\n    Altset 2\n    Format: S24_3LE\n    Channels: 1\n    Rates: 16000, 44100\n";

TEST(AudioStreamFile, TheLastAltsetWins) {
    AudioDeviceRecord r;
    ASSERT_TRUE(audio_stream_parse(kTwoAltsets, &r));
    // All three values come from altset 2: its S24_3LE gives format -1, where S16_LE gives 0, and
    // the first of its two rates is kept.
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(r.format, -1);
    EXPECT_EQ(r.rate, 16000);

    AudioDeviceRecord first;
    // The first 150 characters end just after altset 1's Channels line and before its Rates line,
    // so the 48000 expected below is not read from the text.
    ASSERT_TRUE(audio_stream_parse(std::string(kTwoAltsets).substr(0, 150), &first));
    EXPECT_EQ(first.format, 0);
    EXPECT_EQ(first.channels, 2);
    EXPECT_EQ(first.rate, 48000);

    // Without the lines that head a stream, the text is refused and the record keeps its 2
    // channels instead of taking the 1.
    AudioDeviceRecord none;
    EXPECT_FALSE(audio_stream_parse("Channels: 1\nRates: 8000\n", &none));
    EXPECT_EQ(none.channels, 2);
}

TEST(AudioDirSearch, FindsTheHoldingDirectoryDepthFirst) {
    TempDir tree;
    tree.write("a/b/c/video4linux/video3/name", "cam");
    tree.write("a/file", "x");
    std::string holder;
    EXPECT_TRUE(audio_dir_search(tree.path(), "video4linux", &holder));
    EXPECT_EQ(holder, tree.path() + "/a/b/c");
    // The trailing slash must not turn up doubled in the holder's path.
    EXPECT_TRUE(audio_dir_search(tree.path() + "/", "b", &holder));
    EXPECT_EQ(holder, tree.path() + "/a");
    EXPECT_FALSE(audio_dir_search(tree.path(), "file", &holder));  // directories only
    EXPECT_FALSE(audio_dir_search(tree.path() + "/none", "a", &holder));
}

TEST(AudioDiscovery, UsbAudioCardOnTheFirstControllerFillsRecordZero) {
    SandboxRoot root;
    root.write(
        "/sys/devices/platform/usbdrd3_0/fc000000.usb/xhci-hcd.0.auto/usb1/1-1/1-1:1.0/"
        "video4linux/video2/name",
        "cam");
    root.write("/proc/asound/card1/stream0", kTwoAltsets);
    UsbVideoNode node;
    usb_video_node_lookup(0, &node);
    EXPECT_TRUE(node.found);
    EXPECT_EQ(node.port, "xhci-hcd.0.auto");
    EXPECT_EQ(node.video_path, "/dev/video2");
    usb_video_node_lookup(1, &node);
    EXPECT_FALSE(node.found_second);

    root.write("/proc/asound/cards",
               " 0 [rockchipes8388 ]: rockchip-es8388 - rockchip-es8388\n"
               "                      rockchip-es8388\n"
               " 1 [Camera         ]: USB-Audio - USB Camera\n");
    // The stream file must name the node's port to be taken.
    root.write("/proc/asound/card1/stream0", std::string("xhci-hcd.0.auto\n") + kTwoAltsets);
    ASSERT_EQ(audio_discovery_start(), 1);
    EXPECT_EQ(audio_discovery_start(), -1);
    // The presence is filled in after start has returned, so it is polled; the records are read
    // only once it shows the card.
    ASSERT_TRUE(wait_until([] { return audio_discovery_presence().uvc == 1; }));
    const AudioPresence p = audio_discovery_presence();
    EXPECT_EQ(p.lineout, 1);
    EXPECT_EQ(p.mic, 1);
    EXPECT_EQ(p.hdmiin, 0);
    EXPECT_STREQ(audio_discovery_record(0)->name, "hw:1,0");
    // The rate of altset 2 again, this time read through the stream file of card 1.
    EXPECT_EQ(audio_discovery_record(0)->rate, 16000);
    EXPECT_STREQ(audio_discovery_record(1)->name, "hw:0,0");
    EXPECT_STREQ(audio_discovery_record(5)->name, "hw:0,0");
    EXPECT_EQ(audio_discovery_record(6), nullptr);
    audio_discovery_stop();
}

TEST(AudioDiscovery, CaptureQueueAnswersSixteenBitCounts) {
    uint8_t out[16];
    EXPECT_EQ(audio_discovery_queue_pop(out, sizeof out), 0);  // no queue yet
    audio_discovery_queue_create();
    // 70000 bytes are more than a 16-bit count can tell, so one pop gives 65535 at most and leaves
    // 4465 queued.
    const std::string bytes(70000, 'x');
    EXPECT_EQ(
        audio_discovery_queue_push(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
        0);
    EXPECT_EQ(audio_discovery_queue_size(), 70000u);
    std::string big(70000, 0);
    EXPECT_EQ(audio_discovery_queue_pop(reinterpret_cast<uint8_t*>(&big[0]), big.size()), 65535);
    EXPECT_EQ(audio_discovery_queue_size(), 70000u - 65535u);
    audio_discovery_queue_destroy();
    EXPECT_EQ(audio_discovery_queue_size(), 0u);
}

TEST(AudioDiscovery, HdmiSignalThreadWithoutTheNodeEnds) {
    SandboxRoot root;
    EXPECT_EQ(audio_hdmi_signal_start(), 1);
    audio_hdmi_signal_stop();
    EXPECT_EQ(audio_hdmi_signal_state(), 0);
}

}  // namespace
