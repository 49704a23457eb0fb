// gui_drive beside a running control program never breaks it: a second gui_drive on the same
// device root leaves the keypad board link that the running program holds as it is (the first
// one goes on driving the program), --start on a root where the appliance runs (its serving
// gui_drive, scripts/run.sh's run lock, the program's own instance lock) is refused at once with
// the reason, nothing is made while scripts/run.sh's serving gui_drive is not up, and a program
// gui_drive started that ends ends the script with how it ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

// The keypad board link as it stands: its inode and target ("" when there is none).
struct Link {
    ino_t inode = 0;
    std::string target;
    bool operator==(const Link& o) const { return inode == o.inode && target == o.target; }
};

Link link_at(const std::string& path) {
    Link l;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return l;
    l.inode = st.st_ino;
    char target[256];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n > 0) l.target.assign(target, static_cast<size_t>(n));
    return l;
}

struct DriveRun {
    int status = -1;
    std::string out;
};

// Runs gui_drive with `args` on the script `steps`; it must end within `wait`.
DriveRun gui_drive(TempDir& dir, const std::string& name, const std::vector<std::string>& args,
                   const std::string& steps, std::chrono::seconds wait) {
    dir.write(name + ".steps", steps);
    std::vector<std::string> argv = {build_dir() + "/bin/gui_drive"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(dir.path() + "/" + name + ".steps");
    ChildProcess drive;
    DriveRun run;
    if (!drive.start(argv, panel_testing::panel_free_ports(), dir.path() + "/" + name + ".log",
                     dir.path()))
        return run;
    run.status = drive.wait_exit(wait);
    run.out = drive.output();
    return run;
}

int exit_status(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GuiDriveRootE2e, ASecondGuiDriveLeavesTheRunningProgramsBoardAlone) {
    panel_testing::GuiDriveSandbox box("gdroot");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    ASSERT_TRUE(box.begin());
    const std::string first = box.dir().path() + "/first.png";
    ASSERT_TRUE(box.send("ready\nsnap " + first + "\n"));
    ASSERT_TRUE(box.said("snap " + first, std::chrono::seconds(300))) << box.output();
    const std::string board = box.root() + "/dev/ttyUL1";
    const Link held = link_at(board);
    ASSERT_FALSE(held.target.empty());

    const std::string bin = build_dir() + "/bin/";
    struct Case {
        const char* name;
        std::vector<std::string> start;
        int status;
        std::string says;
    } cases[] = {
        {"--start of the program that runs there",
         {"--start", bin + "panelui"},
         2,
         "gui_drive: --start refused: panelui runs on " + box.root() + " already (pid "},
        {"no --start: the board is the first gui_drive's",
         {},
         1,
         "is kept by another keypad board (a gui_drive or keypad_sim, pid "},
        {"--start of a program that does not run there",
         {"--start", bin + "mediacore"},
         1,
         "is kept by another keypad board (a gui_drive or keypad_sim, pid "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--root", box.root()};
        args.insert(args.end(), c.start.begin(), c.start.end());
        const auto t0 = std::chrono::steady_clock::now();
        const DriveRun run = gui_drive(box.dir(), "second" + std::to_string(++n), args,
                                       "ready 120000\n", std::chrono::seconds(60));
        EXPECT_EQ(exit_status(run.status), c.status) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        // At once: no step ran.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30)) << run.out;
        EXPECT_EQ(run.out.find("ready after"), std::string::npos) << run.out;
        EXPECT_TRUE(link_at(board) == held) << run.out;
    }
    // The first gui_drive still drives the program: a key is taken and drawn.
    const std::string second = box.dir().path() + "/second.png";
    ASSERT_TRUE(box.send("home\nkey MENU\nchanged 60000\nsnap " + second + "\n"));
    EXPECT_TRUE(box.said("snap " + second, std::chrono::seconds(300))) << box.output();
    EXPECT_EQ(box.end(std::chrono::seconds(120)), 0) << box.output();
    // It took its own link away.
    EXPECT_TRUE(link_at(board).target.empty());
}

TEST(GuiDriveRootE2e, StartIsRefusedWhereTheApplianceRunsAndNothingIsMadeBeforeItServes) {
    TempDir dir;
    const std::string root = dir.path() + "/root";
    dir.write("root/tmp/.keep", "");
    const std::string board = root + "/dev/ttyUL1";
    ChildProcess server;
    ASSERT_TRUE(server.start({build_dir() + "/bin/gui_drive", "--root", root, "--serve"}, {},
                             dir.path() + "/serve.log", dir.path()));
    ASSERT_TRUE(
        wait_until([&] { return server.output().find("gui_drive: serving") != std::string::npos; },
                   std::chrono::seconds(60)))
        << server.output();
    const Link served = link_at(board);
    ASSERT_FALSE(served.target.empty());
    DriveRun run =
        gui_drive(dir, "served", {"--root", root, "--start", build_dir() + "/bin/panelui"},
                  "ready 120000\n", std::chrono::seconds(60));
    EXPECT_EQ(exit_status(run.status), 2) << run.out;
    EXPECT_NE(run.out.find("--start refused: a gui_drive serves " + root), std::string::npos)
        << run.out;
    EXPECT_TRUE(link_at(board) == served);
    EXPECT_FALSE(dir.exists("root/tmp/panelui.lock")) << "panelui was started";
    server.stop();  // killed as scripts/run.sh ends: its link is left behind
    const Link left = link_at(board);
    ASSERT_FALSE(left.target.empty());

    // scripts/run.sh holds its run lock from its start, before its serving gui_drive is up.
    const int lock = open((root + "/tmp/run.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    dir.write("root/tmp/run.pid", std::to_string(getpid()) + "\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {"--start",
         {"--root", root, "--start", build_dir() + "/bin/panelui"},
         2,
         "--start refused: scripts/run.sh runs the appliance on " + root + " (pid " +
             std::to_string(getpid()) + ")"},
        {"steps for the appliance",
         {"--root", root},
         1,
         "gui_drive: nothing serves " + root + ", where scripts/run.sh runs the appliance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run = gui_drive(dir, "locked", c.args, "disk insert\n", std::chrono::seconds(60));
        EXPECT_EQ(exit_status(run.status), c.status) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_TRUE(link_at(board) == left) << run.out;
        EXPECT_FALSE(dir.exists("root/etc/mtab")) << "a step ran\n" << run.out;
    }
    close(lock);
    // Nothing runs there any more: the link whose board is gone is taken, used and removed.
    run = gui_drive(dir, "free", {"--root", root}, "disk insert\n", std::chrono::seconds(60));
    EXPECT_EQ(exit_status(run.status), 0) << run.out;
    EXPECT_TRUE(dir.exists("root/etc/mtab")) << run.out;
    EXPECT_TRUE(link_at(board).target.empty()) << run.out;
}

TEST(GuiDriveRootE2e, AStartedProgramThatEndsEndsTheScript) {
    // A program that ends at once: the ready step does not wait out its 120 s.
    TempDir dir;
    dir.write("root/tmp/.keep", "");
    const auto t0 = std::chrono::steady_clock::now();
    const DriveRun run =
        gui_drive(dir, "false", {"--root", dir.path() + "/root", "--start", "false"},
                  "ready 120000\ndisk insert\n", std::chrono::seconds(100));
    EXPECT_EQ(exit_status(run.status), 1) << run.out;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)) << run.out;
    EXPECT_NE(run.out.find("gui_drive: false (pid "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(") ended with exit status 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("gui_drive: step ready failed (line 1: "), std::string::npos) << run.out;
    EXPECT_FALSE(dir.exists("root/etc/mtab")) << run.out;

    // The control program killed while the script waits: the wait ends with it.
    panel_testing::GuiDriveSandbox box("gdend");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    ASSERT_TRUE(box.begin());
    const std::string up = box.dir().path() + "/up.png";
    ASSERT_TRUE(box.send("ready\nsnap " + up + "\n"));
    ASSERT_TRUE(box.said("snap " + up, std::chrono::seconds(300))) << box.output();
    const pid_t program = box.program_pid();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, SIGKILL), 0);
    const std::string never = box.dir().path() + "/never.png";
    ASSERT_TRUE(box.send("wait 600000\nsnap " + never + "\n"));
    const int status = box.end(std::chrono::seconds(120));
    EXPECT_EQ(exit_status(status), 1) << box.output();
    EXPECT_NE(box.output().find(") was ended by signal 9"), std::string::npos) << box.output();
    EXPECT_NE(box.output().find("gui_drive: step wait failed (line "), std::string::npos)
        << box.output();
    EXPECT_FALSE(box.dir().exists("never.png")) << box.output();
}

}  // namespace
