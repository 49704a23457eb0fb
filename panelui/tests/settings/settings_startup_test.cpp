// The control program loads its settings at start-up and writes the defaults on a fresh card.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "platform/testing/sandbox.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace {

// Ends with the beginning of a file name, so names are appended without a slash.
const std::string kSettingsPrefix = "run/media/udisk-mmcblk0p1/sddata/variva";

// Starts panelui below `root` until both written settings files are there, then kills it.
void start_until_settings_written(const testing_support::TempDir& root) {
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    root.write("tmp/.keep", "");
    std::vector<std::string> env;
    // Inherited PEMO_ variables are left out, so the caller's environment cannot steer the program
    // and none of the names added below appears twice.
    for (char** e = environ; *e; ++e) {
        std::string item = *e;
        if (item.rfind("PEMO_", 0) != 0) env.push_back(item);
    }
    env.push_back("PEMO_DEVICE_ROOT=" + root.path());
    // Each port is moved to a free one, so the test does not collide with another running copy of
    // the program.
    for (int port : {1000, 2000, 8099, 9998, 9999, 10000, 1259})
        env.push_back("PEMO_PORT_" + std::to_string(port) + "=" +
                      std::to_string(testing_support::free_udp_port()));
    // These pointers lead into the strings of `env`, so nothing may be added to it from here on:
    // growing the vector could move the strings. The list ends with a null pointer, as posix_spawn
    // requires.
    std::vector<char*> envp;
    for (std::string& item : env)
        envp.push_back(item.data());
    envp.push_back(nullptr);

    std::string program = testing_support::build_dir() + "/bin/panelui";
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0)
        << program;
    // Regular files: a link planted at a name does not count as written.
    const auto written_there = [&](const std::string& name) {
        struct stat st {};
        return lstat((root.path() + "/" + kSettingsPrefix + name).c_str(), &st) == 0 &&
               S_ISREG(st.st_mode) && st.st_size > 0;
    };
    // Both files are awaited because the program is killed right after, which could otherwise
    // leave the second one unwritten. A file that exists but is still empty does not count yet.
    bool written = testing_support::wait_until(
        [&] { return written_there("save0.sav") && written_there("UserPref.sav"); });
    // The process is killed and reaped before the result is asserted, so a timeout leaves neither
    // a running program nor a zombie behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(written);
}

TEST(SettingsStartup, FreshStartsWriteTheSameDefaultFiles) {
    // Separate roots make both starts fresh. Their ports may differ, so equal files also show that
    // no port number or start time gets into the defaults.
    testing_support::TempDir first, second;
    start_until_settings_written(first);
    start_until_settings_written(second);

    EXPECT_EQ(first.read(kSettingsPrefix + "save0.sav"),
              second.read(kSettingsPrefix + "save0.sav"));
    EXPECT_EQ(first.read(kSettingsPrefix + "UserPref.sav"),
              second.read(kSettingsPrefix + "UserPref.sav"));
    EXPECT_FALSE(first.exists(kSettingsPrefix + "devInfo_0.sav"));

    // The same defaults are built in this process and compared with the files, which must be the
    // plain record images with nothing added before or after.
    settings_records_clear();
    settings_defaults();
    user_pref_defaults();
    EXPECT_EQ(first.read(kSettingsPrefix + "save0.sav"),
              std::string(reinterpret_cast<const char*>(settings_get()), sizeof(UserSetting)));
    EXPECT_EQ(first.read(kSettingsPrefix + "UserPref.sav"),
              std::string(reinterpret_cast<const char*>(user_pref_record()), sizeof(UserPref)));
}

// Links planted where the start-up writes (the temporaries, and the settings files themselves):
// the program replaces them with its own files and never writes through them.
TEST(SettingsStartup, PlantedLinksAreReplacedNeverFollowed) {
    testing_support::TempDir root, outside;
    const std::string victim = outside.write("victim", "keep");
    const std::string data = root.path() + "/" + kSettingsPrefix;
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    for (const char* name : {"save0.sav.tmp", "UserPref.sav.tmp", "devInfo_0.sav.tmp",
                             "AudioBoardSetting.sav.tmp", "save0.sav", "UserPref.sav"})
        ASSERT_EQ(symlink(victim.c_str(), (data + name).c_str()), 0) << name;
    // The links at the two settings names do not satisfy the wait, so it ends only when regular
    // files have replaced them.
    start_until_settings_written(root);
    EXPECT_EQ(outside.read("victim"), "keep");
    for (const char* name : {"save0.sav", "UserPref.sav"}) {
        struct stat st {};
        ASSERT_EQ(lstat((data + name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
    // The link target exists, so a link left at one of these names would be seen here.
    // AudioBoardSetting.sav.tmp is not in the list; for it only the unchanged target is checked.
    for (const char* name : {"save0.sav.tmp", "UserPref.sav.tmp", "devInfo_0.sav.tmp"})
        EXPECT_FALSE(root.exists(kSettingsPrefix + name)) << name;
}

}  // namespace
