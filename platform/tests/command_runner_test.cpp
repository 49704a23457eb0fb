// Off the device the recording seam keeps a bounded memory and a bounded log, however long a run
// records.
#include "platform/command_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host_paths.h"

namespace {

class CommandRunner : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/command-runner-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        previous_ = host::device_root();
        host::set_device_root(root_);
        ASSERT_TRUE(std::filesystem::create_directories(root_ + "/tmp"));
        host::clear_recorded();
    }
    void TearDown() override {
        host::clear_recorded();
        host::set_device_root(previous_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    off_t size_of(const std::string& path) const {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
    }
    std::string root_;
    std::string previous_;
};

TEST_F(CommandRunner, MemoryKeepsTheNewestThousandCommands) {
    for (int i = 0; i < 2500; ++i)
        host::shell_run("echo " + std::to_string(i));
    const std::vector<std::string> kept = host::recorded_commands();
    ASSERT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front(), "echo 1500");
    EXPECT_EQ(kept.back(), "echo 2499");
}

TEST_F(CommandRunner, TheLogMovesAsideBeforeItPassesHalfAMegabyte) {
    const std::string log = root_ + "/tmp/host-commands.log";
    const std::string arg(1000, 'x');
    // About 1.5 MB of lines: the log turns over twice and the two files stay within 1 MB.
    for (int i = 0; i < 1500; ++i)
        host::shell_run("echo " + arg);
    EXPECT_GT(size_of(log), 0);
    EXPECT_LE(size_of(log), 512 * 1024);
    EXPECT_GT(size_of(log + ".1"), 400 * 1024);
    EXPECT_LE(size_of(log + ".1"), 512 * 1024);
    EXPECT_LE(host::recorded_commands().size(), 1000u);
}

}  // namespace
