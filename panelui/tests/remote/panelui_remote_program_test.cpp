// The control program as a process: one instance only, a PC's remote frame and a tally client
// answered by the running program (also through the remote_cmd tool, as a person sends them), and
// the folders it makes in a fresh sandbox.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/link_frame.h"
#include "panelui/tests/support/fake_engine_port.h"
#include "panelui/tests/support/loopback_sockets.h"
#include "platform/port_table.h"
#include "platform/testing/channel_races.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fresh_senders.h"
#include "platform/testing/port_block.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/unfinished_senders.h"
#include "platform/testing/unit_costs.h"

using namespace testing_support;

namespace {

// A sandboxed program with every documented port moved to a free one.
struct PanelSandbox {
    TempDir dir;
    std::string program;
    int remote_port = free_udp_port();
    int json_port = free_udp_port();
    int tally_port = free_tcp_port();
    int engine_port = free_udp_port();
    EnvList env;

    PanelSandbox() {
        std::filesystem::create_directories(dir.path() + "/root/tmp");
        const std::string name = unique_program_name("rpanel");
        program = dir.path() + "/" + name;
        symlink((build_dir() + "/bin/panelui").c_str(), program.c_str());
        env = {
            {"PEMO_DEVICE_ROOT", dir.path() + "/root"},
            {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
            {"PEMO_PORT_1000", std::to_string(remote_port)},
            {"PEMO_PORT_2000", std::to_string(json_port)},
            {"PEMO_PORT_10000", std::to_string(engine_port)},
            {"PEMO_PORT_1259", std::to_string(free_udp_port())},
            {"PEMO_PORT_8099", std::to_string(tally_port)},
        };
    }
    bool start(ChildProcess& p, const std::string& log) {
        return p.start({program}, env, dir.path() + "/" + log, dir.path() + "/root");
    }
};

// The two remote ports of a sandboxed program.
struct RemotePort {
    const char* name;
    int port;
};
std::vector<RemotePort> remote_ports(const PanelSandbox& box) {
    return {{"port 1000", box.remote_port}, {"port 2000", box.json_port}};
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// Sends the frame until an answer arrives (the program may still be starting, which takes long on
// a loaded machine).
std::string udp_ask(int port, const std::string& frame) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = loopback(port);
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (answer.empty() && std::chrono::steady_clock::now() < until) {
        sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buffer[256];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) answer.assign(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return answer;
}

// Connects (retrying while the server is not up yet), sends one byte and reads the reply.
std::string tally_ask(int port) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in to = loopback(port);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        std::string reply;
        if (send(fd, "?", 1, MSG_NOSIGNAL) == 1) {
            char buffer[64];
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 1000) <= 0) break;
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                reply.append(buffer, static_cast<size_t>(n));
                if (reply.size() >= 17) break;
            }
        }
        close(fd);
        return reply;
    }
    return "";
}

TEST(PanelRemoteProgram, SecondInstanceEndsAtOnceWithStatusTwo) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess first;
    ASSERT_TRUE(box.start(first, "first.log"));
    // The first instance holds the remote port once it answers.
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty());

    ChildProcess second;
    ASSERT_TRUE(box.start(second, "second.log"));
    const int status = second.wait_exit(std::chrono::seconds(30));
    ASSERT_NE(status, -1) << second.output();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string out = second.output();
    // Neither the shared-memory link nor a serial port was reached.
    for (const char* later : {"a53_pipe", "shmget", "shmat", "Serial Port", "Open /", "uart"})
        EXPECT_EQ(out.find(later), std::string::npos) << later << " in: " << out;
    EXPECT_TRUE(first.running());
}

TEST(PanelRemoteProgram, AnswersARemoteFrameAndATallyClient) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    LinkFrame request{0, 0x07, 0x68, 1, 0, 0, 0, 0};
    LinkFrame answer{0, 0x07, 0x68, 1, 0x41, 0x05, 0, 0};
    const LinkFrameText request_text = frame_text(request, 'T');
    const LinkFrameText answer_text = frame_text(answer, 'F');
    EXPECT_EQ(udp_ask(box.remote_port, std::string(request_text.data(), request_text.size())),
              std::string(answer_text.data(), answer_text.size()))
        << panel.output();
    EXPECT_EQ(tally_ask(box.tally_port), "TALLY OK 000000\r\n") << panel.output();
    EXPECT_TRUE(panel.running());
}

TEST(PanelRemoteProgram, TallyPortTakenLeavesTheProgramRunning) {
    become_subreaper();
    PanelSandbox box;
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in at = loopback(box.tally_port);
    ASSERT_EQ(bind(taken, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    // The tally server tries 5 s after the start-up.
    EXPECT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty());
    ASSERT_TRUE(wait_until(
        [&] { return panel.output().find("tally server not started") != std::string::npos; },
        std::chrono::seconds(60)))
        << panel.output();
    EXPECT_TRUE(panel.running()) << panel.output();
    EXPECT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty());
    close(taken);
}

