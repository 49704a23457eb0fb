// The cloud commands whose operations live in the pages and the front panel, driven against the
// running control program through a broker of the test's own: a panel key (17/0) reaches the
// mixer peer, a PTZ action (18/2) reaches the camera as VISCA, and the stream report (1/1) gives
// the page's stream switch, which a stream write (1/5) turned on while no engine streams.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "panelui/panel/camera_channels.h"
#include "panelui/runtime/settings_records.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/remote_cmd_fixture.h"
#include "panelui/tests/support/test_mosquitto.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

constexpr const char* kSerial = "QRSTUVWXYZ0123456789";
constexpr const char* kData = "root/run/media/udisk-mmcblk0p1/sddata/variva";
constexpr auto kLongWait = std::chrono::seconds(60);

void remove_segments(const std::string& tmp) {
    for (int id : {65, 66}) {
        const key_t key = ftok(tmp.c_str(), id);
        const int segment = key == -1 ? -1 : shmget(key, 0, 0);
        if (segment >= 0) shmctl(segment, IPC_RMID, nullptr);
    }
}

// A cloud command as the cloud frames it: the text frame, the JSON and its sum.
std::string command(uint8_t cmd, uint8_t code, uint8_t sub, const std::string& json,
                    uint8_t serial) {
    uint8_t sum = 0;
    for (char c : json)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    const size_t length = json.size() + 1;
    return remote_testing::frame_text_of('T', cmd, code, sub, static_cast<uint8_t>(length & 0xFF),
                                         static_cast<uint8_t>(length >> 8), serial) +
           json + std::string(1, static_cast<char>(sum));
}

TEST(CloudOpsProgram, PanelKeyPtzAndStreamSwitchReachTheirPeers) {
    TempDir dir;
    become_subreaper();
    const std::string root = dir.path() + "/root";
    dir.write("root/tmp/.keep", "");
    dir.write("root/sys/class/net/eth0/carrier", "1\n");
    devInfo info{};
    info.id = kDevInfoId;
    info.version = kDevInfoVersion;
    std::copy(kSerial, kSerial + 20, info.serial);
    dir.write(std::string(kData) + "devInfo_0.sav",
              std::string(reinterpret_cast<const char*>(&info), sizeof info));

    FakeViscaCamera camera;
    ASSERT_TRUE(camera.ok());
    CameraControl cameras;
    camera_control_defaults(&cameras);
    cameras.enable[0] = 1;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::copy(loopback, loopback + 4, cameras.net[0].ip);
    cameras.net[0].port = camera.port();
    dir.write(std::string(kData) + "Camera_Control.sav",
              std::string(reinterpret_cast<const char*>(&cameras), sizeof cameras));

    mixer_testing::FakeMixerPeer peer(root + "/tmp");
    ASSERT_TRUE(peer.ok()) << "no shared memory for the fake mixer peer";
    peer.start();

    TestMosquitto broker;
    ASSERT_TRUE(broker.start());
    const std::string client_id = std::string("pemo_dax") + kSerial;
    MqttPeer cloud("tcp://127.0.0.1:" + std::to_string(broker.port()), "test-cloud-ops");
    ASSERT_TRUE(cloud.connect());
    ASSERT_TRUE(cloud.subscribe("edge_update/" + client_id));

    const std::string program = dir.path() + "/" + unique_program_name("opanel");
    ASSERT_EQ(symlink((build_dir() + "/bin/panelui").c_str(), program.c_str()), 0);
    const EnvList env = {
        {"PEMO_DEVICE_ROOT", root},
        {"PEMO_CLOUD_BROKER", broker.broker_setting()},
        {"PEMO_CLOUD_KEY", "0123456789abcdef0123456789abcdef"},
        {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
        {"PEMO_PORT_1000", std::to_string(free_udp_port())},
        {"PEMO_PORT_2000", std::to_string(free_udp_port())},
        {"PEMO_PORT_10000", std::to_string(free_udp_port())},
        {"PEMO_PORT_1259", std::to_string(free_udp_port())},
        {"PEMO_PORT_8099", std::to_string(free_tcp_port())},
    };
    ChildProcess panel;
    ASSERT_TRUE(panel.start({program}, env, dir.path() + "/panel.log", root));
    ASSERT_TRUE(wait_until(
        [&] { return broker.log().find("edge_sub/" + client_id) != std::string::npos; }, kLongWait))
        << broker.log() << panel.output();

    // Each command's answer carries its serial; wait for it before the next.
    uint8_t serial = 30;
    auto run = [&](uint8_t cmd, uint8_t code, uint8_t sub, const std::string& json) {
        const uint8_t s = ++serial;
        const size_t before = cloud.received().size();
        EXPECT_TRUE(cloud.publish("edge_sub/" + client_id, command(cmd, code, sub, json, s)));
        std::string answer;
        EXPECT_TRUE(wait_until(
            [&] {
                const auto got = cloud.received();
                for (size_t i = before; i < got.size(); ++i)
                    if (got[i].rfind("<F", 0) == 0) answer = got[i];
                return !answer.empty();
            },
            kLongWait))
            << panel.output();
        return answer;
    };

    // 17/0: key value 114 is panel key 60, TAKE: an auto take at the mixer.
    peer.clear_received();
    run(0xE0, 17, 0, R"({"keyValue":114,"keyStatus":1})");
    EXPECT_TRUE(wait_until([&] { return !peer.received(120, 0).empty(); }, kLongWait))
        << panel.output();

    // 18/2: key 6 status 1 tilts camera 0 up; status 0 stops it (VISCA pan-tilt drive 81 01 06 01).
    camera.clear_received();
    run(0xE0, 18, 2, R"({"keyValue":6,"keyStatus":1,"cameraIndex":0})");
    run(0xE0, 18, 2, R"({"keyValue":6,"keyStatus":0,"cameraIndex":0})");
    std::vector<Bytes> drives;
    EXPECT_TRUE(wait_until(
        [&] {
            drives.clear();
            for (const Bytes& p : camera.packets())
                if (p.size() == 9 && p[0] == 0x81 && p[1] == 0x01 && p[2] == 0x06 && p[3] == 0x01)
                    drives.push_back(p);
            return drives.size() >= 2;
        },
        kLongWait))
        << panel.output();
    if (drives.size() >= 2) {
        EXPECT_EQ(drives[0][6], 0x03);  // pan: none
        EXPECT_EQ(drives[0][7], 0x01);  // tilt: up
        EXPECT_EQ(drives.back()[6], 0x03);
        EXPECT_EQ(drives.back()[7], 0x03);  // stop
    }

    // 1/1 reports the page's stream switch: off at start, on after 1/5, with no engine running.
    EXPECT_NE(run(0xE1, 1, 1, "{}").find("\"pushStatus\":false"), std::string::npos);
    run(0xE0, 1, 5, R"({"ispush":true})");
    const std::string streams = run(0xE1, 1, 1, "{}");
    EXPECT_NE(streams.find("\"pushStatus\":true"), std::string::npos) << streams;

    panel.stop();
    remove_segments(root + "/tmp");
}

}  // namespace
