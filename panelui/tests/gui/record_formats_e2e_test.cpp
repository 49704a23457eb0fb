// The record formats reach the mixer before each recording start, end to end: gui_drive runs the
// control program in a sandbox with the fake mixer peer and an output format of 1920 x 1080 at
// 60 Hz, switches IN 2 on in Record > Configuration and presses RECORD. The mixer's table of which
// inputs feed encode channels 1-3 (240/179) must name IN 2 by then, not the table that start-up
// or the last output-format change left.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/panel_program.h"
#include "panelui/video/video_format.h"

using namespace testing_support;

namespace {

constexpr int k1080p60 = 10;

// The settings file of a device whose output is 1920 x 1080 at 60 Hz, no input recorded.
std::string settings_1080p60() {
    settings_records_clear();
    settings_defaults();
    output_timing_slot_fill(0, k1080p60);
    UserSetting* s = settings_get();
    s->encode[0].format_id = k1080p60;
    s->encode[0].width = 1920;
    s->encode[0].height = 1080;
    s->encode[0].rate = 60;
    for (int ch = 1; ch < kEncodeChannels; ++ch)
        s->encode[ch].enabled = 0;
    const std::string bytes(reinterpret_cast<const char*>(s), sizeof *s);
    settings_records_clear();
    return bytes;
}

// The four 6-byte entries of a 240/179 payload (width, height, rate, source).
std::vector<std::vector<int>> entries_of(const mixer_testing::PeerFrame& f) {
    std::vector<std::vector<int>> entries;
    for (size_t at = 0; at + 6 <= 24 && at + 6 <= f.payload.size(); at += 6)
        entries.emplace_back(f.payload.begin() + static_cast<long>(at),
                             f.payload.begin() + static_cast<long>(at + 6));
    return entries;
}

TEST(RecordFormatsE2e, RecordStartSendsTheRecordedInputsToTheMixerFirst) {
    panel_testing::GuiDriveSandbox box("rpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    box.dir().write("root/run/media/udisk-mmcblk0p1/sddata/varivasave0.sav", settings_1080p60());
    mixer_testing::FakeMixerPeer& peer = box.peer();
    // OUTPUT, its Record panel, one encoder step to the Configuration row (below the panel's
    // fold) and a push to open it; a tap on IN 2's tick box, then the RECORD key. Each input but
    // the last is followed by "changed": gui_drive waits until the program has drawn its effect,
    // so that no step overtakes the last on a busy machine. The program runs until the mixer has
    // seen the table.
    ASSERT_TRUE(box.begin()) << box.output();
    const bool sent = box.send(
        "disk insert\n"
        "ready\n"
        "key MENU\nchanged 60000\n"
        "tap 494 932\nchanged 60000\n"
        "tap 482 782\nchanged 60000\n"
        "turn 1\nchanged 60000\n"
        "push\nchanged 60000\n"
        "tap 96 1004\nchanged 60000\n"
        "key RECORD\n");
    // Without it the mixer would still hold the table that start-up or the last output-format
    // change left, which names no input. With it the last table before the recording names IN 2
    // (source 1) as the first recorded input, after the 1080p60 programme (source 15); the other
    // entries keep their default (1920 x 1080 at 60 from source 0).
    const std::vector<int> programme = {0x80, 0x07, 0x38, 0x04, 60, 15};
    const std::vector<int> in2 = {0x80, 0x07, 0x38, 0x04, 60, 1};
    const std::vector<int> none = {0x80, 0x07, 0x38, 0x04, 60, 0};
    const std::vector<std::vector<int>> wanted = {programme, in2, none, none};
    auto last_table = [&] {
        const auto formats = peer.received(240, 179);
        return formats.empty() ? std::vector<std::vector<int>>{} : entries_of(formats.back());
    };
    EXPECT_TRUE(sent);
    if (sent) {
        EXPECT_TRUE(wait_until([&] { return last_table() == wanted; }, std::chrono::seconds(400)))
            << box.output();
    }
    EXPECT_EQ(box.end(std::chrono::seconds(60)), 0) << box.output();
    EXPECT_EQ(last_table(), wanted);
}

}  // namespace