// Five PCs keep announcing payloads that never come: the main loop goes on turning, so the
// heartbeat keeps its 2-second beat (a stalled loop would leave gaps of 10 s and more).
TEST(PanelRemoteProgram, StalledPayloadsLeaveTheHeartbeatSteady) {
    become_subreaper();
    PanelSandbox box;
    LoopbackListener supervisor;
    for (auto& kv : box.env)
        if (kv.first == "PEMO_PORT_9998") kv.second = std::to_string(supervisor.port());
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    const int beat = supervisor.accept_within(60000);
    ASSERT_GE(beat, 0) << panel.output();
    ASSERT_EQ(read_within(beat, 15000, 5), "Hello") << panel.output();

    std::vector<int> pcs;
    for (int i = 0; i < 5; ++i)
        pcs.push_back(socket(AF_INET, SOCK_DGRAM, 0));
    const sockaddr_in to = loopback(box.remote_port);
    const uint8_t commands[] = {0xE0, 0xE1, 0xF0, 0x9A, 0xE1};
    using Clock = std::chrono::steady_clock;
    auto last_beat = Clock::now();
    double longest_gap = 0;
    auto next_burst = Clock::now();
    const auto until = Clock::now() + std::chrono::seconds(14);
    while (Clock::now() < until) {
        if (Clock::now() >= next_burst) {
            for (int i = 0; i < 5; ++i) {
                LinkFrame f{0,           static_cast<uint8_t>(i),
                            commands[i], static_cast<uint8_t>(commands[i] == 0x9A ? 0xA0 : 1),
                            0,           0x00,
                            0x02,        0};
                const LinkFrameText text = frame_text(f, 'T');
                const std::string bytes = std::string(text.data(), text.size()) + "{\"x";
                sendto(pcs[i], bytes.data(), bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            next_burst = Clock::now() + std::chrono::milliseconds(3500);
        }
        if (read_within(beat, 200, 5).size() >= 5) {
            const auto now = Clock::now();
            longest_gap =
                std::max(longest_gap, std::chrono::duration<double>(now - last_beat).count());
            last_beat = now;
        }
    }
    longest_gap =
        std::max(longest_gap, std::chrono::duration<double>(Clock::now() - last_beat).count());
    EXPECT_LT(longest_gap, 5.0) << panel.output();
    EXPECT_TRUE(panel.running());
    for (int fd : pcs)
        close(fd);
    close(beat);
}

struct ToolRun {
    int exit_code = -1;
    std::string output;
};

// Runs build/bin/remote_cmd with `args` against the sandbox's ports.
ToolRun remote_cmd(const PanelSandbox& box, std::vector<std::string> args) {
    static int runs = 0;
    args.insert(args.begin(), build_dir() + "/bin/remote_cmd");
    ChildProcess tool;
    const std::string log = box.dir.path() + "/remote_cmd" + std::to_string(++runs) + ".log";
    if (!tool.start(args, box.env, log)) return {};
    const int status = tool.wait_exit(std::chrono::seconds(60));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tool.output()};
}

TEST(PanelRemoteProgram, RemoteCmdPrintsAnswersWithTheirPayloadsAndReadsTally) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    // The program may still be starting: ask until it answers.
    ToolRun first;
    ASSERT_TRUE(wait_until(
        [&] {
            return (first = remote_cmd(box, {"68", "01"})).exit_code == 0;
        },
        std::chrono::seconds(90)))
        << first.output << panel.output();
    EXPECT_NE(first.output.find("<F00016801410500b0> addr 00 serial 01 cmd 68 data 01 41 05 00"),
              std::string::npos)
        << first.output;

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> shown;
    } cases[] = {
        {"frame text as given",
         {"<T0007680100000070>"},
         0,
         {"sent <T0007680100000070>", "serial 07 cmd 68 data 01 41 05 00"}},
        {"serial number with its payload",
         {"f1", "44"},
         0,
         {"cmd f1 data 44 00 15 00", "payload 21 bytes: "}},
        {"JSON query answered with JSON text",
         {"--serial", "2a", "e1", "03", "34", "{}"},
         0,
         {"sent <T002ae103340300", "+ 3 payload bytes (sum byte f8) to",
          "serial 2a cmd e1 data 03 34", "\"msg\":\"success\"", "\"code\":0"}},
        {"payload given by option",
         {"e1", "03", "34", "--payload", "{}"},
         0,
         {"cmd e1 data 03 34", "\"code\":0"}},
        {"wrong sum gets the error answer: refused, so the tool fails",
         {"<T0007680100000071>"},
         1,
         {"the frame's sum is 70, not 71", "cmd 68 data ff ff ff ff (error answer)"}},
        {"bad command line", {"zz"}, 2, {"'zz' is not a frame text", "usage: remote_cmd"}},
        // The record answer's code 0 or 1 is the record state; any other refuses the request (this
        // sandbox has no USB disk).
        {"record start refused: the tool fails",
         {"e0", "08", "01", R"({"isStart":true})"},
         1,
         {R"("msg":"record failed: no USB disk","code":4)", "the request was refused"}},
        {"record stop answered with the state: the tool succeeds",
         {"e0", "08", "01", R"({"isStart":false})"},
         0,
         {R"("code":0)"}},
    };
    for (const Case& c : cases) {
        const ToolRun r = remote_cmd(box, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.output;
        for (const std::string& text : c.shown)
            EXPECT_NE(r.output.find(text), std::string::npos) << c.name << ": " << text << "\n"
                                                              << r.output;
    }

    // Tally is served from 5 s after the start-up.
    ToolRun tally;
    ASSERT_TRUE(wait_until([&] { return (tally = remote_cmd(box, {"tally"})).exit_code == 0; },
                           std::chrono::seconds(60)))
        << tally.output;
    EXPECT_EQ(tally.output, "TALLY OK 000000\n");
    EXPECT_TRUE(panel.running()) << panel.output();
}

