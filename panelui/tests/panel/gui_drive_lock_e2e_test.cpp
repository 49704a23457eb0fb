// gui_drive as a person uses it: its help, and a script that waits until the sandboxed control
// program is ready (no fixed start-up time), long-presses MENU to lock the keypad and finds the
// next key answered with the unlock hint.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

struct DriveRun {
    int exit_code = -1;
    std::string output;
};

DriveRun gui_drive(const TempDir& dir, std::vector<std::string> args, const EnvList& env = {}) {
    static int runs = 0;
    args.insert(args.begin(), build_dir() + "/bin/gui_drive");
    ChildProcess p;
    const std::string log = dir.path() + "/drive" + std::to_string(++runs) + ".log";
    if (!p.start(args, env, log, dir.path())) return {};
    const int status = p.wait_exit(std::chrono::seconds(240));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, p.output()};
}

TEST(GuiDrive, HelpListsTheStepsAndAMissingRootIsAUsageError) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {{{"--help"}, 0}, {{"-h"}, 0}, {{}, 2}};
    for (const Case& c : cases) {
        const DriveRun r = gui_drive(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        for (const char* text : {"usage: gui_drive --root DIR", "ready [MS]", "hold NAME [MS]",
                                 "--serve", "settle [MS]"})
            EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
    }
}

// A mistyped --root is named as a folder nothing serves, and nothing is made there.
TEST(GuiDrive, AMistypedRootIsNamedAndNotMade) {
    TempDir dir;
    const std::string root = dir.path() + "/no-such-root";
    const DriveRun r = gui_drive(dir, {"--root", root, dir.write("ready.steps", "ready 1000\n")});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("nothing serves " + root + ": no such folder"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("overlay"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(GuiDrive, ReadyThenALongMenuPressLocksTheKeypad) {
    become_subreaper();
    TempDir dir;
    const std::string root = dir.path() + "/root";
    std::filesystem::create_directories(root + "/tmp");
    const std::string program = dir.path() + "/" + unique_program_name("lpanel");
    ASSERT_EQ(symlink((build_dir() + "/bin/panelui").c_str(), program.c_str()), 0);
    const std::string script = dir.write("lock.steps",
                                         "ready\n"
                                         "hold MENU 1500\n"
                                         "wait 500\n"
                                         "key PVW-2\n"
                                         "wait 1500\n");
    const EnvList env = panel_testing::panel_free_ports();
    const DriveRun r = gui_drive(dir, {"--root", root, "--start", program, script}, env);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const size_t ready = r.output.find("ready after ");
    const size_t locked = r.output.find("str =Keypad Locked!");
    const size_t hint = r.output.find("str =Long press the MENU key to unlock");
    ASSERT_NE(ready, std::string::npos) << r.output;
    ASSERT_NE(locked, std::string::npos) << r.output;
    ASSERT_NE(hint, std::string::npos) << r.output;
    EXPECT_LT(ready, locked);
    EXPECT_LT(locked, hint);
}

}  // namespace
