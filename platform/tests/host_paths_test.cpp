#include "platform/host_paths.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/port_table.h"

namespace {

// A fresh folder set as the device root for one test; both go when the test ends.
class HostPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/host-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        previous_ = host::device_root();
        host::set_device_root(root_);
    }
    void TearDown() override {
        host::set_device_root(previous_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    bool is_folder(const std::string& path) const {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    std::string root_;
    std::string previous_;
};

TEST_F(HostPaths, RelativeOutputNamesResolveBelowTheRootOffTheDevice) {
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"Stream.bin", root_ + "/Stream.bin"},
        {"out/dec.yuv", root_ + "/out/dec.yuv"},
        {"/var/tmp/given.yuv", "/var/tmp/given.yuv"},  // a name given whole stays as given
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::output_path(c.name), c.expected) << c.name;
    host::set_device_root("/");
    EXPECT_EQ(host::output_path("Stream.bin"), "Stream.bin");  // the device's working folder
}

TEST_F(HostPaths, DeviceFoldersAreMadeWithEveryParentBelowTheRoot) {
    std::string error;
    struct Case {
        const char* folder;
        const char* made;
    } cases[] = {
        {"/run/media/udisk-mmcblk0p1/sddata", "/run/media/udisk-mmcblk0p1/sddata"},
        {"/run/media/udisk-mmcblk0p1/config/", "/run/media/udisk-mmcblk0p1/config"},
        {"/tmp", "/tmp"},
        {"/tmp", "/tmp"},  // again: it is there
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(host::ensure_device_folder(c.folder, &error)) << c.folder << ": " << error;
        EXPECT_TRUE(is_folder(root_ + c.made)) << c.folder;
    }
    // An already resolved path is not resolved twice.
    EXPECT_TRUE(host::ensure_device_folder(root_ + "/var/log", &error)) << error;
    EXPECT_TRUE(is_folder(root_ + "/var/log"));
    EXPECT_FALSE(is_folder(root_ + root_));
}

TEST_F(HostPaths, AFileInTheWayIsReportedNotReplaced) {
    std::ofstream(root_ + "/run") << "a file";
    std::string error;
    EXPECT_FALSE(host::ensure_device_folder("/run/media/udisk-mmcblk0p1/sddata", &error));
    EXPECT_NE(error.find("/run"), std::string::npos) << error;
    std::ifstream kept(root_ + "/run");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "a file");
}

}  // namespace

namespace {

// One base setting moves every port of the table by its place; a port's own setting still wins,
// a base that does not fit moves nothing, and a port outside the table never moves with it.
TEST(HostPorts, OneBaseMovesEveryPortOfTheTable) {
    struct Case {
        const char* base;
        const char* own_9999;  // PEMO_PORT_9999, nullptr: unset
        int documented;
        int expected;
    } cases[] = {
        {"20700", nullptr, 1000, 20700},
        {"20700", nullptr, 9999, 20704},
        {"20700", nullptr, 10000, 20705},
        {"20700", nullptr, 80, 20712},
        {"20700", "21999", 9999, 21999},
        {"20700", "21999", 9998, 20703},
        {"20700", "99999", 9999, 20704},  // a bad own setting (refused at a program's start)
        {"20700", "", 9999, 20704},       // empty is unset
        {"20700", nullptr, 1935, 1935},   // not in the table
        {"65522", nullptr, 80, 65534},
        {"65530", nullptr, 1000, 1000},  // the table would not fit
        {"0", nullptr, 1000, 1000},
        {"20700x", nullptr, 1000, 1000},
        {"020700", nullptr, 1000, 1000},  // run.sh's rule: no leading zero, sign or blank
        {"+20700", nullptr, 1000, 1000},
        {" 20700", nullptr, 1000, 1000},
        {"", nullptr, 1000, 1000},
        {nullptr, nullptr, 8099, 8099},
    };
    for (const Case& c : cases) {
        if (c.base)
            setenv("PEMO_PORT_BASE", c.base, 1);
        else
            unsetenv("PEMO_PORT_BASE");
        if (c.own_9999)
            setenv("PEMO_PORT_9999", c.own_9999, 1);
        else
            unsetenv("PEMO_PORT_9999");
        EXPECT_EQ(host::port(c.documented), c.expected)
            << (c.base ? c.base : "no base") << " " << c.documented;
    }
    unsetenv("PEMO_PORT_BASE");
    unsetenv("PEMO_PORT_9999");
    // Every port of the table has a place of its own.
    for (int documented : host::kPortTable)
        EXPECT_EQ(host::kPortTable[host::port_offset(documented)], documented);
}

// A thread that resolves paths while its process ends (the control program's detached statistics
// and camera-check threads do) still reads a live root and port table, however far exit has got
// with destroying the statics; under the sanitizers the destroyed root's freed text was read.
TEST(HostPathsAtExit, AThreadResolvingPathsWhileTheProcessEndsReadsALiveRoot) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A long root and back: the root's text then has a buffer of its own on the heap.
        host::set_device_root("/tmp/a-device-root-long-enough-for-a-buffer-of-its-own");
        host::set_device_root("/");
        host::set_port(1000, 41000);
        static std::atomic<bool> resolved{false};
        std::thread([] {
            for (;;) {
                if (host::device_path("/dev/mem") == "/dev/mem" && host::port(1000) == 41000)
                    resolved = true;
            }
        }).detach();
        while (!resolved) {
        }
        std::exit(0);
    }
    int status = -1;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the ending process hung";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