TEST(PanelRemoteProgram, RemoteCmdWithoutAProgramSaysSo) {
    PanelSandbox box;  // nothing started: its ports are free
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--wait", "300", "68", "01"}, "remote_cmd: no answer from 127.0.0.1:"},
        {{"tally"}, "remote_cmd: no tally server at 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        const ToolRun r = remote_cmd(box, c.args);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

// A bad option or value is named before the usage, with the bad-command-line status.
TEST(PanelRemoteProgram, RemoteCmdNamesABadOptionOrValue) {
    PanelSandbox box;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--bogus", "68", "01"}, "remote_cmd: unknown option '--bogus'"},
        {{"--port", "70000", "68", "01"}, "remote_cmd: --port takes a port (1-65535), not '70000'"},
        {{"--wait", "soon", "68", "01"},
         "remote_cmd: --wait takes milliseconds above 0, not 'soon'"},
        {{"--serial", "1g", "68", "01"}, "remote_cmd: --serial takes a hex byte, not '1g'"},
        {{"68", "01", "--wait"}, "remote_cmd: --wait needs a value"},
        {{"zz"}, "remote_cmd: 'zz' is not a frame text nor a hex byte (CMD)"},
        {{"68", "01", "{}", "extra"}, "remote_cmd: 'extra' is one word too many"},
        {{"tally", "now"}, "remote_cmd: 'now' is one word too many"},
    };
    for (const Case& c : cases) {
        const ToolRun r = remote_cmd(box, c.args);
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.says << "\n" << r.output;
        EXPECT_NE(r.output.find("usage: remote_cmd"), std::string::npos) << r.output;
    }
}

// One base setting moves every port: the program started with it alone and the tools given the
// same setting find each other (a tool without it asks the documented port).
TEST(PanelRemoteProgram, OneBaseSettingMovesTheProgramsAndTheToolsPorts) {
    become_subreaper();
    // A port moved one by one in this process (by an in-process test run before this one) is
    // exported for its helpers, and would reach these programs beside the base.
    std::vector<std::string> moved;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PEMO_PORT_", 0) == 0 && entry.rfind("PEMO_PORT_BASE=", 0) != 0)
            moved.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : moved)
        unsetenv(name.c_str());
    PanelSandbox box;
    const int base = free_port_block(host::kPortTableSize);
    ASSERT_GT(base, 0);
    box.env = {{"PEMO_DEVICE_ROOT", box.dir.path() + "/root"},
               {"PEMO_PORT_BASE", std::to_string(base)}};
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ToolRun asked;
    ASSERT_TRUE(wait_until(
        [&] {
            return (asked = remote_cmd(box, {"68", "01"})).exit_code == 0;
        },
        std::chrono::seconds(90)))
        << asked.output << panel.output();
    EXPECT_NE(asked.output.find("to 127.0.0.1:" + std::to_string(base + host::port_offset(1000))),
              std::string::npos)
        << asked.output;
    ToolRun tally;
    ASSERT_TRUE(wait_until([&] { return (tally = remote_cmd(box, {"tally"})).exit_code == 0; },
                           std::chrono::seconds(60)))
        << tally.output;
    EXPECT_EQ(tally.output, "TALLY OK 000000\n");
    EXPECT_TRUE(panel.running()) << panel.output();
}

// Off the device the SD card's settings folder is made below the device root, so the defaults are
// saved in a fresh sandbox that has only /tmp.
TEST(PanelRemoteProgram, AFreshSandboxGetsTheSettingsFolderAndItsFiles) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();
    const std::string sddata = "root/run/media/udisk-mmcblk0p1/sddata/";
    for (const char* name : {"varivasave0.sav", "varivaUserPref.sav"})
        EXPECT_TRUE(box.dir.exists(sddata + name)) << name << "\n" << panel.output();
    EXPECT_EQ(panel.output().find("save0.sav fail"), std::string::npos) << panel.output();
}

