// scripts/run.sh as a person runs it, with the real programs: --help starts nothing; a taken port
// is named on the terminal with a failure status; a second start while the first still builds
// says that an appliance is starting there; a recording stopped through run.sh keeps its end
// (the engine closes its outputs on the supervisor's SIGTERM); and a supervisor killed during a
// push and a recording is started again and takes up the programs: the push and the recording go
// on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/port_table.h"
#include "platform/testing/child_process.h"
#include "platform/testing/nginx_rtmp.h"
#include "support/appliance_tools.h"
#include "support/supervised_run.h"

using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The engine log's time of the last line that holds `text`, in seconds of the day; -1 when none.
// Its lines begin "[I][YYYY-mm-dd HH:MM:SS.mmm]".
double engine_log_time(const SupervisedRun& run, const std::string& text) {
    const std::string log = file_text(run.root() + "/tmp/vaskolt.log");
    const size_t at = log.rfind(text);
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (std::sscanf(log.c_str() + line, "[%*c][%*d-%*d-%*d %d:%d:%lf]", &hours, &minutes,
                    &seconds) != 3)
        return -1;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

pid_t only_pid(const std::string& name) {
    const std::vector<pid_t> pids = pids_named(name);
    return pids.size() == 1 ? pids[0] : -1;
}

TEST(RunScript, HelpTellsTheSettingsAndPortsAndStartsNothing) {
    SupervisedRun run;
    ChildProcess script;
    ASSERT_TRUE(run_script_start(run, script, run.root() + "/../help.log", {"--help"}));
    const int status = script.wait_exit(std::chrono::seconds(60));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << script.output();
    const std::string out = script.output();
    for (const std::string& word :
         {std::string("usage: scripts/run.sh"), std::string("PEMO_DEVICE_ROOT"),
          std::string("APPLIANCE_SKIP_BUILD"), "udp " + env_value(run, "PEMO_PORT_10000"),
          "tcp " + env_value(run, "PEMO_PORT_9999") + " PEMO_PORT_9999", std::string("8554"),
          std::string("1883")})
        EXPECT_NE(out.find(word), std::string::npos) << word << "\n" << out;
    // Nothing ran: no supervisor, no pid file, no console of a program.
    EXPECT_FALSE(std::filesystem::exists(run.root() + "/tmp/run.pid"));
    EXPECT_FALSE(std::filesystem::exists(run.root() + "/tmp/wardend.out"));
    EXPECT_TRUE(pids_named(run.engine_name()).empty());
}

// A run that ends without a stop through the script says why, on the terminal and in the story:
// a supervisor stopped by a signal sent to it, or one that died six times within a minute. No
// start was tried after either, so neither says it could not be started again.
TEST(RunScript, AnEndNotAskedOfTheScriptIsSaidAsItHappened) {
    struct Case {
        const char* name;
        int signal;
        int times;
        const char* says;
    } cases[] = {
        {"SIGTERM to wardend", SIGTERM, 1,
         "wardend stopped the programs and ended (status 0): a stop signal (SIGTERM, SIGINT or "
         "SIGHUP) was sent to wardend itself; not started again"},
        {"six deaths within a minute", SIGKILL, 6,
         "wardend died 6 times within a minute (the last: status 137, SIGKILL); not started "
         "again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupervisedRun run;
        ChildProcess script;
        ASSERT_TRUE(run_script_start(run, script, run.root() + "/../run.log", {}, true));
        ASSERT_TRUE(wait_until(
            [&] { return script.output().find("appliance running") != std::string::npos; },
            std::chrono::seconds(120)))
            << script.output();
        pid_t last = 0;
        for (int i = 0; i < c.times; ++i) {
            pid_t supervisor = 0;
            ASSERT_TRUE(wait_until(
                [&] {
                    supervisor = run_script_supervisor(run);
                    return supervisor > 0 && supervisor != last;
                },
                std::chrono::seconds(60)))
                << i << "\n"
                << script.output();
            ASSERT_EQ(kill(supervisor, c.signal), 0);
            last = supervisor;
        }
        const int status = script.wait_exit(std::chrono::seconds(90));
        ASSERT_TRUE(WIFEXITED(status)) << status << script.output();
        EXPECT_NE(WEXITSTATUS(status), 0);
        const std::string out = script.output();
        EXPECT_NE(out.find(std::string(c.says) + ": appliance stopped"), std::string::npos) << out;
        EXPECT_EQ(out.find("could not be started again"), std::string::npos) << out;
        const std::string story = file_text(run.root() + "/tmp/appliance.log");
        EXPECT_NE(story.find(std::string("run.sh: ") + c.says), std::string::npos) << story;
        EXPECT_TRUE(pids_named(run.engine_name()).empty() && pids_named(run.panel_name()).empty())
            << "the programs outlived the run";
    }
}

// One base setting moves every port: run.sh lists each at the base plus its place in the
// programs' own table, and with no port setting of its own nothing is moved.
TEST(RunScript, HelpListsEachPortAtTheBasePlusItsPlaceInTheProgramsTable) {
    TempDir dir;
    const int base = 20700;
    struct Case {
        const char* name;
        EnvList env;
        int first;  // the port of the table's first place
    } cases[] = {
        {"base", {{"PEMO_PORT_BASE", std::to_string(base)}}, base},
        {"no setting", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvList env = c.env;
        env.push_back({"PEMO_DEVICE_ROOT", dir.path()});
        env.push_back({"APPLIANCE_SKIP_BUILD", "1"});
        env.push_back({"BUILD_DIR", build_dir()});
        ChildProcess script;
        ASSERT_TRUE(script.start({source_dir() + "/scripts/run.sh", "--help"}, env,
                                 dir.path() + "/help-" + std::to_string(c.first) + ".log"));
        const int status = script.wait_exit(std::chrono::seconds(60));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << script.output();
        for (int place = 0; place < host::kPortTableSize; ++place) {
            const int documented = host::kPortTable[place];
            const int port = c.first ? c.first + place : documented;
            char line[64];  // as run.sh prints it: "  udp 20700 PEMO_PORT_1000   remote ..."
            std::snprintf(line, sizeof line, " %-5d PEMO_PORT_%-6d ", port, documented);
            EXPECT_NE(script.output().find(line), std::string::npos) << line << script.output();
        }
        // The README's nginx: the base plus the table's length, 1935 without a base.
        char rtmp[64];
        std::snprintf(rtmp, sizeof rtmp, "tcp %-5d RTMP_PORT ",
                      c.first ? c.first + host::kPortTableSize : 1935);
        EXPECT_NE(script.output().find(rtmp), std::string::npos) << rtmp << script.output();
    }
}

// The port settings the programs read: the base and each port of the table.
std::vector<std::string> port_setting_names() {
    std::vector<std::string> names = {"PEMO_PORT_BASE"};
    for (int documented : host::kPortTable)
        names.push_back("PEMO_PORT_" + std::to_string(documented));
    return names;
}

// Every program of the build that reads a port: each executable of its bin folder holding
// host::port, but the test programs.
std::vector<std::string> programs_reading_ports() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(build_dir() + "/bin")) {
        const std::string name = entry.path().filename().string();
        const auto ends = [&](const std::string& tail) {
            return name.size() >= tail.size() &&
                   name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (!entry.is_regular_file() || access(entry.path().c_str(), X_OK) != 0 || ends(".so") ||
            ends("_tests") || ends("_fuzz_replay"))
            continue;
        // host::port(int) as the linker names it.
        if (file_text(entry.path().string()).find("_ZN4host4portEi") != std::string::npos)
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A port setting that is not one would send to, or listen on, the documented or base port, which
// may be another appliance's: run.sh, the three programs and every tool refuse each setting of the
// table and the base, by its name and text, with exit status 2, all by one rule.
TEST(RunScript, EveryBadPortSettingIsRefusedByNameByTheScriptEveryProgramAndEveryTool) {
    TempDir dir;
    const std::vector<std::string> names = port_setting_names();
    const std::vector<std::string> bad = {"99999", "abc", "0", "-1", "01000"};
    const auto said = [](const std::string& name, const std::string& text) {
        return name + "=" + text +
               (name == "PEMO_PORT_BASE"
                    ? " is not a port base (1-" + std::to_string(host::kPortBaseMax) + ")"
                    : std::string(" is not a port (1-65535)"));
    };
    const std::vector<std::string> programs = programs_reading_ports();
    // The list comes from the build; the programs and tools named in the README are among it.
    for (const char* known : {"mediacore", "panelui", "wardend", "mediacore_cmd", "remote_cmd",
                              "gui_drive", "rtsp_demo", "port_settings"})
        EXPECT_NE(std::find(programs.begin(), programs.end(), known), programs.end()) << known;
    int n = 0;
    // Starts `command` with `settings`, as a person in the test's sandbox would.
    const auto start = [&](ChildProcess& child, const std::vector<std::string>& command,
                           const EnvList& settings) {
        EnvList env = settings;
        env.push_back({"PEMO_DEVICE_ROOT", dir.path()});
        env.push_back({"APPLIANCE_SKIP_BUILD", "1"});
        env.push_back({"BUILD_DIR", build_dir()});
        return child.start(command, env, dir.path() + "/out-" + std::to_string(++n) + ".log");
    };
    // Ended with exit status 2, each of `named` said.
    const auto refused = [](ChildProcess& child, const std::vector<std::string>& named) {
        const int status = child.wait_exit(std::chrono::seconds(120));
        ASSERT_TRUE(WIFEXITED(status)) << status << child.output();
        EXPECT_EQ(WEXITSTATUS(status), 2) << child.output();
        for (const std::string& words : named)
            EXPECT_NE(child.output().find(words), std::string::npos) << words << "\n"
                                                                     << child.output();
    };
    // Every setting at once, each with a bad text; five rounds give each setting each kind of
    // text. The script asking for its help and each program and tool, all at once: every setting
    // named.
    std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"run.sh", {source_dir() + "/scripts/run.sh", "--help"}}};
    for (const std::string& name : programs)
        runs.push_back({name, {built_program(name)}});
    for (size_t round = 0; round < bad.size(); ++round) {
        EnvList settings;
        for (size_t i = 0; i < names.size(); ++i)
            settings.push_back({names[i], bad[(i + round) % bad.size()]});
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (const auto& [who, command] : runs) {
            children.push_back(std::make_unique<ChildProcess>());
            ASSERT_TRUE(start(*children.back(), command, settings)) << who;
        }
        for (size_t r = 0; r < runs.size(); ++r) {
            const std::string& who = runs[r].first;
            SCOPED_TRACE(who + ", round " + std::to_string(round));
            std::vector<std::string> named;
            for (const auto& [name, text] : settings)
                named.push_back(who + ": " + said(name, text));
            refused(*children[r], named);
        }
    }
    // One bad setting alone is enough, also for a start of the script: nothing starts.
    ChildProcess script;
    ASSERT_TRUE(start(script, {source_dir() + "/scripts/run.sh"}, {{"PEMO_PORT_9999", "99999"}}));
    refused(script, {"run.sh: " + said("PEMO_PORT_9999", "99999")});
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/tmp/wardend.out"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/tmp/run.pid"));
}

