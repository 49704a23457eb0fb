// gui_drive as a person uses it: its help, and a script that waits until the sandboxed control
// program is ready (no fixed start-up time; a second wait finds it ready at once), long-presses
// MENU to lock the keypad and finds the next key answered with the unlock hint.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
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

// The waits of each "ready after N ms (keys read for M ms)" line, in order.
struct ReadyLine {
    long long waited_ms = -1, keys_read_ms = -1;
};
std::vector<ReadyLine> ready_lines(const std::string& output) {
    std::vector<ReadyLine> lines;
    for (size_t at = output.find("ready after "); at != std::string::npos;
         at = output.find("ready after ", at + 1)) {
        ReadyLine line;
        if (std::sscanf(output.c_str() + at, "ready after %lld ms (keys read for %lld ms)",
                        &line.waited_ms, &line.keys_read_ms) == 2)
            lines.push_back(line);
    }
    return lines;
}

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
                                 "--serve", "settle [MS]", "changed [MS]", "Key names", " MENU",
                                 " PVW-2", " DURATION_3", " T-Bar"})
            EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
    }
}

// A bad option or value is named before the help, with the bad-command-line status.
TEST(GuiDrive, ABadOptionOrValueIsNamed) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, "gui_drive: --root DIR is needed"},
        {{"--root"}, "gui_drive: --root needs a folder"},
        {{"--root", dir.path(), "--start"}, "gui_drive: --start needs a program"},
        {{"--root", dir.path(), "--bogus"}, "gui_drive: unknown option '--bogus'"},
        {{"--root", dir.path(), "a.steps", "b.steps"},
         "gui_drive: one SCRIPT only ('a.steps' and 'b.steps')"},
    };
    for (const Case& c : cases) {
        const DriveRun r = gui_drive(dir, c.args);
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.says << "\n" << r.output;
        EXPECT_NE(r.output.find("usage: gui_drive --root DIR"), std::string::npos) << r.output;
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
                                         "ready\n"
                                         "hold MENU 1500\n"
                                         "changed 60000\n"
                                         "key PVW-2\n"
                                         "changed 60000\n");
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
    // The first wait saw the keys start (the board's LED start, then 2 s); the second found them
    // read before it began, so it waited for nothing of the start-up.
    const std::vector<ReadyLine> waits = ready_lines(r.output);
    ASSERT_EQ(waits.size(), 2u) << r.output;
    EXPECT_LT(waits[0].keys_read_ms, waits[0].waited_ms) << r.output;
    EXPECT_GE(waits[1].keys_read_ms, waits[1].waited_ms) << r.output;
}

// A step that cannot be done says what is wrong and the run exits 1: a picture that cannot be
// written, a point off the display, a key that has no such name, and a settle while the screen
// shows a running timer (here the overlay of a program whose timer redraws a few pixels once a
// second, as the REC time does); once the timer stops, the same settle succeeds.
TEST(GuiDrive, AStepThatCannotBeDoneSaysWhyAndFails) {
    TempDir dir;
    const std::string root = dir.path() + "/root";
    std::filesystem::create_directories(root + "/dev");
    constexpr off_t kOverlay = 0x60800000;
    const int mem = open((root + "/dev/mem").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(mem, 0);
    // The whole overlay, as the program's: a snap of a shorter one fails for that.
    ASSERT_EQ(ftruncate(mem, kOverlay + 1920 * 1080 * 4), 0);
    std::atomic<bool> ticking{true};
    std::thread timer([&] {
        auto next = std::chrono::steady_clock::now();
        for (uint32_t second = 1; ticking; ++second) {
            const std::vector<uint32_t> digits(64, 0xFF000000u | second * 0x10101u);
            pwrite(mem, digits.data(), digits.size() * 4, kOverlay + (40 * 1920 + 100) * 4);
            next += std::chrono::seconds(1);
            while (ticking && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    struct Case {
        std::string step;
        std::string says;
    };
    const Case cases[] = {
        {"snap " + dir.path() + "/no/such/folder/x.png",
         "snap: cannot write " + dir.path() + "/no/such/folder/x.png: No such file or directory"},
        {"tap 1920 500", "(1920, 500) lies outside the 1920 x 1080 display"},
        {"tap 5 -1", "(5, -1) lies outside"},
        {"tap 10", "tap takes two whole numbers X Y"},
        {"key NOSUCHKEY",
         "unknown key \"NOSUCHKEY\" (a key code 1-99 or a key name; gui_drive "
         "--help lists the names)"},
        {"hold menu 100", "unknown key \"menu\""},
        {"swipe up", "swipe goes left or right"},
        {"drag 10 500", "drag takes a point X Y on the 1920 x 1080 display and a distance DY"},
        {"drag 10 500 600", "drag takes a point X Y"},
        {"drag 1920 500 -10", "drag takes a point X Y"},
        {"settle 5000", "the overlay still changes after 5000 ms"},
        {"changed 1000", "changed: no key, hold, turn, push, tap, swipe or drag before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const DriveRun r = gui_drive(dir, {"--root", root, dir.write("one.steps", c.step + "\n")});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("gui_drive: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    ticking = false;
    timer.join();
    close(mem);
    const DriveRun still = gui_drive(dir, {"--root", root, dir.write("one.steps", "settle\n")});
    EXPECT_EQ(still.exit_code, 0) << still.output;
}

}  // namespace