// Eight sources flood port 1000 with requests at full speed: a ninth PC repeating its request is
// still answered, and the drop and hand-over lines of the flood come at most once per period.
TEST(PanelRemoteProgram, APcIsAnsweredWhileEightSourcesFlood) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();

    std::atomic<bool> flooding{true};
    std::vector<std::thread> flooders;
    for (int i = 0; i < 8; ++i) {
        flooders.emplace_back([&, i] {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            const sockaddr_in to = loopback(box.remote_port);
            LinkFrame f{0, 0x07, 0x68, 3, static_cast<uint8_t>(i), 0, 0, 0};
            const LinkFrameText text = frame_text(f, 'T');
            std::string burst;
            for (int k = 0; k < 50; ++k)
                burst.append(text.data(), text.size());
            // A burst a millisecond: 400,000 requests a second from the eight, far beyond what
            // the program takes. Flooders on other machines take none of the appliance's CPU;
            // here eight threads sending without a pause starved the program's receive thread on
            // two busy cores, and the kernel then dropped the PC's requests before the program
            // could read them.
            while (flooding) {
                sendto(fd, burst.data(), burst.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            close(fd);
        });
    }
    const auto started = std::chrono::steady_clock::now();
    LinkFrame request{0, 0x55, 0x68, 1, 0, 0, 0, 0};
    LinkFrame answer{0, 0x55, 0x68, 1, 0x41, 0x05, 0, 0};
    const LinkFrameText request_text = frame_text(request, 'T');
    const LinkFrameText answer_text = frame_text(answer, 'F');
    // Three requests in turn, each repeated every 300 ms until answered, as a remote-control PC
    // does (without the channel hold and the retake pause not one try in 6 s was answered). The
    // flood shares the machine with the program, so a loaded machine gets a minute per request.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = loopback(box.remote_port);
    for (int round = 0; round < 3; ++round) {
        std::string got;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (got.empty() && std::chrono::steady_clock::now() < give_up) {
            sendto(fd, request_text.data(), request_text.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
            pollfd p{fd, POLLIN, 0};
            char buffer[64];
            ssize_t n = 0;
            if (poll(&p, 1, 300) > 0 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
                got.assign(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(got, std::string(answer_text.data(), answer_text.size())) << round;
        // A late answer of an earlier try must not count for the next round.
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 300) > 0) {
            char buffer[64];
            recv(fd, buffer, sizeof buffer, 0);
        }
    }
    close(fd);
    flooding = false;
    for (auto& t : flooders)
        t.join();
    const double flood_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(panel.running());
    const std::string out = panel.output();
    for (const char* line : {"IsrReceiveBuffer error", "getFreeChannel"}) {
        size_t lines = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++lines;
        // The first line, then one per 5 s period at most (and the start-up's own hand-overs).
        EXPECT_LE(lines, 8 + static_cast<size_t>(flood_seconds / 5)) << line;
    }
}

// Two PCs that never spoke to the program ask at once, 200 times on each remote port, once every
// channel has an owner: each request is answered, and to the socket that sent it.
TEST(PanelRemoteProgram, TwoNewPcsAskingAtOnceAreEachAnsweredToTheirOwnSocket) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();
    struct Port {
        const char* name;
        int port;
    } ports[] = {{"port 1000", box.remote_port}, {"port 2000", box.json_port}};
    for (const Port& p : ports) {
        // The device query; the serial numbers tell the two PCs of a pair apart.
        const auto result = ask_fresh_pairs(p.port, 200, [](int pair, int which) {
            const uint8_t serial = static_cast<uint8_t>(2 * pair + which);
            LinkFrame frame{0, serial, 0x68, 1, 0, 0, 0, 0};
            const LinkFrameText request = frame_text(frame, 'T');
            const LinkFrameText answer = frame_text(frame, 'F');
            return FreshRequest{std::string(request.data(), request.size()),
                                std::string(answer.data(), 10)};
        });
        std::printf("fresh PCs on %s: %d of %d answered, %d misrouted\n", p.name, result.answered,
                    result.asked, result.misrouted);
        EXPECT_EQ(result.answered, result.asked) << p.name << "\n" << result.missed;
        EXPECT_EQ(result.misrouted, 0) << p.name;
    }
    EXPECT_TRUE(panel.running()) << panel.output();
}

// A cloud JSON command frame (E0 write, E1 read) with its payload: the JSON text and one byte.
std::string json_frame(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json) {
    const size_t length = json.size() + 1;
    LinkFrame f{0,
                0x09,
                cmd,
                group,
                sub,
                static_cast<uint8_t>(length & 0xFF),
                static_cast<uint8_t>(length >> 8),
                0};
    const LinkFrameText text = frame_text(f, 'T');
    return std::string(text.data(), text.size()) + json + '\0';
}

// Fan numbers that overflow or lie beyond the fan's range are refused by the running program
// (built with the sanitizers, an overflow would end it): the fan keeps its setting, and a number
// in range still sets it.
// A scripted media engine on the program's engine port: every frame gets the bare
// acknowledgement the link waits for, and the record switch (E0 08 01) the engine's JSON answer,
// accepted ("0", "success") or refused ("4", "record failed").
class ScriptedEngine {
  public:
    ScriptedEngine(int port, bool accept)
        : port_(port, [this, accept](const LinkFrame& f) {
              if (f.cmd != 0xE0 || f.d0 != 8 || f.d1 != 1)
                  return testing_support::FakeEnginePort::bare_ack(f);
              ++switches_;
              return testing_support::FakeEnginePort::json_answer(
                  f, accept ? R"({"code":"0","deviceUuid":"X","msg":"success"})"
                            : R"({"code":"4","deviceUuid":"X","msg":"record failed"})");
          }) {}
    bool bound() const { return port_.bound(); }
    int record_switches() const { return switches_; }

  private:
    std::atomic<int> switches_{0};
    testing_support::FakeEnginePort port_;
};

// The "code" of every E0 08 01 answer with a JSON object that reaches the PC within the time.
std::vector<std::string> record_answer_codes(int fd, std::chrono::seconds within) {
    std::vector<std::string> codes;
    const auto until = std::chrono::steady_clock::now() + within;
    while (codes.empty() && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[512];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 19) continue;
        const std::string answer(buffer, static_cast<size_t>(n));
        LinkFrame f{};
        frame_hex_decode(answer.data(), f);
        const size_t code = answer.find("\"code\":");
        if (f.cmd != 0xE0 || f.d0 != 8 || f.d1 != 1 || code == std::string::npos) continue;
        codes.push_back(answer.substr(code + 7, answer.find_first_of(",}", code) - code - 7));
    }
    return codes;
}

// A PC's record start is answered from the engine's outcome, to that PC: code 1 once the engine
// took the recording, the engine's refusal code (4) when it refused (the answer no longer waits a
// fixed second and reads whatever state the panel had then).
TEST(PanelRemoteProgram, RecordStartIsAnsweredFromTheEnginesOutcome) {
    become_subreaper();
    struct Row {
        const char* name;
        bool accept;
        const char* code;
    };
    for (const Row& row :
         {Row{"accepting engine", true, "1"}, Row{"refusing engine", false, "4"}}) {
        SCOPED_TRACE(row.name);
        PanelSandbox box;
        const std::string root = box.dir.path() + "/root";
        std::filesystem::create_directories(root + "/sys/block/sda");
        std::filesystem::create_directories(root + "/etc");
        std::filesystem::create_directories(root + "/run/media/udisk-sda1");
        std::ofstream(root + "/sys/block/sda/dev") << "8:0\n";
        std::ofstream(root + "/etc/mtab") << "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n";
        ScriptedEngine engine(box.engine_port, row.accept);
        ASSERT_TRUE(engine.bound());
        ChildProcess panel;
        ASSERT_TRUE(box.start(panel, "panel.log"));
        ASSERT_FALSE(udp_ask(box.json_port, json_frame(0xE1, 3, 16, "")).empty()) << panel.output();

        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in to = loopback(box.json_port);
        const std::string start = json_frame(0xE0, 8, 1, R"({"isStart":true})");
        std::vector<std::string> codes;
        // The disk scan may not have found the disk yet: a start without it is refused at once
        // (code 4, no USB disk) and nothing reaches the engine, so ask again until the engine saw
        // the switch.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (engine.record_switches() == 0 && std::chrono::steady_clock::now() < until) {
            sendto(fd, start.data(), start.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to);
            codes = record_answer_codes(fd, std::chrono::seconds(2));
        }
        ASSERT_EQ(engine.record_switches(), 1) << panel.output();
        if (codes.empty()) codes = record_answer_codes(fd, std::chrono::seconds(30));
        close(fd);
        ASSERT_FALSE(codes.empty()) << panel.output();
        EXPECT_EQ(codes.back(), row.code) << panel.output();
        EXPECT_TRUE(panel.running());
    }
}