// Two settings that put two ports on one port would leave a program without one of them: run.sh
// (a real start), the programs and a tool refuse them by both names with exit status 2, and
// nothing starts.
TEST(RunScript, SettingsThatPutTwoPortsOnOnePortAreRefusedByBothNames) {
    struct Case {
        EnvList settings;
        const char* said;
    } cases[] = {
        {{{"PEMO_PORT_BASE", "27200"}, {"PEMO_PORT_1000", "27201"}},
         "PEMO_PORT_1000=27201 and PEMO_PORT_BASE=27200 give ports 1000 and 2000 one port (27201)"},
        {{{"PEMO_PORT_9999", "27300"}, {"PEMO_PORT_10000", "27300"}},
         "PEMO_PORT_9999=27300 and PEMO_PORT_10000=27300 give ports 9999 and 10000 one port "
         "(27300)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        TempDir dir;
        EnvList env = c.settings;
        env.push_back({"PEMO_DEVICE_ROOT", dir.path()});
        env.push_back({"APPLIANCE_SKIP_BUILD", "1"});
        env.push_back({"BUILD_DIR", build_dir()});
        const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
            {"run.sh", {source_dir() + "/scripts/run.sh"}},
            {"panelui", {built_program("panelui")}},
            {"mediacore", {built_program("mediacore")}},
            {"remote_cmd", {built_program("remote_cmd"), "68", "03"}},
        };
        for (const auto& [who, command] : runs) {
            ChildProcess child;
            ASSERT_TRUE(child.start(command, env, dir.path() + "/" + who + ".log")) << who;
            const int status = child.wait_exit(std::chrono::seconds(120));
            ASSERT_TRUE(WIFEXITED(status)) << who << " " << status << child.output();
            EXPECT_EQ(WEXITSTATUS(status), 2) << who << child.output();
            EXPECT_NE(child.output().find(who + ": " + c.said), std::string::npos)
                << who << "\n"
                << child.output();
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/tmp/wardend.out"));
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/tmp/run.pid"));
    }
}

// A port's own setting wins over the base, and an empty setting counts as unset: run.sh lists
// what the programs take, and a tool sends to that port (a datagram on the port it names).
TEST(RunScript, APortsOwnSettingWinsOverTheBaseAndAnEmptyOneIsUnset) {
    TempDir dir;
    const int base = 20700;
    int own = free_udp_port();
    while (own >= base && own < base + host::kPortTableSize)  // one of the base's ports
        own = free_udp_port();
    EnvList env = {{"PEMO_PORT_BASE", std::to_string(base)},
                   {"PEMO_PORT_10000", std::to_string(own)},
                   {"PEMO_PORT_1000", ""},
                   {"PEMO_DEVICE_ROOT", dir.path()},
                   {"APPLIANCE_SKIP_BUILD", "1"},
                   {"BUILD_DIR", build_dir()}};
    ChildProcess script;
    ASSERT_TRUE(
        script.start({source_dir() + "/scripts/run.sh", "--help"}, env, dir.path() + "/help.log"));
    int status = script.wait_exit(std::chrono::seconds(60));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << script.output();
    char line[64];
    for (const auto& [port, documented] :
         {std::pair<int, int>{own, 10000}, {base, 1000}, {base + 4, 9999}}) {
        std::snprintf(line, sizeof line, " %-5d PEMO_PORT_%-6d ", port, documented);
        EXPECT_NE(script.output().find(line), std::string::npos) << line << script.output();
    }
    // The engine's command port as mediacore_cmd takes it: its own setting.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(own));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ChildProcess tool;
    ASSERT_TRUE(
        tool.start({built_program("mediacore_cmd"), "status"}, env, dir.path() + "/tool.log"));
    char datagram[512];
    bool arrived = false;
    ASSERT_TRUE(wait_until(
        [&] {
            arrived = recv(fd, datagram, sizeof datagram, MSG_DONTWAIT) > 0;
            return arrived;
        },
        std::chrono::seconds(30)))
        << tool.output();
    close(fd);
    status = tool.wait_exit(std::chrono::seconds(60));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << tool.output();
}

// A listener of another program on one of the appliance's ports, TCP or UDP.
struct Squatter {
    int fd = -1;
    Squatter(int type, int port) {
        fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            (type == SOCK_STREAM && listen(fd, 1) != 0)) {
            close(fd);
            fd = -1;
        }
    }
    ~Squatter() {
        if (fd >= 0) close(fd);
    }
};

