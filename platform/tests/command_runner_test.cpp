// Off the device the recording seam keeps a bounded memory and a bounded log, however long a run
// records.
#include "platform/command_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The removal of the device's own files acts below the device root and never beyond it: a folder
// goes with all it holds, a link inside goes as a link, and a path that would lead out of the
// root (a link on the way, "..") removes nothing. Each case starts from the same tree, with a
// folder outside the root that must stay.
TEST_F(CommandRunner, TheRemovalOfTheDevicesFilesStaysBelowTheRoot) {
    namespace fs = std::filesystem;
    const std::string outside = root_ + "-outside";
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{outside};
    const struct {
        const char* what;
        const char* path;
        bool config_is_link;  // the config folder a link to the outside folder
        int result;
        bool config_gone;
    } cases[] = {
        {"the folder with all it holds", "/sd/config/", false, 0, true},
        {"the folder named without the slash", "/sd/config", false, 0, true},
        {"a folder that is not there", "/sd/none/config/", false, 0, false},
        {"a link on the way", "/sd/config/sub", true, ELOOP, false},
        {"a link named last goes as a link", "/sd/config", true, 0, true},
        {"a path that climbs out", "/sd/../../outside/", false, EINVAL, false},
        {"the root itself", "/", false, EINVAL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(root_ + "/sd", ec);
        fs::remove_all(outside, ec);
        ASSERT_TRUE(fs::create_directories(outside + "/sub"));
        std::ofstream(outside + "/keep.json") << "{}";
        ASSERT_TRUE(fs::create_directories(root_ + "/sd"));
        if (c.config_is_link) {
            fs::create_directory_symlink(outside, root_ + "/sd/config");
        } else {
            ASSERT_TRUE(fs::create_directories(root_ + "/sd/config/sub"));
            std::ofstream(root_ + "/sd/config/common.json") << "{}";
            std::ofstream(root_ + "/sd/config/sub/rtmp.json") << "{}";
            // A link inside the folder to the outside: removed as a link, its target stays.
            fs::create_directory_symlink(outside, root_ + "/sd/config/sub/away");
        }
        std::string why;
        EXPECT_EQ(host::remove_device_tree(c.path, &why), c.result) << why;
        EXPECT_EQ(c.result != 0, !why.empty()) << why;
        EXPECT_EQ(!fs::exists(fs::symlink_status(root_ + "/sd/config")), c.config_gone);
        EXPECT_TRUE(fs::exists(outside + "/keep.json"));
        EXPECT_TRUE(fs::exists(outside + "/sub"));
        EXPECT_TRUE(fs::exists(root_ + "/tmp"));
    }
    // Done, not recorded: the log says so.
    EXPECT_TRUE(host::recorded_commands().empty());
    std::ifstream log(root_ + "/tmp/host-commands.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("done: rm -rf " + root_ + "/sd/config/\n"), std::string::npos) << text;
}

}  // namespace