TEST(PanelRemoteProgram, OutOfRangeFanNumbersChangeNothing) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    const auto fan_report = [&] {
        const std::string answer = udp_ask(box.json_port, json_frame(0xE1, 3, 16, ""));
        const size_t json = answer.find('{');
        return json == std::string::npos ? answer
                                         : answer.substr(json, answer.rfind('}') - json + 1);
    };
    const std::string before = fan_report();
    ASSERT_NE(before.find("\"mcu\":50"), std::string::npos) << before << panel.output();
    for (const char* hostile :
         {R"({"index":214748365})", R"({"index":2147483647})", R"({"index":1e300})",
          R"({"index":"99999999999999"})", R"({"index":11})"}) {
        ASSERT_FALSE(udp_ask(box.json_port, json_frame(0xE0, 3, 16, hostile)).empty()) << hostile;
        EXPECT_EQ(fan_report(), before) << hostile;
    }
    ASSERT_FALSE(udp_ask(box.json_port, json_frame(0xE0, 3, 16, R"({"index":3})")).empty());
    const std::string after = fan_report();
    EXPECT_NE(after.find("\"index\":3"), std::string::npos) << after;
    EXPECT_NE(after.find("\"mcu\":30"), std::string::npos) << after;
    EXPECT_TRUE(panel.running()) << panel.output();
}

// The JSON of an answer as received or as remote_cmd prints it (its first '{' to its last '}').
std::string answer_json(const std::string& answer) {
    const size_t first = answer.find('{');
    const size_t last = answer.rfind('}');
    return first == std::string::npos || last == std::string::npos
               ? ""
               : answer.substr(first, last - first + 1);
}

// A PC's writes with a member out of range or of the wrong type, sent with remote_cmd to the
// program's remote port: each is refused (code 1, exit status 1) with the member named, the
// reads of what it would have set answer as before, and the user preferences file holds what it
// held (a language write of the language in use saves the preferences as they are in memory).
TEST(PanelRemoteProgram, OutOfRangeWritesAreRefusedAndChangeNothing) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    const std::string language = udp_ask(box.remote_port, json_frame(0xE1, 3, 52, "{}"));
    const size_t at = language.find("\"language\":");
    ASSERT_NE(at, std::string::npos) << language << panel.output();
    const std::string save_prefs = "{\"language\":" + language.substr(at + 11, 1) + "}";
    ASSERT_EQ(remote_cmd(box, {"e0", "03", "31", save_prefs}).exit_code, 0) << panel.output();
    const std::string prefs = "root/run/media/udisk-mmcblk0p1/sddata/varivaUserPref.sav";
    const std::string prefs_before = box.dir.read(prefs);
    ASSERT_FALSE(prefs_before.empty());

    // The fan, PIP, logo and audio as the reads report them.
    const auto report = [&] {
        std::string all;
        for (const auto& [group, sub] : {std::pair{3, 16}, {16, 2}, {16, 19}, {3, 32}})
            all +=
                answer_json(udp_ask(box.remote_port, json_frame(0xE1, static_cast<uint8_t>(group),
                                                                static_cast<uint8_t>(sub), "{}"))) +
                "\n";
        return all;
    };
    const std::string before = report();
    for (const char* key : {"\"mcu\":", "\"pipMode\":", "\"resIndex\":", "\"audiInfoIn\":"})
        ASSERT_NE(before.find(key), std::string::npos) << key << " in " << before;

    struct Row {
        std::vector<std::string> args;
        const char* reason;
    } rows[] = {
        {{"e0", "03", "10", R"({"index":99})"}, R"(\"index\" must be a whole number up to 10)"},
        {{"e0", "03", "10", R"({"index":"x"})"}, R"(\"index\" must be a whole number up to 10)"},
        {{"e0", "10", "02", R"({"pipMode":25})"},
         R"(\"pipMode\" must be a whole number from 0 to 19)"},
        {{"e0", "11", "01", R"({"value":2000})"},
         R"(\"value\" must be a whole number from 0 to 1024)"},
        {{"e0", "10", "13", R"({"enable":1,"x":0,"y":0,"resIndex":11})"},
         R"(\"resIndex\" must be a whole number from 0 to 10)"},
        {{"e0", "03", "21", R"({"audiInfoIn":[{"audioIndex":9,"voiceValue":50}]})"},
         R"(\"audiInfoIn\" item 1: \"audioIndex\" must be a whole number from 0 to 5)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[3]);
        const ToolRun run = remote_cmd(box, row.args);
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_NE(
            answer_json(run.output).find(std::string(R"("msg":")") + row.reason + R"(","code":1})"),
            std::string::npos)
            << run.output;
    }
    EXPECT_EQ(report(), before);
    ASSERT_EQ(remote_cmd(box, {"e0", "03", "31", save_prefs}).exit_code, 0) << panel.output();
    EXPECT_EQ(box.dir.read(prefs), prefs_before);
    EXPECT_TRUE(panel.running()) << panel.output();
}

// A PC's record requests with remote_cmd, without a USB disk: each is acknowledged first and then
// answered (one order whatever the answer). The record answer's code 0 or 1 is the record state, so
// a refused request is answered with code 4 and its reason and remote_cmd exits 1; nothing records.
TEST(PanelRemoteProgram, RecordRequestsAreAcknowledgedThenAnsweredNeverAsAState) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, json_frame(0xE1, 8, 0, "{}")).empty()) << panel.output();
    struct Row {
        const char* json;
        int exit_code;
        const char* answer;
    } rows[] = {
        {R"({"isStart":3})", 1, R"("msg":"\"isStart\" must be true or false","code":4})"},
        {"{}", 1, R"("msg":"\"isStart\" must be true or false","code":4})"},
        {R"({"isStart":true})", 1, R"("msg":"record failed: no USB disk","code":4})"},
        {R"({"isStart":false})", 0, R"("msg":"success","code":0})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const ToolRun run = remote_cmd(box, {"e0", "08", "01", row.json});
        EXPECT_EQ(run.exit_code, row.exit_code) << run.output;
        const size_t ack = run.output.find("(empty reply)");
        const size_t answer = run.output.find(row.answer);
        ASSERT_NE(ack, std::string::npos) << run.output;
        ASSERT_NE(answer, std::string::npos) << run.output;
        EXPECT_LT(ack, answer) << "the acknowledgement first: " << run.output;
        const std::string state = udp_ask(box.remote_port, json_frame(0xE1, 8, 0, "{}"));
        EXPECT_NE(state.find(R"("isStart":false)"), std::string::npos) << state;
    }
    EXPECT_TRUE(panel.running()) << panel.output();
}

