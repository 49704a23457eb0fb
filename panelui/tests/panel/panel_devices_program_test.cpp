// The control program as a process with its outside hardware off the device: the audio-effect
// board on a pty at <root>/dev/ttyPS1, a PTZ camera on loopback in camera channel 0, the Ethernet
// carrier file up, and the network commands recorded instead of run.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "panelui/mixer/audio_mix.h"
#include "panelui/panel/camera_channels.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/tests/support/fake_audio_board.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

const std::string kData = "/root/run/media/udisk-mmcblk0p1/sddata/variva";

// The shared-memory segments the program attaches below its root stay after it ends; remove them.
void remove_segments(const std::string& tmp) {
    for (int id : {65, 66}) {
        const key_t key = ftok(tmp.c_str(), id);
        const int segment = key == -1 ? -1 : shmget(key, 0, 0);
        if (segment >= 0) shmctl(segment, IPC_RMID, nullptr);
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(PanelDevicesProgram, BoardCameraAndNetworkAtStartUp) {
    TempDir dir;
    become_subreaper();
    const std::string root = dir.path() + "/root";
    std::filesystem::create_directories(root + "/tmp");
    std::filesystem::create_directories(root + "/run/media/udisk-mmcblk0p1/sddata");
    dir.write("root/sys/class/net/eth0/carrier", "1\n");

    FakeAudioBoard board(root);
    ASSERT_TRUE(board.ok());
    FakeViscaCamera camera;
    ASSERT_TRUE(camera.ok());
    CameraControl cameras;
    camera_control_defaults(&cameras);
    cameras.enable[0] = 1;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::copy(loopback, loopback + 4, cameras.net[0].ip);
    cameras.net[0].port = camera.port();
    dir.write(kData.substr(1) + "Camera_Control.sav",
              std::string(reinterpret_cast<const char*>(&cameras), sizeof cameras));

    const std::string program = dir.path() + "/" + unique_program_name("dpanel");
    ASSERT_EQ(symlink((build_dir() + "/bin/panelui").c_str(), program.c_str()), 0);
    const EnvList env = {
        {"PEMO_DEVICE_ROOT", root},
        {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
        {"PEMO_PORT_1000", std::to_string(free_udp_port())},
        {"PEMO_PORT_2000", std::to_string(free_udp_port())},
        {"PEMO_PORT_10000", std::to_string(free_udp_port())},
        {"PEMO_PORT_1259", std::to_string(free_udp_port())},
        {"PEMO_PORT_8099", std::to_string(free_tcp_port())},
    };
    ChildProcess panel;
    ASSERT_TRUE(panel.start({program}, env, dir.path() + "/panel.log", root));

    // The board: the input block from the defaults, then the reset notice.
    ASSERT_TRUE(board.wait_for(0x68, 6, 30000)) << panel.output();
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
    EXPECT_TRUE(wait_until(
        [&] {
            return dir.exists(kData.substr(1) + "AudioBoardSetting.sav") &&
                   dir.read(kData.substr(1) + "AudioBoardSetting.sav").size() == 636;
        },
        std::chrono::seconds(10)));

    // The camera: the protocol check's focus-mode inquiry.
    auto inquired = [&] {
        for (const Bytes& p : camera.packets())
            if (hex_of(p) == "81 09 04 38 FF") return true;
        return false;
    };
    EXPECT_TRUE(wait_until(inquired, std::chrono::seconds(30))) << panel.output();

    // The network: the default preferences' static set-up, recorded in order.
    const std::vector<std::string> commands = {
        "recorded: pkill -f \"udhcpc -i eth0\"",
        "recorded: ifconfig eth0 down ",
        "recorded: ifconfig eth0 192.168.5.100 netmask 255.255.255.0 up",
        "recorded: ip route replace default via 192.168.5.254",
        "recorded: ifconfig eth0 up",
    };
    const std::vector<std::string> log = lines_of(dir.read("root/tmp/host-commands.log"));
    auto first = std::search(log.begin(), log.end(), commands.begin(), commands.end());
    EXPECT_NE(first, log.end()) << dir.read("root/tmp/host-commands.log");

    EXPECT_TRUE(panel.running());
    panel.stop();
    remove_segments(root + "/tmp");
}

}  // namespace
