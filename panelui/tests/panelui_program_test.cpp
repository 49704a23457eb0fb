// The control program as a process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

// With the supervisor not listening the heartbeat gives up once and the program runs on.
TEST(PanelProgram, RunsOnWithoutSupervisor) {
    become_subreaper();
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/root/tmp");
    // Its own name, so that no supervisor on this machine takes it for the real one.
    const std::string name = unique_program_name("tpanel");
    const std::string program = dir.path() + "/" + name;
    ASSERT_EQ(symlink((build_dir() + "/bin/panelui").c_str(), program.c_str()), 0);
    const EnvList env = {
        {"PEMO_DEVICE_ROOT", dir.path() + "/root"},
        {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
        {"PEMO_PORT_1000", std::to_string(free_udp_port())},
        {"PEMO_PORT_2000", std::to_string(free_udp_port())},
        {"PEMO_PORT_10000", std::to_string(free_udp_port())},
        {"PEMO_PORT_1259", std::to_string(free_udp_port())},
        {"PEMO_PORT_8099", std::to_string(free_tcp_port())},
    };
    ChildProcess panel;
    ASSERT_TRUE(panel.start({program}, env, dir.path() + "/panel.log", dir.path() + "/root"));
    ASSERT_TRUE(wait_until(
        [&] { return panel.output().find("tcp_connect  failed.") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(panel.running());
    const std::string out = panel.output();
    EXPECT_EQ(out.rfind("Hello World!\n", 0), 0u) << out;
    EXPECT_EQ(out.find("tcp_connect  failed."), out.rfind("tcp_connect  failed.")) << out;
}

}  // namespace