// How long the program takes to answer a device-type query on its remote port, in seconds (-1 when
// no answer comes within `limit_ms`).
double answer_seconds(int port, int limit_ms) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = loopback(port);
    const auto sent = std::chrono::steady_clock::now();
    sendto(fd, "<T0001680100000069>", 19, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    double seconds = -1;
    pollfd p{fd, POLLIN, 0};
    char buffer[64];
    if (poll(&p, 1, limit_ms) > 0 && recv(fd, buffer, sizeof buffer, 0) > 0)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    close(fd);
    return seconds;
}

// A PC reading the stream destinations (E1 01 01) on the program's JSON port.
class StreamReader {
  public:
    explicit StreamReader(int port) : to_(loopback(port)) {}
    ~StreamReader() { close(fd_); }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    // Sends one read and collects what comes back until `ms` pass without an answer or the
    // answers hold `wanted`.
    std::string ask(int ms, const std::string& wanted) const {
        sendto(fd_, read_.data(), read_.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
               sizeof to_);
        std::string answers;
        pollfd p{fd_, POLLIN, 0};
        char buffer[2048];
        ssize_t n = 0;
        while (answers.find(wanted) == std::string::npos && poll(&p, 1, ms) > 0 &&
               (n = recv(fd_, buffer, sizeof buffer, 0)) > 0)
            answers.append(buffer, static_cast<size_t>(n));
        return answers;
    }

  private:
    int fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to_;
    std::string read_ = json_frame(0xE1, 1, 1, "{}");
};

// A USB disk whose stream list is a FIFO or a 300 MB file: the cloud's stream read (E1 01 01)
// is answered, the file is refused with a log line and never copied onto the card, and the remote
// port goes on answering throughout (the read runs off the main loop; a FIFO read on it would block
// the loop for good). Answers here come in milliseconds; the bound allows for a loaded machine.
TEST(PanelRemoteProgram, HostileStreamListOnTheUsbDiskNeverStallsTheMainLoop) {
    become_subreaper();
    struct Row {
        const char* name;
        const char* refusal;
    };
    for (const Row& row :
         {Row{"FIFO", "not a regular file"}, Row{"300 MB file", "file too large"}}) {
        SCOPED_TRACE(row.name);
        PanelSandbox box;
        const std::string root = box.dir.path() + "/root";
        const std::string list = root + "/run/media/udisk-sda1/pemo-dax/stream/rtmp.ini";
        std::filesystem::create_directories(root + "/sys/block/sda");
        std::filesystem::create_directories(root + "/etc");
        std::filesystem::create_directories(root + "/run/media/udisk-sda1/pemo-dax/stream");
        std::ofstream(root + "/sys/block/sda/dev") << "8:0\n";
        std::ofstream(root + "/etc/mtab") << "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n";
        if (std::string(row.name) == "FIFO") {
            ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
        } else {
            std::ofstream(list) << "rtmp://big.example/live/key\n";
            std::filesystem::resize_file(list, 300u << 20);  // sparse: no disk space taken
        }
        ChildProcess panel;
        ASSERT_TRUE(box.start(panel, "panel.log"));
        ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();

        const StreamReader cloud(box.json_port);
        double slowest = 0;
        bool refused = false, answered = false;
        // The disk scan finds the disk within a few seconds; read until the file was refused.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(refused && answered) && std::chrono::steady_clock::now() < until) {
            const double seconds = answer_seconds(box.remote_port, 5000);
            ASSERT_GE(seconds, 0) << "the remote port stopped answering\n" << panel.output();
            slowest = std::max(slowest, seconds);
            if (cloud.ask(200, "historyData").find("historyData") != std::string::npos)
                answered = true;
            refused = panel.output().find(row.refusal) != std::string::npos;
        }
        std::printf("%s on the disk: slowest remote answer %.3f s\n", row.name, slowest);
        EXPECT_TRUE(refused) << panel.output();
        EXPECT_TRUE(answered) << panel.output();
        EXPECT_LT(slowest, 4.0) << panel.output();
        EXPECT_FALSE(box.dir.exists("root/run/media/udisk-mmcblk0p1/sddata/rtmp.ini"))
            << "nothing copied onto the card";
        EXPECT_TRUE(panel.running());
    }
}

