// The control program as a process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "common/link_frame.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/panel_program.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

// A sandbox for one program run: device root, its own process name and free ports.
std::string env_of(const EnvList& env, const std::string& name) {
    for (const auto& entry : env)
        if (entry.first == name) return entry.second;
    return "";
}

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
        env = panel_testing::panel_free_ports();
        env.emplace_back("PEMO_DEVICE_ROOT", dir.path() + "/root");
    }
    bool start(ChildProcess& panel, const std::string& log) {
        return panel.start({program}, env, dir.path() + "/" + log, dir.path() + "/root");
    }
    uint16_t remote_port() const { return static_cast<uint16_t>(std::stoi(env[2].second)); }
};

// Requests of the start-up for the mixer's state; the GUI's start asks for the logo and background
// pictures (146/1, 147/1) itself, the others only the start-up asks for.
constexpr std::pair<int, int> kStartupOnlyRequests[] = {
    {146, 7}, {146, 17}, {146, 19}, {147, 7}, {241, 180}};
constexpr std::pair<int, int> kStartupStateRequests[] = {{146, 7}, {146, 1}, {146, 17}, {146, 19},
                                                         {147, 7}, {147, 1}, {241, 180}};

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
                 {"same ports, other root", false, "cannot be bound: Address already in use"}};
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
        if (!c.same_root) {
            const std::string port = "remote port " + env_of(other.env, "PEMO_PORT_1000");
            EXPECT_NE(out.find(port), std::string::npos) << out;
        }
        EXPECT_EQ(out.find("Serial Port"), std::string::npos) << out;
        EXPECT_EQ(out.find("uart"), std::string::npos) << out;
        EXPECT_TRUE(first.running());
    }
}

// A mixer that does not answer at start-up holds up neither the main loop nor the remote port:
// the program answers before it has asked the mixer for its state; once the mixer answers, the
// program fetches that state.
TEST(PanelProgram, AnswersWithoutWaitingForTheMixerAndFetchesItsStateOnceItAnswers) {
    PanelSandbox sandbox;
    mixer_testing::FakeMixerPeer mixer(sandbox.dir.path() + "/root/tmp");
    ASSERT_TRUE(mixer.ok()) << "no shared memory for the fake mixer peer";
    mixer.set_silent(true);
    mixer.start();
    ChildProcess panel;
    ASSERT_TRUE(sandbox.start(panel, "panel.log"));
    uint8_t serial = 0;
    ASSERT_TRUE(wait_until([&] {
        return panel_testing::remote_answers(sandbox.remote_port(), ++serial);
    })) << panel.output();
    // The start-up's state requests (logo on/off and position, background, chroma key) went
    // nowhere yet.
    for (const auto& [cmd, sub] : kStartupOnlyRequests)
        EXPECT_TRUE(mixer.received(static_cast<uint8_t>(cmd), sub).empty())
            << cmd << "/" << sub << " asked of silence";

    mixer.set_silent(false);
    ASSERT_TRUE(wait_until([&] {
        for (const auto& [cmd, sub] : kStartupStateRequests)
            if (mixer.received(static_cast<uint8_t>(cmd), sub).empty()) return false;
        return mixer.received(104, 27).size() >= 16;
    })) << panel.output();
    EXPECT_NE(panel.output().find("mixer answering: fetching its state"), std::string::npos);
    EXPECT_TRUE(panel_testing::remote_answers(sandbox.remote_port(), ++serial));
    EXPECT_TRUE(panel.running());
}

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool utf8_valid(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        uint32_t cp = 0, least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + more >= text.size()) return false;  // cut short
        for (size_t k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = cp << 6 | (b & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

// The program's console is UTF-8 throughout: the Chinese line about the interface counters that
// this sandbox lacks reads as Chinese in the log, as in panelui.out.
TEST(PanelProgram, ConsoleIsUtf8WithItsChineseLines) {
    PanelSandbox sandbox;
    ChildProcess panel;
    ASSERT_TRUE(sandbox.start(panel, "panel.log"));
    const std::string chinese = "错误：无法打开网卡 eth0 的统计文件（请检查网卡名称是否正确）";
    ASSERT_TRUE(wait_until([&] { return panel.output().find(chinese) != std::string::npos; }))
        << panel.output();
    EXPECT_TRUE(utf8_valid(panel.output())) << panel.output();
    EXPECT_TRUE(utf8_valid(chinese)) << "the check itself";
    EXPECT_FALSE(utf8_valid("\xb4\xed\xce\xf3")) << "the check itself: the old GBK bytes";
}

}  // namespace