TEST(RunScript, ATakenPortIsNamedOnTheTerminalAndNothingStarts) {
    struct Case {
        const char* setting;
        int type;
        const char* shown;
    };
    for (const Case& c :
         {Case{"PEMO_PORT_9999", SOCK_STREAM, "tcp"}, Case{"PEMO_PORT_1000", SOCK_DGRAM, "udp"},
          Case{"PEMO_PORT_10000", SOCK_DGRAM, "udp"}}) {
        SupervisedRun run;
        const std::string port = env_value(run, c.setting);
        Squatter squatter(c.type, std::atoi(port.c_str()));
        ASSERT_GE(squatter.fd, 0) << c.setting;
        ChildProcess script;
        ASSERT_TRUE(run_script_start(run, script, run.root() + "/../run.log"));
        const int status = script.wait_exit(std::chrono::seconds(60));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
        const std::string out = script.output();
        EXPECT_NE(out.find(std::string("port ") + c.shown + " " + port + " is taken"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(c.setting), std::string::npos) << out;
        // The one setting that moves them all is offered too, with a base free at the time.
        const std::string offer = "move every port at once: PEMO_PORT_BASE=";
        const size_t at = out.find(offer);
        ASSERT_NE(at, std::string::npos) << out;
        const int base = std::atoi(out.c_str() + at + offer.size());
        EXPECT_TRUE(base >= 20700 && base < 32000) << out;
        EXPECT_EQ(out.find("appliance running"), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(run.root() + "/tmp/wardend.out")) << c.setting;
    }
}

// A second start while the first still builds (it holds the root's run lock; no supervisor runs
// yet) says that an appliance is starting in that root, exits with 1 and changes nothing.
TEST(RunScript, ASecondStartWhileTheFirstBuildsSaysSo) {
    SupervisedRun run;
    std::filesystem::create_directories(run.root() + "/tmp");
    const int first = open((run.root() + "/tmp/run.lock").c_str(),
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(first, 0);
    ASSERT_EQ(flock(first, LOCK_EX | LOCK_NB), 0);
    const std::string pid = std::to_string(getpid());
    { std::ofstream(run.root() + "/tmp/run.pid") << pid << "\n"; }
    ChildProcess script;
    ASSERT_TRUE(run_script_start(run, script, run.root() + "/../second.log"));
    const int status = script.wait_exit(std::chrono::seconds(60));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << script.output();
    // The process that holds the lock is named, with its command.
    std::string command;
    std::getline(std::ifstream("/proc/self/cmdline"), command, '\0');
    EXPECT_NE(script.output().find("an appliance is starting on " + run.root() + " (pid " + pid +
                                   ": " + command),
              std::string::npos)
        << script.output();
    EXPECT_NE(script.output().find("holds its run lock " + run.root() +
                                   "/tmp/run.lock: building or starting it); not started"),
              std::string::npos)
        << script.output();
    EXPECT_EQ(file_text(run.root() + "/tmp/run.pid"), pid + "\n") << "the first start's";
    EXPECT_FALSE(std::filesystem::exists(run.root() + "/tmp/wardend.out"));
    close(first);
}

// Everything below a device root, as a listing of relative paths and link targets.
std::string tree(const std::string& root) {
    std::vector<std::string> entries;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec))
        entries.push_back(std::filesystem::relative(it->path(), root).string());
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string& e : entries)
        text += e + "\n";
    return text;
}

