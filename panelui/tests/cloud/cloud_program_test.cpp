// The control program as a process with the cloud on a broker of the test's own: it logs in with
// its serial-derived identity once the carrier is up, runs a framed command published to its
// command topic and publishes the answer on its update topic; the login constant and the password
// never reach its output.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/runtime/settings_records.h"
#include "panelui/tests/support/remote_cmd_fixture.h"
#include "panelui/tests/support/test_mosquitto.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

constexpr const char* kSerial = "ABCDEFGHIJKLMNOPQRST";
constexpr const char* kKey = "fedcba9876543210fedcba9876543210";

void remove_segments(const std::string& tmp) {
    for (int id : {65, 66}) {
        const key_t key = ftok(tmp.c_str(), id);
        const int segment = key == -1 ? -1 : shmget(key, 0, 0);
        if (segment >= 0) shmctl(segment, IPC_RMID, nullptr);
    }
}

TEST(CloudProgram, AnswersACloudCommandOnItsUpdateTopic) {
    TempDir dir;
    become_subreaper();
    const std::string root = dir.path() + "/root";
    dir.write("root/tmp/.keep", "");
    dir.write("root/sys/class/net/eth0/carrier", "1\n");
    devInfo info{};
    info.id = kDevInfoId;
    info.version = kDevInfoVersion;
    std::copy(kSerial, kSerial + 20, info.serial);
    dir.write("root/run/media/udisk-mmcblk0p1/sddata/varivadevInfo_0.sav",
              std::string(reinterpret_cast<const char*>(&info), sizeof info));

    TestMosquitto broker;
    ASSERT_TRUE(broker.start());
    const std::string client_id = std::string("pemo_dax") + kSerial;
    MqttPeer cloud("tcp://127.0.0.1:" + std::to_string(broker.port()), "test-cloud");
    ASSERT_TRUE(cloud.connect());
    ASSERT_TRUE(cloud.subscribe("edge_update/" + client_id));

    const std::string program = dir.path() + "/" + unique_program_name("cpanel");
    ASSERT_EQ(symlink((build_dir() + "/bin/panelui").c_str(), program.c_str()), 0);
    const EnvList env = {
        {"PEMO_DEVICE_ROOT", root},
        {"PEMO_CLOUD_BROKER", broker.broker_setting()},
        {"PEMO_CLOUD_KEY", kKey},
        {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
        {"PEMO_PORT_1000", std::to_string(free_udp_port())},
        {"PEMO_PORT_2000", std::to_string(free_udp_port())},
        {"PEMO_PORT_10000", std::to_string(free_udp_port())},
        {"PEMO_PORT_1259", std::to_string(free_udp_port())},
        {"PEMO_PORT_8099", std::to_string(free_tcp_port())},
    };
    ChildProcess panel;
    ASSERT_TRUE(panel.start({program}, env, dir.path() + "/panel.log", root));

    EXPECT_TRUE(wait_until([&] { return broker.log().find(client_id) != std::string::npos; },
                           std::chrono::seconds(60)))
        << broker.log() << panel.output();
    // The subscription is made right after the login; give the broker a moment to record it.
    ASSERT_TRUE(
        wait_until([&] { return broker.log().find("edge_sub/" + client_id) != std::string::npos; },
                   std::chrono::seconds(30)))
        << broker.log();

    const std::string json = "{}";
    const uint8_t sum = static_cast<uint8_t>('{' + '}');
    const std::string request = remote_testing::frame_text_of('T', 0xE1, 3, 48, 3, 0, 21) + json +
                                std::string(1, char(sum));
    ASSERT_TRUE(cloud.publish("edge_sub/" + client_id, request));
    std::string answer;
    EXPECT_TRUE(wait_until(
        [&] {
            for (const std::string& m : cloud.received())
                if (m.rfind("<F", 0) == 0) answer = m;
            return !answer.empty();
        },
        std::chrono::seconds(60)))
        << panel.output();
    EXPECT_NE(answer.find("\"devicename\":\"pemo_dax\""), std::string::npos) << answer;
    EXPECT_NE(answer.find(std::string("\"serialnumber\":\"") + kSerial), std::string::npos);
    EXPECT_EQ(answer.back(), 'a');

    const std::string password = cloud_identity_make("pemo_dax", kSerial, kKey).password;
    const std::string output = panel.output();
    EXPECT_EQ(output.find(kKey), std::string::npos);
    EXPECT_EQ(output.find(password), std::string::npos);
    EXPECT_EQ(broker.log().find(password), std::string::npos);
    panel.stop();
    remove_segments(root + "/tmp");
}

}  // namespace