// 20 s of frames with a wrong sum on each remote port: every one is still answered with the error
// answer, but the log grows by a few lines per period, not by lines per frame.
TEST(PanelRemoteProgram, BadSumFloodOnEachPortKeepsTheLogSmall) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();
    for (const int port : {box.remote_port, box.json_port}) {
        SCOPED_TRACE(port == box.remote_port ? "port 1000" : "port 2000");
        const size_t before = panel.output().size();
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in to = loopback(port);
        std::string burst;
        for (int k = 0; k < 20; ++k)
            burst += "<T0007680100000071>";
        size_t frames = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            if (sendto(fd, burst.data(), burst.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to) > 0)
                frames += 20;
            char sink[4096];
            while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
            // Far more frames than the program can take, without one core spent on sending.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        close(fd);
        ASSERT_GE(answer_seconds(box.remote_port, 30000), 0) << panel.output();
        const size_t grown = panel.output().size() - before;
        std::printf("%zu bad-sum frames in 20 s: %zu log bytes\n", frames, grown);
        EXPECT_LT(grown, 100u * 1024);
    }
    EXPECT_TRUE(panel.running());
}

}  // namespace

// A PC polling the stream destinations (E1 01 01) gets every answer, but the program prints the
// file's name and lines once, not five lines per read; a changed file is printed once more.
TEST(PanelRemoteProgram, StreamReadsPrintTheDestinationsOnlyWhenTheyChange) {
    become_subreaper();
    PanelSandbox box;
    const std::string folder = box.dir.path() + "/root/run/media/udisk-mmcblk0p1/sddata";
    std::filesystem::create_directories(folder);
    const auto put_list = [&](const std::string& url) {
        std::ofstream(folder + "/rtmp.ini.new") << url << "\n";
        std::filesystem::rename(folder + "/rtmp.ini.new", folder + "/rtmp.ini");
    };
    put_list("rtmp://a.example/live/one");
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();

    const StreamReader cloud(box.json_port);
    // One read, sent again until its answer names `url`.
    const auto read_until = [&](const std::string& url) {
        return wait_until([&] { return cloud.ask(500, url).find(url) != std::string::npos; },
                          std::chrono::seconds(60));
    };
    for (int k = 0; k < 20; ++k)
        ASSERT_TRUE(read_until("rtmp://a.example/live/one")) << k << "\n" << panel.output();
    std::string out = panel.output();
    EXPECT_EQ(occurrences(out, "parse\tstream ini file"), 1u) << out;
    EXPECT_EQ(occurrences(out, "Line 1: rtmp://a.example/live/****"), 1u) << out;

    put_list("rtmp://b.example/live/two");
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(read_until("rtmp://b.example/live/two")) << k << "\n" << panel.output();
    out = panel.output();
    EXPECT_EQ(occurrences(out, "parse\tstream ini file"), 2u) << out;
    EXPECT_EQ(occurrences(out, "Line 1: rtmp://b.example/live/****"), 1u) << out;
    EXPECT_TRUE(panel.running());
}

namespace {

// The device query from PC number n: its serial number tells the asks apart.
FreshRequest device_query(int n) {
    LinkFrame frame{0, static_cast<uint8_t>(n), 0x68, 1, 0, 0, 0, 0};
    const LinkFrameText request = frame_text(frame, 'T');
    const LinkFrameText answer = frame_text(frame, 'F');
    return FreshRequest{std::string(request.data(), request.size()),
                        std::string(answer.data(), 10)};
}

// A JSON read (E1) that announces 99 payload bytes that never come.
std::string header_only_frame() {
    LinkFrame frame{0, 0x33, 0xE1, 0x01, 0x01, 99, 0, 0};
    const LinkFrameText text = frame_text(frame, 'T');
    return std::string(text.data(), text.size());
}

// Other senders' unfinished frames cost only themselves: a PC that asks once a second from a new
// socket is answered within a second while ten senders trickle half frames, and within a second
// again soon after 500 senders announced payloads that never come (the flood once left the port
// silent for 25 s).
TEST(PanelRemoteProgram, UnfinishedFramesOfOtherSendersLeaveAPcAnswered) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        const char* name;
        UnfinishedSending sending;
        bool held_during;     // every ask while the senders send must be answered
        milliseconds settle;  // else: the asks from this long after the sending on must be
    };
    const Case cases[] = {
        {"ten senders of half frames once a second",
         {"<T0001e103", 10, 80, milliseconds(8000)},
         true,
         milliseconds(0)},
        {"500 senders of headers without payload in 2 s",
         {header_only_frame(), 0, 500, milliseconds(2000)},
         false,
         milliseconds(2000)},
    };
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();
    for (const RemotePort& p : remote_ports(box)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            // Each case begins with a port that answers (a case left over could hide the next).
            ASSERT_TRUE(wait_until(
                [&] {
                    return ask_steadily(p.port, device_query, Clock::now(), milliseconds(0),
                                        milliseconds(1000))
                               .answered == 1;
                },
                std::chrono::seconds(120)))
                << panel.output();
            const auto start = Clock::now();
            UnfinishedSenders senders(p.port, c.sending);
            const auto sending_end = start + c.sending.duration;
            const SteadyAsks during = ask_steadily(p.port, device_query, sending_end + c.settle,
                                                   milliseconds(1000), milliseconds(1000));
            senders.join();
            if (c.held_during) {
                std::printf("%s, %s: %s\n", p.name, c.name, during.summary().c_str());
                EXPECT_EQ(during.answered, during.asked) << during.missed;
                continue;
            }
            const SteadyAsks after = ask_steadily(p.port, device_query, Clock::now() + seconds(6),
                                                  milliseconds(1000), milliseconds(1000));
            std::printf("%s, %s: during and %lld ms after: %s; later: %s\n", p.name, c.name,
                        static_cast<long long>(c.settle.count()), during.summary().c_str(),
                        after.summary().c_str());
            EXPECT_EQ(after.answered, after.asked) << after.missed;
        }
    }
    EXPECT_TRUE(panel.running()) << panel.output();
}