// A start refused for a bad setting or a taken port makes nothing below the root: not its
// folders, the lock or the pid file, whether the root was there or not.
TEST(RunScript, ARefusedStartMakesNothing) {
    struct Case {
        const char* name;
        std::string root;  // below the run's folder
        bool take_port;
        const char* setting;
        int status;
    } cases[] = {
        {"a bad setting, a new root", "new/root", false, "99999", 2},
        {"a taken port, a new root", "new/root", true, nullptr, 1},
        {"a bad setting, the root there", "root", false, "99999", 2},
        {"a taken port, the root there", "root", true, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupervisedRun run;
        TempDir logs;
        const std::string root = run.root() + "/../" + c.root;
        // The first folder of the root that is there or not: nothing below it may change.
        const std::string top = run.root() + "/../" + c.root.substr(0, c.root.find('/'));
        auto state = [&] {
            return std::filesystem::exists(top) ? "there:\n" + tree(top) : std::string("absent");
        };
        run.set_env("PEMO_DEVICE_ROOT", root);
        if (c.setting) run.set_env("PEMO_PORT_9999", c.setting);
        const std::string before = state();
        std::unique_ptr<Squatter> squatter;
        if (c.take_port) {
            squatter = std::make_unique<Squatter>(
                SOCK_STREAM, std::atoi(env_value(run, "PEMO_PORT_9999").c_str()));
            ASSERT_GE(squatter->fd, 0);
        }
        ChildProcess script;
        ASSERT_TRUE(run_script_start(run, script, logs.path() + "/refused.log"));
        const int status = script.wait_exit(std::chrono::seconds(60));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
            << status << script.output();
        EXPECT_EQ(state(), before) << script.output();
    }
}

// "appliance stopped" comes once the root is free: a start right after that line is taken, time
// after time, instead of being told that an appliance is starting there.
TEST(RunScript, AStartRightAfterTheStopIsTaken) {
    SupervisedRun run;
    auto running = [](ChildProcess& script) {
        return wait_until(
            [&] { return script.output().find("appliance running") != std::string::npos; },
            std::chrono::seconds(120));
    };
    auto first = std::make_unique<ChildProcess>();
    ASSERT_TRUE(run_script_start(run, *first, run.root() + "/../run-0.log", {}, true));
    ASSERT_TRUE(running(*first)) << first->output();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(kill(first->pid(), SIGTERM), 0);
        ASSERT_TRUE(wait_until(
            [&] { return first->output().find("appliance stopped") != std::string::npos; },
            std::chrono::seconds(120)))
            << first->output();
        // At that line nothing holds the root's run lock any more (the file may be gone).
        const int lock = open((run.root() + "/tmp/run.lock").c_str(), O_RDWR | O_CLOEXEC);
        if (lock >= 0) {
            EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
            close(lock);
        }
        auto next = std::make_unique<ChildProcess>();
        ASSERT_TRUE(run_script_start(
            run, *next, run.root() + "/../run-" + std::to_string(round) + ".log", {}, true));
        EXPECT_TRUE(running(*next)) << next->output();
        EXPECT_EQ(next->output().find("not started"), std::string::npos) << next->output();
        const int status = first->wait_exit(std::chrono::seconds(60));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        first = std::move(next);
    }
    ASSERT_EQ(kill(first->pid(), SIGTERM), 0);
    const int status = first->wait_exit(std::chrono::seconds(120));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << first->output();
    // The run took its files with it.
    EXPECT_FALSE(std::filesystem::exists(run.root() + "/tmp/run.lock"));
    EXPECT_FALSE(std::filesystem::exists(run.root() + "/tmp/run.pid"));
}

