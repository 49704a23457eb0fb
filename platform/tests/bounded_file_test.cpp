// The bounded log append: it appends and rotates a log of its own, and writes through nothing that
// stands at the log's name in its place (a planted link, a FIFO).
#include "platform/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

using testing_support::TempDir;

TEST(BoundedAppend, AppendsAndRotatesAtTheHalfLimit) {
    TempDir dir;
    const std::string log = dir.path() + "/story.log";
    EXPECT_TRUE(bounded_append(log, "one\n", 10));
    EXPECT_TRUE(bounded_append(log, "two\n", 10));
    EXPECT_EQ(dir.read("story.log"), "one\ntwo\n");
    EXPECT_TRUE(bounded_append(log, "three\n", 10));  // past 10 bytes: a new file begins
    EXPECT_EQ(dir.read("story.log.1"), "one\ntwo\n");
    EXPECT_EQ(dir.read("story.log"), "three\n");
}

TEST(BoundedAppend, NothingIsWrittenThroughWhatStandsAtTheName) {
    struct Case {
        const char* what;
        void (*plant)(const TempDir& dir, const std::string& log);
        bool victim_kept;  // "victim" holds what it held (else it must not exist)
    };
    const Case cases[] = {
        {"a link to a file",
         [](const TempDir& dir, const std::string& log) {
             dir.write("victim", "someone else's\n");
             ASSERT_EQ(symlink((dir.path() + "/victim").c_str(), log.c_str()), 0);
         },
         true},
        {"a link to nothing",
         [](const TempDir& dir, const std::string& log) {
             ASSERT_EQ(symlink((dir.path() + "/victim").c_str(), log.c_str()), 0);
         },
         false},
        {"a FIFO nobody reads",
         [](const TempDir&, const std::string& log) { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string log = dir.path() + "/story.log";
        c.plant(dir, log);
        EXPECT_FALSE(bounded_append(log, "a line\n", 1 << 20));
        if (c.victim_kept)
            EXPECT_EQ(dir.read("victim"), "someone else's\n");
        else
            EXPECT_FALSE(dir.exists("victim"));
    }
}

}  // namespace