// A language read (E1 3 52) with its JSON and sum byte from PC number n; a quick command, so that
// many of them test the channels rather than the command.
FreshRequest language_read(int n) {
    const std::string json = "{}";
    LinkFrame frame{
        0, static_cast<uint8_t>(n), 0xE1, 3, 52, static_cast<uint8_t>(json.size() + 1), 0, 0};
    const LinkFrameText request = frame_text(frame, 'T');
    uint8_t sum = 0;
    for (char c : json)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    const LinkFrameText answer = frame_text(frame, 'F');
    return FreshRequest{std::string(request.data(), request.size()) + json + static_cast<char>(sum),
                        std::string(answer.data(), 12)};
}

// Every sender's frame is finished wherever its channel went meanwhile: five half frames finished
// after a sixth sender took a channel (once 14 of 20 were answered, the rest nothing), 100 new
// senders' whole requests at once (once 37-44 answered), 60 senders' headers with the payload 0.3 s
// later (once 32 of 37); past the bound every sender still hears its fate.
TEST(PanelRemoteProgram, EverySendersFrameIsFinishedWhicheverChannelItComesIn) {
    using std::chrono::milliseconds;
    const SplitRace races[] = {
        {"five half frames, a sixth sender's frame, then the five rests", device_query,
         SplitSending{5, 10, milliseconds(300), true}, 4, Answered::Own},
        {"100 new senders' whole requests at once", language_read, SplitSending{100, 0}, 1,
         Answered::Own},
        {"60 senders' headers, each payload 0.3 s later", language_read,
         SplitSending{60, kLinkFrameTextSize, milliseconds(300)}, 1, Answered::Own},
        {"150 senders' headers, each payload 0.3 s later", language_read,
         SplitSending{150, kLinkFrameTextSize, milliseconds(300)}, 1, Answered::OwnOrError},
        // The bound: five channels and 64 parked (once 2-5 of 69 got the error answer, and 12-16
        // of 80: senders given up pushed others out when the rest of their frame came).
        {"69 senders' headers, each payload 0.3 s later", language_read,
         SplitSending{69, kLinkFrameTextSize, milliseconds(300)}, 2, Answered::Own},
        {"80 senders' headers, each payload 0.3 s later", language_read,
         SplitSending{80, kLinkFrameTextSize, milliseconds(300)}, 2, Answered::ExactErrors, 11},
        // Far past the backlog's sources (once 80 of 600 heard nothing on the engine's port).
        {"600 new senders' whole requests at once", language_read, SplitSending{600, 0}, 1,
         Answered::OwnOrError},
    };
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();
    for (const RemotePort& p : remote_ports(box))
        for (const SplitRace& race : races)
            EXPECT_EQ(run_split_race(p.port, race, p.name), "") << panel.output();
    EXPECT_TRUE(panel.running()) << panel.output();
}

// A payload that came short is refused once its time is up, and the sender's next request is then
// read as a request (it was once taken for the rest of the payload and dropped, 2.5-3.9 s after).
TEST(PanelRemoteProgram, ARequestAfterARefusedShortPayloadIsAnswered) {
    using std::chrono::milliseconds;
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();
    for (const RemotePort& p : remote_ports(box))
        for (const milliseconds after : {milliseconds(0), milliseconds(1500)})
            EXPECT_EQ(run_after_short_payload(p.port, language_read(0x51), language_read(0x52),
                                              after, p.name),
                      "")
                << panel.output();
    EXPECT_TRUE(panel.running()) << panel.output();
}

// A datagram that cannot be a request costs only itself on each remote port: it gets the error
// answer and the sender's next request, sent at once, is answered (a frame announcing a payload
// over 4096 bytes once left the next request within 2 s unanswered). A burst of twenty senders of
// about 8 KB of garbage each are all answered (exactly five once heard nothing: their channels went
// to newcomers with their bytes unread).
TEST(PanelRemoteProgram, ADatagramThatCannotBeARequestCostsOnlyItselfOnEveryPort) {
    become_subreaper();
    PanelSandbox box;
    ChildProcess panel;
    ASSERT_TRUE(box.start(panel, "panel.log"));
    ASSERT_FALSE(udp_ask(box.remote_port, "<T0001680100000069>").empty()) << panel.output();
    // The device type (68 01), answered with its values.
    const std::string next = command_text(0x68, 0x01, 0, 0, 0, 0x01);
    std::string failures;
    for (const RemotePort& p : remote_ports(box)) {
        for (const BadUnitCase& c : bad_unit_cases())
            failures += ask_after_bad_unit(p.port, c, next, "<F00016801", p.name);
        failures += garbage_burst(p.port, 20, 1, 8192, std::string(p.name) + ", 8 KB each");
        failures +=
            garbage_burst(p.port, 20, 2, 4000, std::string(p.name) + ", 2 x 4000 bytes each");
    }
    EXPECT_EQ(failures, "") << panel.output();
    EXPECT_TRUE(panel.running()) << panel.output();
}

}  // namespace