// The whole appliance through run.sh, with nginx for the push and a USB disk for the recording.
class ApplianceRunScript : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
        ASSERT_TRUE(appliance_root_prepare(run.root()));
        log = run.root() + "/../run.log";
        ASSERT_TRUE(run_script_up(run, script, log)) << script.output();
    }

    void TearDown() override { run_script_down(run, script); }

    // A value of the engine's answer to a query (E1 <d0> <d1>); -1 without an answer.
    long engine_value(int d0, int d1, const std::string& key) {
        char command[64];
        std::snprintf(command, sizeof command, "mediacore_cmd json E1 %02X %02X ", d0, d1);
        return answer_value(tool(run, command + quoted(R"({"language":1})")), key);
    }

    // A recording through the remote, asked again until the engine runs it; the time the engine
    // was first seen recording.
    Clock::time_point record_on() {
        Clock::time_point seen{};
        EXPECT_TRUE(wait_until(
            [&] {
                tool(run, "remote_cmd e0 08 01 " + quoted(R"({"isStart":true})"));
                return wait_until([&] { return engine_value(8, 0, "isStart") == 1; },
                                  std::chrono::seconds(15));
            },
            std::chrono::seconds(120)))
            << script.output();
        seen = Clock::now();
        return seen;
    }

    void push_on(const std::string& stream) {
        const std::string urls = R"({"deviceData":[{"url":")" + nginx.url(stream) +
                                 R"("},{"url":""},{"url":""},{"url":""}],"language":1})";
        EXPECT_TRUE(wait_until(
            [&] {
                tool(run, "remote_cmd e0 01 06 " + quoted(urls));
                tool(run, "remote_cmd e0 01 05 " + quoted(R"({"ispush":true})"));
                return wait_until([&] { return engine_value(1, 1, "pushStatus") == 1; },
                                  std::chrono::seconds(15));
            },
            std::chrono::seconds(120)))
            << script.output();
    }

    // The newest programme recording on the disk.
    std::string newest_recording() {
        std::string newest;
        std::filesystem::file_time_type when{};
        const std::string folder = run.root() + "/run/media/udisk-sda1/pemo-dax/record";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("VID_PGM_", 0) != 0) continue;
            if (newest.empty() || entry.last_write_time() > when) {
                newest = entry.path().string();
                when = entry.last_write_time();
            }
        }
        return newest;
    }

    // The length ffprobe reads from a file, -1 when it reads none.
    static double probed_seconds(const std::string& file) {
        const std::string out = shell_output(
            "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'");
        char* end = nullptr;
        const double seconds = std::strtod(out.c_str(), &end);
        return end == out.c_str() ? -1 : seconds;
    }

    // SIGTERM to the script as a person stops it; the exit status and when it came.
    int stop_script(Clock::time_point* stopped) {
        kill(script.pid(), SIGTERM);
        const int status = script.wait_exit(std::chrono::seconds(90));
        *stopped = Clock::now();
        return status;
    }

    NginxRtmp nginx;
    SupervisedRun run;
    ChildProcess script;
    std::string log;
};

