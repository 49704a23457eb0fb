// A command's output put into a file: the file is replaced whole, whatever stood at its name (a
// link is replaced and its target untouched, a FIFO replaced without a wait); off the device a
// command only recorded leaves the file as it stands.
#include "common/command_output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

TEST(CommandOutputFile, ReplacesWhateverStandsAtTheName) {
    testing_support::SandboxRoot root;
    testing_support::TempDir outside;
    const std::string victim = outside.write("victim", "outside bytes");
    const std::string path = root.path() + "/list.txt";
    struct Case {
        const char* what;
        void (*plant)(const std::string& path, const std::string& victim);
    } cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}},
        {"a longer file",
         [](const std::string& p, const std::string&) {
             FILE* f = std::fopen(p.c_str(), "w");
             ASSERT_NE(f, nullptr);
             std::fputs("an older and longer list\n", f);
             std::fclose(f);
         }},
        {"a link", [](const std::string& p,
                      const std::string& v) { ASSERT_EQ(symlink(v.c_str(), p.c_str()), 0); }},
        {"a FIFO",
         [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        c.plant(path, victim);
        EXPECT_TRUE(command_output_to_file("printf 'sda1 1G\\n'", path, host::Sandbox::Run));
        EXPECT_EQ(root.read("list.txt"), "sda1 1G\n");
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(outside.read("victim"), "outside bytes");
    }
}

TEST(CommandOutputFile, ARecordedCommandLeavesTheFileAsItStands) {
    testing_support::SandboxRoot root;
    root.write("list.txt", "filled by the test");
    host::clear_recorded();
    EXPECT_TRUE(command_output_to_file("df -h |grep /dev/sd", root.path() + "/list.txt"));
    ASSERT_EQ(host::recorded_commands().size(), 1u);
    EXPECT_EQ(host::recorded_commands()[0], "df -h |grep /dev/sd");
    EXPECT_EQ(root.read("list.txt"), "filled by the test");
}

}  // namespace
