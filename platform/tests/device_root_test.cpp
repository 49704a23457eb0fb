// Off the device a missing device root never makes the PC the device: the programs refuse to
// start, and should one run anyway, the seams that change a machine change nothing.
#include "platform/device_root.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/command_runner.h"
#include "platform/host_paths.h"
#include "platform/phys_mem.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::TempDir;

// The device root as it stood, back when the test ends.
class DeviceRoot : public ::testing::Test {
  protected:
    void TearDown() override { host::set_device_root(previous_); }
    const std::string previous_ = host::device_root();
    TempDir dir_;
};

TEST_F(DeviceRoot, EveryNameOfThisMachinesRootIsRefused) {
    const std::string link = dir_.path() + "/to-root";
    ASSERT_EQ(symlink("/", link.c_str()), 0);
    struct Case {
        std::string root;
        bool own;
    } cases[] = {
        {"", true},  // unset
        {"/", true},
        {"//", true},
        {"/.", true},
        {"/tmp/..", true},
        {"/no-such-folder/..", true},
        {link, true},
        {link + "/", true},
        {dir_.path(), false},
        {dir_.path() + "/not-made-yet", false},
        {"sandbox", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("root '" + c.root + "'");
        host::set_device_root(c.root);
        EXPECT_EQ(host::root_is_host(), c.own);
        EXPECT_EQ(host::root_missing(), c.own && !host::device_build());
        EXPECT_EQ(host::folder_is_host_root(c.root), c.own);
        // The program's check and a tool's for a root it is given: one line each, naming the
        // setting and the way to run the appliance.
        const struct {
            const char* program;
            bool (*check)(const char*, const std::string&);
        } checks[] = {
            {"mediacore",
             [](const char* p, const std::string&) { return host::device_root_usable(p); }},
            {"gui_drive",
             [](const char* p, const std::string& r) { return host::device_root_usable(p, r); }},
        };
        for (const auto& k : checks) {
            testing::internal::CaptureStderr();
            const bool usable = k.check(k.program, c.root);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(usable, !host::root_missing()) << k.program;
            if (usable) {
                EXPECT_EQ(said, "");
                continue;
            }
            EXPECT_EQ(said.rfind(std::string(k.program) + ": ", 0), 0u) << said;
            EXPECT_EQ(testing_support::occurrences(said, "\n"), 1u) << said;
            EXPECT_NE(said.find("PEMO_DEVICE_ROOT"), std::string::npos) << said;
            EXPECT_NE(said.find("scripts/run.sh"), std::string::npos) << said;
        }
    }
}

// Gives up the right to set the clock for good, so that a fault cannot set this machine's.
bool drop_clock_right() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    const unsigned bit = 1u << (CAP_SYS_TIME % 32);
    data[CAP_SYS_TIME / 32].effective &= ~bit;
    data[CAP_SYS_TIME / 32].permitted &= ~bit;
    data[CAP_SYS_TIME / 32].inheritable &= ~bit;
    if (syscall(SYS_capset, &header, data) != 0) return false;
    prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0);
    return syscall(SYS_capget, &header, data) == 0 && !(data[CAP_SYS_TIME / 32].effective & bit);
}

long long modified_ns(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
}

TEST_F(DeviceRoot, WithoutARootTheSeamsChangeNothing) {
    if (host::device_build()) GTEST_SKIP() << "the device's build takes its own root";
    // Each seam is tried with a harmless stand-in for what it would change: a file or a folder in
    // a test folder shows whether it ran. The host's command log is only looked at.
    const std::string ran = dir_.path() + "/ran";
    const long long host_log = modified_ns("/tmp/host-commands.log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int faults = 0;
        const auto check = [&faults](bool ok, const char* what) {
            if (ok) return;
            std::fprintf(stderr, "fault: %s\n", what);
            ++faults;
        };
        if (!drop_clock_right()) {
            std::fprintf(stderr, "fault: the clock right could not be given up\n");
            _exit(100);
        }
        host::set_device_root("/");
        check(host::shell_run("touch " + ran + "-shell", host::Sandbox::Run) == 0,
              "shell_run answered");
        check(host::exec_argv({"touch", ran + "-exec"}, host::Sandbox::Run) == 0,
              "exec_argv answered");
        bool started = false;
        check(
            host::shell_capture("touch " + ran + "-capture; echo out", &started, host::Sandbox::Run)
                .empty(),
            "shell_capture ran");
        check(host::set_wall_clock(1767225600, 0) == 0, "set_wall_clock tried the clock");
        check(!host::ensure_device_folder(dir_.path() + "/made"), "a device folder was made");
        check(!host::dev_mem_open_report(), "/dev/mem was opened");
        check(host::recorded_commands().size() == 4, "the commands were not kept in memory");
        _exit(faults);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* what : {"-shell", "-exec", "-capture"})
        EXPECT_FALSE(dir_.exists(std::string("ran") + what)) << what;
    EXPECT_FALSE(dir_.exists("made"));
    EXPECT_EQ(modified_ns("/tmp/host-commands.log"), host_log);
}

// The test programs' own main gives every test a device root of its own.
TEST(TestMain, TheTestsRunBelowADeviceRootOfTheirOwn) {
    EXPECT_FALSE(host::root_is_host());
    const char* exported = std::getenv("PEMO_DEVICE_ROOT");
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(host::device_root(), exported);
}

}  // namespace