TEST_F(ApplianceRunScript, ARecordingStoppedThroughTheScriptKeepsItsEnd) {
    const Clock::time_point asked = Clock::now();
    record_on();
    std::string file;
    ASSERT_TRUE(wait_until([&] { return !(file = newest_recording()).empty(); }))
        << script.output();
    // Some seconds of recording, more than one of the file's fragments.
    ASSERT_TRUE(wait_until([&] { return engine_value(8, 0, "timeDuration") >= 7; },
                           std::chrono::seconds(60)));
    Clock::time_point stopped;
    const int status = stop_script(&stopped);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << script.output();
    EXPECT_NE(script.output().find("appliance stopped"), std::string::npos) << script.output();
    // The story on the terminal says what was closed.
    EXPECT_NE(script.output().find("recording closed after "), std::string::npos)
        << script.output();
    EXPECT_FALSE(std::filesystem::exists(run.root() + "/tmp/run.pid"));

    // The file holds the whole recording: its length is the engine's, from the first key frame
    // it wrote to the stop, within half a second; and no more than from the request to the
    // script's end.
    const double probed = probed_seconds(file);
    const double first = engine_log_time(run, "first key frame chn_name:");
    const double stop = engine_log_time(run, "SIGTERM: closing the outputs");
    ASSERT_GE(first, 0) << file_text(run.root() + "/tmp/vaskolt.log");
    ASSERT_GE(stop, 0) << file_text(run.root() + "/tmp/vaskolt.log");
    const double recorded = stop >= first ? stop - first : stop + 86400 - first;
    std::printf("recording: %.2f s in the file, %.2f s recorded (first key frame to SIGTERM)\n",
                probed, recorded);
    EXPECT_NEAR(probed, recorded, 0.5) << file;
    EXPECT_LE(probed, seconds_between(asked, stopped) + 0.5) << file;
}

