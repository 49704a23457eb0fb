// The control program as a process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

// A sandbox for one program run: device root, its own process name and free ports.
struct PanelSandbox {
    TempDir dir;
    std::string program;
    EnvList env;
    PanelSandbox() {
        become_subreaper();
        std::filesystem::create_directories(dir.path() + "/root/tmp");
        // Its own name, so that no supervisor on this machine takes it for the real one.
        program = dir.path() + "/" + unique_program_name("tpanel");
        EXPECT_EQ(symlink((build_dir() + "/bin/panelui").c_str(), program.c_str()), 0);
        env = {
            {"PEMO_DEVICE_ROOT", dir.path() + "/root"},
            {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
            {"PEMO_PORT_1000", std::to_string(free_udp_port())},
            {"PEMO_PORT_2000", std::to_string(free_udp_port())},
            {"PEMO_PORT_10000", std::to_string(free_udp_port())},
            {"PEMO_PORT_1259", std::to_string(free_udp_port())},
            {"PEMO_PORT_8099", std::to_string(free_tcp_port())},
        };
    }
    bool start(ChildProcess& panel, const std::string& log) {
        return panel.start({program}, env, dir.path() + "/" + log, dir.path() + "/root");
    }
};

// With the supervisor not listening the heartbeat gives up once and the program runs on.
TEST(PanelProgram, RunsOnWithoutSupervisor) {
    PanelSandbox sandbox;
    ChildProcess panel;
    ASSERT_TRUE(sandbox.start(panel, "panel.log"));
    ASSERT_TRUE(wait_until([&] {
        return panel.output().find("tcp_connect  failed.") != std::string::npos;
    })) << panel.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(panel.running());
    const std::string out = panel.output();
    EXPECT_EQ(out.rfind("Hello World!\n", 0), 0u) << out;
    EXPECT_EQ(out.find("tcp_connect  failed."), out.rfind("tcp_connect  failed.")) << out;
}

// A second instance on the same device root is refused by the root's lock before it reads or
// writes anything (status 2, naming the running one); on another root with the same ports it
// finds the remote port taken and ends with status 2 before it opens the serial ports. Either
// way the first runs on.
TEST(PanelProgram, SecondInstanceExitsBeforeTheSerialPorts) {
    PanelSandbox sandbox;
    ChildProcess first;
    ASSERT_TRUE(sandbox.start(first, "first.log"));
    ASSERT_TRUE(wait_until([&] {
        return first.output().find("Can't Open Serial Port") != std::string::npos;
    })) << first.output();

    struct Case {
        const char* name;
        bool same_root;
        const char* says;
    } cases[] = {{"same root", true, "already running (pid "},
                 {"same ports, other root", false, "bind"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelSandbox other;
        other.env = sandbox.env;
        std::string root = sandbox.dir.path() + "/root";
        if (!c.same_root) {
            root = other.dir.path() + "/root";
            for (auto& entry : other.env)
                if (entry.first == "PEMO_DEVICE_ROOT") entry.second = root;
        }
        ChildProcess second;
        ASSERT_TRUE(
            second.start({other.program}, other.env, other.dir.path() + "/second.log", root));
        const int status = second.wait_exit(std::chrono::seconds(30));
        ASSERT_NE(status, -1) << second.output();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        const std::string out = second.output();
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(out.find("Serial Port"), std::string::npos) << out;
        EXPECT_EQ(out.find("uart"), std::string::npos) << out;
        EXPECT_TRUE(first.running());
    }
}

}  // namespace
