// gui_drive's steps that cannot be done: each kind of step, given what it cannot do, ends the
// script there, names the step and its line, exits 1, and the step after it never runs. Both
// ways of running steps are walked: a script gui_drive runs itself, and steps handed to a serving
// gui_drive (the way scripts/run.sh's appliance is driven). No control program runs: the step
// after the failing one is "disk insert", whose mount table shows whether it ran.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

struct Case {
    const char* steps;  // the failing step is the last
    const char* name;   // the step's name in the message
    int line;
};

const Case kCases[] = {
    {"key NOPE", "key", 1},
    {"hold MENU -5", "hold", 1},
    {"turn x", "turn", 1},
    {"turn 70000", "turn", 1},
    {"push\ntaps 0 20 250 PVW-1", "taps", 2},
    {"taps 3 20 250", "taps", 1},
    {"taps 3 300 250 PVW-1", "taps", 1},
    {"fader 11 5", "fader", 1},
    {"tbar 2000", "tbar", 1},
    {"tap 1920 5", "tap", 1},
    {"tap a b", "tap", 1},
    {"swipe up", "swipe", 1},
    {"drag 100 100 -200", "drag", 1},
    {"wait -1", "wait", 1},
    {"settle -1", "settle", 1},
    {"changed", "changed", 1},
    {"drawn", "drawn", 1},
    {"disk eject", "disk", 1},
    {"home -1", "home", 1},
    {"shows nowhere", "shows", 1},
    {"snap", "snap", 1},
    {"# no overlay memory without a program\nsnap out.png", "snap", 2},
    {"times missing.png", "times", 1},
    {"ready 0", "ready", 1},
    {"key MENU\nwait 10\n\njump 3", "jump", 4},
};

struct GuiDriveSteps : ::testing::Test {
    TempDir dir;
    std::string root = dir.path() + "/root";
    EnvList env = panel_testing::panel_free_ports();

    void SetUp() override { dir.write("root/tmp/.keep", ""); }

    int runs = 0;

    // Runs gui_drive on `script`: its wait status, with its output in `out`.
    int run(const std::string& script, std::string* out) {
        const std::string log = "run" + std::to_string(++runs);
        dir.write(log + ".steps", script);
        ChildProcess drive;
        const std::vector<std::string> argv = {build_dir() + "/bin/gui_drive", "--root", root,
                                               dir.path() + "/" + log + ".steps"};
        if (!drive.start(argv, env, dir.path() + "/" + log + ".log", dir.path())) return -1;
        const int status = drive.wait_exit(std::chrono::seconds(60));
        *out = drive.output();
        return status;
    }

    void expect_stopped(const Case& c, int status, const std::string& out) {
        SCOPED_TRACE(c.steps);
        ASSERT_TRUE(WIFEXITED(status)) << out;
        EXPECT_EQ(WEXITSTATUS(status), 1) << out;
        EXPECT_NE(out.find("gui_drive: step " + std::string(c.name) + " failed (line " +
                           std::to_string(c.line) + ": "),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("the script stops here, exit status 1"), std::string::npos) << out;
        // The step after it never ran.
        EXPECT_FALSE(dir.exists("root/etc/mtab")) << out;
    }
};

TEST_F(GuiDriveSteps, AFailedStepEndsTheScriptItRunsItself) {
    for (const Case& c : kCases) {
        std::string out;
        const int status = run(std::string(c.steps) + "\ndisk insert\n", &out);
        expect_stopped(c, status, out);
    }
}

TEST_F(GuiDriveSteps, AFailedStepEndsTheStepsHandedToAServingGuiDrive) {
    ChildProcess server;
    ASSERT_TRUE(server.start({build_dir() + "/bin/gui_drive", "--root", root, "--serve"}, env,
                             dir.path() + "/serve.log", dir.path()));
    ASSERT_TRUE(
        wait_until([&] { return server.output().find("gui_drive: serving") != std::string::npos; },
                   std::chrono::seconds(60)))
        << server.output();
    for (const Case& c : kCases) {
        std::string out;
        const int status = run(std::string(c.steps) + "\ndisk insert\n", &out);
        expect_stopped(c, status, out);
        ASSERT_TRUE(server.running()) << server.output();
    }
    // The server goes on serving: the next script's steps all run.
    std::string out;
    const int status = run("wait 1\ndisk insert\n", &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(dir.exists("root/etc/mtab")) << out;
}

}  // namespace