TEST_F(ApplianceRunScript, TheOutputsGoOnWhenTheSupervisorIsKilled) {
    push_on("orphan");
    const std::string flv = nginx.recording("orphan");
    ASSERT_TRUE(
        wait_until([&] { return published_after(flv, FileMark{}); }, std::chrono::seconds(60)));
    record_on();
    std::string file;
    ASSERT_TRUE(wait_until([&] { return !(file = newest_recording()).empty(); }));
    // The file begins at the encoder's next key frame (up to a group of pictures after the
    // start): the supervisor is killed once the file holds pictures, so that it runs across.
    ASSERT_TRUE(wait_until([&] { return engine_log_time(run, "first key frame chn_name:") >= 0; },
                           std::chrono::seconds(60)))
        << file_text(run.root() + "/tmp/vaskolt.log");
    const pid_t engine = only_pid(run.engine_name());
    const pid_t panel = only_pid(run.panel_name());
    ASSERT_GT(engine, 0);
    ASSERT_GT(panel, 0);
    const pid_t supervisor = run_script_supervisor(run);
    ASSERT_GT(supervisor, 0);
    const Clock::time_point killed = Clock::now();
    ASSERT_EQ(kill(supervisor, SIGKILL), 0);
    const FileMark at_kill = mark_of(flv);
    // A new supervisor runs and says it took the programs up.
    pid_t again = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            again = run_script_supervisor(run);
            return again > 0 && again != supervisor;
        },
        std::chrono::seconds(30)))
        << script.output();
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string out = script.output();
            return out.find("found " + run.engine_name() + " running") != std::string::npos &&
                   out.find("found " + run.panel_name() + " running") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << script.output();
    // Beyond the new supervisor's 10 s rule: neither program was restarted, the push stays
    // connected (nginx starts its recording of a stream anew at each publish: it never shrinks)
    // and the recording grows in the same file.
    const Clock::time_point taken_up = Clock::now();
    const off_t recorded_at_take_up = mark_of(file).size;
    off_t pushed = at_kill.size;
    bool push_continuous = true;
    ASSERT_TRUE(wait_until(
        [&] {
            const off_t now = mark_of(flv).size;
            push_continuous = push_continuous && now >= pushed;
            pushed = now;
            return seconds_between(taken_up, Clock::now()) > 14;
        },
        std::chrono::seconds(20)));
    EXPECT_TRUE(push_continuous) << "nginx saw the push published anew";
    EXPECT_EQ(occurrences(file_text(run.root() + "/tmp/appliance.log"), "connection lost"), 0u)
        << file_text(run.root() + "/tmp/appliance.log");
    EXPECT_EQ(only_pid(run.engine_name()), engine) << script.output();
    EXPECT_EQ(only_pid(run.panel_name()), panel) << script.output();
    EXPECT_TRUE(wait_until([&] { return published_after(flv, at_kill); }, std::chrono::seconds(10)))
        << "the push stopped with the supervisor";
    EXPECT_EQ(engine_value(1, 1, "pushStatus"), 1);
    EXPECT_EQ(engine_value(8, 0, "isStart"), 1);
    EXPECT_EQ(newest_recording(), file);
    EXPECT_GT(mark_of(file).size, recorded_at_take_up);

    // Stopped through the script: one continuous file from its first key frame to the stop, so
    // also all of the time since the kill.
    const Clock::time_point term = Clock::now();
    Clock::time_point stopped;
    const int status = stop_script(&stopped);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << script.output();
    const double probed = probed_seconds(file);
    const double first = engine_log_time(run, "first key frame chn_name:");
    const double stop = engine_log_time(run, "SIGTERM: closing the outputs");
    const double recorded = stop >= first ? stop - first : stop + 86400 - first;
    std::printf("recording across the supervisor's kill: %.2f s in the file, %.2f s recorded\n",
                probed, recorded);
    EXPECT_NEAR(probed, recorded, 0.5) << file;
    EXPECT_GE(probed, seconds_between(killed, term) - 0.5) << file;
}

}  // namespace
