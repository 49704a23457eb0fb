// The control program as a process with its outside hardware off the device: the audio-effect
// board on a pty at <root>/dev/ttyPS1, a PTZ camera on loopback in camera channel 0, the Ethernet
// carrier file up, and the network commands recorded instead of run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panelui/mixer/audio_mix.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/tests/support/fake_audio_board.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/panel_program.h"

using namespace testing_support;
using panel_testing::PanelProgram;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(PanelDevicesProgram, BoardCameraAndNetworkAtStartUp) {
    PanelProgram program;
    FakeAudioBoard board(program.root());
    ASSERT_TRUE(board.ok());
    FakeViscaCamera camera;
    ASSERT_TRUE(camera.ok());
    program.camera_set(0, camera.port());
    ASSERT_TRUE(program.start("dpanel"));

    // The board: the input block from the defaults, then the reset notice.
    ASSERT_TRUE(board.wait_for(0x68, 6, 30000)) << program.output();
    const auto blocks = board.frames(0xF0, 0x81);
    ASSERT_FALSE(blocks.empty());
    settings_records_clear();
    settings_defaults();
    const uint8_t g1 = static_cast<uint8_t>(audio_mic_gain_get(4));
    const uint8_t g2 = static_cast<uint8_t>(audio_mic_gain_get(5));
    std::vector<uint8_t> expected = {1, 1, 0, 2, 2, g1, g2, 0, 0, 20, 20, 0, 0};
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        sum = static_cast<uint8_t>(sum + expected[i]);
    expected.back() = sum;
    EXPECT_EQ(blocks[0].payload, expected);
    const std::string board_file = PanelProgram::data_file("AudioBoardSetting.sav");
    EXPECT_TRUE(wait_until(
        [&] {
            return program.dir().exists(board_file) && program.dir().read(board_file).size() == 636;
        },
        std::chrono::seconds(10)));

    // The camera: the protocol check's focus-mode inquiry.
    auto inquired = [&] {
        for (const Bytes& p : camera.packets())
            if (hex_of(p) == "81 09 04 38 FF") return true;
        return false;
    };
    EXPECT_TRUE(wait_until(inquired, std::chrono::seconds(30))) << program.output();

    // The network: the default preferences' static set-up, recorded in order.
    const std::vector<std::string> commands = {
        "recorded: pkill -f \"udhcpc -i eth0\"",
        "recorded: ifconfig eth0 down ",
        "recorded: ifconfig eth0 192.168.5.100 netmask 255.255.255.0 up",
        "recorded: ip route replace default via 192.168.5.254",
        "recorded: ifconfig eth0 up",
    };
    const std::vector<std::string> log = lines_of(program.dir().read("root/tmp/host-commands.log"));
    auto first = std::search(log.begin(), log.end(), commands.begin(), commands.end());
    EXPECT_NE(first, log.end()) << program.dir().read("root/tmp/host-commands.log");

    EXPECT_TRUE(program.process().running());
}

}  // namespace
