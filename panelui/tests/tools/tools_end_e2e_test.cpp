// However a tool or the control program ends (its script or input done, SIGTERM, Ctrl-C at its
// terminal, a refusal), what it made and what it started is gone afterwards: the keypad board link
// and its lock, the mixer segments keyed on the root's tmp folder, the programs gui_drive started.
// The touch FIFO stays: a running control program may hold it open and a later gui_drive reaches
// the program through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "panelui/mixer/mixer_link.h"
#include "panelui/tests/support/panel_program.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

// A process that still runs (an ended one not yet waited for is reaped here: this test is the
// reaper of orphans).
bool still_runs(pid_t pid) {
    if (reap_if_ended(pid) != -1) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The process was started on the device root `root` (its id not taken since by another).
bool runs_on(pid_t pid, const std::string& root) {
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string want = "PEMO_DEVICE_ROOT=" + root;
    for (std::string entry; std::getline(environ, entry, '\0');)
        if (entry == want) return true;
    return false;
}

bool segment_there(const std::string& root, int id) {
    const key_t key = ftok((root + "/tmp").c_str(), id);
    return key != -1 && shmget(key, 0, 0) != -1;
}

// What is left of a run: the board link and lock, the segments, processes it started.
std::string left_over(const std::string& root, const std::set<pid_t>& started, int own_segment) {
    std::string left;
    struct stat st {};
    for (const char* made : {"/dev/ttyUL1", "/dev/ttyUL1.lock"})
        if (lstat((root + made).c_str(), &st) == 0) left += std::string(" ") + (made + 1);
    for (int id : {kMixerKeyIdIncoming, kMixerKeyIdOutgoing})
        if (id != own_segment && segment_there(root, id)) left += " segment " + std::to_string(id);
    for (pid_t pid : started)
        if (still_runs(pid)) left += " process " + std::to_string(pid);
    return left;
}

enum class End {
    ByItself,  // its script or input ends it
    Term,      // SIGTERM to the tool
    CtrlC,     // SIGINT to its process group, as a terminal's Ctrl-C
    Refused,   // it refuses to start (exit status `status`)
};

struct EndCase {
    const char* name;
    std::vector<std::string> argv;  // "ROOT" and "BIN/" are replaced
    const char* steps;              // the script gui_drive reads, or keypad_sim's input
    const char* up;                 // what it prints once it has made its files ("" none)
    End end;
    int status;  // exit status (ByItself, Refused)
    bool mixer_key_66_taken = false;
};

std::vector<std::string> resolved(const EndCase& c, const std::string& root,
                                  const std::string& script, const std::string& input) {
    std::vector<std::string> argv;
    // Ctrl-C reaches the whole foreground group: the tool leads a group of its own here.
    if (c.end == End::CtrlC) argv.push_back("setsid");
    // keypad_sim reads its steps from standard input: a FIFO the test keeps open.
    if (!input.empty())
        argv.insert(argv.end(), {"sh", "-c", "exec \"$@\" < '" + input + "'", "sh"});
    for (std::string a : c.argv) {
        if (a == "ROOT") a = root;
        if (a == "SCRIPT") a = script;
        if (a.rfind("BIN/", 0) == 0) a = build_dir() + "/bin/" + a.substr(4);
        argv.push_back(a);
    }
    return argv;
}

TEST(ToolsEnd, WhateverEndsAToolWhatItMadeAndStartedIsGone) {
    const EndCase cases[] = {
        {"gui_drive --start panelui, its script done",
         {"BIN/gui_drive", "--root", "ROOT", "--start", "BIN/panelui", "SCRIPT"},
         "ready\n",
         "",
         End::ByItself,
         0},
        {"gui_drive --start panelui, SIGTERM",
         {"BIN/gui_drive", "--root", "ROOT", "--start", "BIN/panelui", "SCRIPT"},
         "ready\nwait 600000\n",
         "ready after",
         End::Term,
         0},
        {"gui_drive --start panelui, Ctrl-C",
         {"BIN/gui_drive", "--root", "ROOT", "--start", "BIN/panelui", "SCRIPT"},
         "ready\nwait 600000\n",
         "ready after",
         End::CtrlC,
         0},
        {"gui_drive --start, a bad port setting",
         {"BIN/gui_drive", "--root", "ROOT", "--start", "BIN/panelui", "SCRIPT"},
         "ready\n",
         "",
         End::Refused,
         2},
        {"gui_drive --serve, SIGTERM",
         {"BIN/gui_drive", "--root", "ROOT", "--serve"},
         "",
         "gui_drive: serving",
         End::Term,
         0},
        {"gui_drive --serve, Ctrl-C",
         {"BIN/gui_drive", "--root", "ROOT", "--serve"},
         "",
         "gui_drive: serving",
         End::CtrlC,
         0},
        {"keypad_sim, its input done",
         {"BIN/keypad_sim", "ROOT"},
         "quit\n",
         "keypad board on",
         End::ByItself,
         0},
        {"keypad_sim, SIGTERM", {"BIN/keypad_sim", "ROOT"}, "", "keypad board on", End::Term, 0},
        {"keypad_sim, Ctrl-C", {"BIN/keypad_sim", "ROOT"}, "", "keypad board on", End::CtrlC, 0},
        {"fake_mixer, SIGTERM", {"BIN/fake_mixer"}, "", "fake mixer on", End::Term, 0},
        {"fake_mixer, Ctrl-C", {"BIN/fake_mixer"}, "", "fake mixer on", End::CtrlC, 0},
        {"panelui once it made its segments, SIGTERM",
         {"BIN/panelui"},
         "",
         "write_to_a53_pipe",
         End::Term,
         0},
        {"panelui once it made its segments, Ctrl-C",
         {"BIN/panelui"},
         "",
         "write_to_a53_pipe",
         End::CtrlC,
         0},
        {"panelui refused after it made the first segment",
         {"BIN/panelui"},
         "",
         "",
         End::Refused,
         1,
         true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = dir.path() + "/root";
        dir.write("root/tmp/.keep", "");
        const std::string script = dir.write("steps", c.steps);
        std::string input;
        int keep_input = -1;
        if (c.argv[0] == "BIN/keypad_sim") {
            dir.write("root/dev/.keep", "");  // made by scripts/run.sh, as it runs it
            input = dir.path() + "/input";
            ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
            keep_input = open(input.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(keep_input, 0);
        }
        // Another process's segment under the second key: the control program makes the first
        // one, then cannot attach this one and refuses to start.
        int own_segment = -1;
        if (c.mixer_key_66_taken) {
            const key_t key = ftok((root + "/tmp").c_str(), kMixerKeyIdOutgoing);
            ASSERT_NE(key, -1);
            own_segment = shmget(key, 16, IPC_CREAT | IPC_EXCL | 0666);
            if (own_segment == -1) GTEST_SKIP() << "key already in use";
        }
        EnvList env = panel_testing::panel_free_ports();
        env.push_back({"PEMO_DEVICE_ROOT", root});
        if (c.end == End::Refused && !c.mixer_key_66_taken)
            env.push_back({"PEMO_PORT_BASE", "099"});
        // What the tool started is stopped however the case ends: a case that fails (the tool
        // not ended in time) leaves no program running on the machine.
        std::set<pid_t> started;
        struct StopStarted {
            std::set<pid_t>& pids;
            const std::string& root;
            ~StopStarted() {
                for (pid_t pid : pids)
                    if (still_runs(pid) && runs_on(pid, root)) kill_and_reap(pid);
            }
        } stop_started{started, root};
        ChildProcess tool;
        ASSERT_TRUE(tool.start(resolved(c, root, script, input), env, dir.path() + "/tool.log",
                               dir.path()));
        if (*c.up) {
            ASSERT_TRUE(wait_until(
                [&] {
                    descendants(tool.pid(), started);
                    return tool.output().find(c.up) != std::string::npos || !tool.running();
                },
                std::chrono::seconds(300)))
                << tool.output();
            ASSERT_NE(tool.output().find(c.up), std::string::npos) << tool.output();
            descendants(tool.pid(), started);
        }
        if (c.end == End::Term) kill(tool.pid(), SIGTERM);
        if (c.end == End::CtrlC) kill(-tool.pid(), SIGINT);
        if (keep_input >= 0 && c.end == End::ByItself) {
            ASSERT_EQ(write(keep_input, c.steps, std::strlen(c.steps)),
                      static_cast<ssize_t>(std::strlen(c.steps)));
        }
        const int status = tool.wait_exit(std::chrono::seconds(120));
        if (status == -1) descendants(tool.pid(), started);  // to be stopped below
        if (keep_input >= 0) close(keep_input);
        ASSERT_NE(status, -1) << "still running\n" << tool.output();
        if (c.end == End::Term || c.end == End::CtrlC) {
            // Ended by the signal, or by an orderly stop that it asked for.
            const int signal_number = c.end == End::Term ? SIGTERM : SIGINT;
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal_number) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << status << "\n"
                << tool.output();
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status << "\n"
                                                                              << tool.output();
        }
        EXPECT_EQ(left_over(root, started, own_segment == -1 ? 0 : kMixerKeyIdOutgoing), "")
            << tool.output();
        if (c.end == End::Refused && !c.mixer_key_66_taken) {
            EXPECT_FALSE(dir.exists("root/dev")) << "a refused start made its devices";
        }
        if (own_segment != -1) shmctl(own_segment, IPC_RMID, nullptr);
    }
}

}  // namespace
