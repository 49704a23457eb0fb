/*
 * Checks that replacing a file happens completely or not at all, and that links, FIFOs and old
 * temporaries in the way are removed rather than followed. The cases run in temporary folders,
 * with a victim file in a second folder showing whether any byte escaped. The first two tests pass
 * the bytes as a block, the next lets a filler write to a descriptor, and the last clears up
 * temporaries by prefix. The tests rely on the temporary standing beside the file under the same
 * name plus ".tmp".
 */
#include "common/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

using testing_support::TempDir;

// Uses lstat, which does not follow links: a link still standing at the path counts as not regular
// even when its target is a plain file.
bool is_regular(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whatever sits at the temporary or at the file itself, the write lands in a file of its own and
// the outside file keeps its bytes.
TEST(AtomicWrite, PlantedEntriesAreReplacedNeverWrittenThrough) {
    // The plant runs before the write and gets the path about to be written and a file outside its
    // folder.
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& victim)> plant;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}},
        {"stale temporary",
         [](const std::string& path, const std::string&) {
             std::ofstream(atomic_write_temp_path(path)) << "half";
         }},
        {"link at the temporary",
         [](const std::string& path, const std::string& victim) {
             ASSERT_EQ(symlink(victim.c_str(), atomic_write_temp_path(path).c_str()), 0);
         }},
        {"dangling link at the temporary",
         [](const std::string& path, const std::string& victim) {
             // The target does not exist yet, so creating a file through this link would make
             // "victim.new" outside; the last check of the loop looks for exactly that.
             ASSERT_EQ(symlink((victim + ".new").c_str(), atomic_write_temp_path(path).c_str()), 0);
         }},
        {"hard link at the temporary",
         [](const std::string& path, const std::string& victim) {
             // A hard link looks like any regular file, so a check of the file type cannot catch
             // it. Truncating it in place would destroy the victim's bytes; the name has to be
             // unlinked first.
             ASSERT_EQ(link(victim.c_str(), atomic_write_temp_path(path).c_str()), 0);
         }},
        {"fifo at the temporary",
         [](const std::string& path, const std::string&) {
             // Opening a FIFO for writing blocks until a reader comes, so a write that opened it
             // would hang here instead of failing.
             ASSERT_EQ(mkfifo(atomic_write_temp_path(path).c_str(), 0644), 0);
         }},
        {"link at the file",
         [](const std::string& path, const std::string& victim) {
             ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder, outside;
        const std::string victim = outside.write("victim", "outside bytes");
        const std::string path = folder.path() + "/file";
        c.plant(path, victim);
        int error = 0;
        ASSERT_TRUE(atomic_write(path, "new bytes", 9, &error)) << std::strerror(error);
        EXPECT_EQ(folder.read("file"), "new bytes");
        EXPECT_TRUE(is_regular(path));
        EXPECT_FALSE(folder.exists("file.tmp"));
        EXPECT_EQ(outside.read("victim"), "outside bytes");
        EXPECT_FALSE(outside.exists("victim.new"));
    }
}

TEST(AtomicWrite, AFailureKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir folder;
    const std::string path = folder.write("file", "old");
    // A folder at the temporary cannot be removed by the write: it fails and changes nothing.
    folder.write("file.tmp/inside", "x");
    int error = 0;
    EXPECT_FALSE(atomic_write(path, "new", 3, &error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(folder.read("file"), "old");
    // With the parent folder absent there is nowhere to create the temporary, so the call has to
    // report failure.
    EXPECT_FALSE(atomic_write(folder.path() + "/missing/file", "new", 3, &error));
}

// The streaming form: what the filler writes lands whole; a filler that fails (with or without an
// errno) keeps the old file, leaves no temporary and reports an error.
TEST(AtomicWrite, StreamingFormLandsWholeOrNotAtAll) {
    struct Case {
        const char* name;
        std::function<bool(int fd)> fill;
        bool ok;
        const char* expected;  // the file's bytes afterwards
        int error;             // 0: any non-zero errno
    };
    // The file starts as "old" in each case, so a filler that succeeds without writing must leave
    // it empty, not unchanged.
    const Case cases[] = {
        {"several pieces",
         [](int fd) { return fd_write_all(fd, "new ", 4) && fd_write_all(fd, "bytes", 5); }, true,
         "new bytes", 0},
        {"nothing written", [](int) { return true; }, true, "", 0},
        {"filler fails after writing",
         [](int fd) {
             fd_write_all(fd, "half", 4);
             // Set after the write, since that call may change errno itself; this value is the one
             // expected back.
             errno = ENOSPC;
             return false;
         },
         false, "old", ENOSPC},
        {"filler fails without an errno", [](int) { return false; }, false, "old", EIO},
        {"filler writes to a closed descriptor", [](int) { return fd_write_all(-1, "x", 1); },
         false, "old", EBADF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = folder.write("file", "old");
        int error = 0;
        EXPECT_EQ(atomic_write_from(path, c.fill, &error), c.ok);
        EXPECT_EQ(folder.read("file"), c.expected);
        EXPECT_FALSE(folder.exists("file.tmp"));
        // The filler's errno comes through unchanged, such as ENOSPC, and EIO takes its place when
        // the filler set none.
        EXPECT_EQ(error, c.ok ? 0 : c.error);
    }
}

TEST(AtomicWrite, LeftoversOfOnePrefixAreRemoved) {
    TempDir folder, outside;
    const std::string victim = outside.write("victim", "outside bytes");
    folder.write("pre_a.tmp", "stale");
    ASSERT_EQ(symlink(victim.c_str(), (folder.path() + "/pre_b.tmp").c_str()), 0);
    folder.write("pre_c", "a file");
    folder.write("other.tmp", "someone else's");
    folder.write("pre_d.tmp/x", "a folder");
    // Two go: pre_a.tmp and the link pre_b.tmp, whose target stays. pre_c lacks the suffix,
    // other.tmp lacks the prefix, and pre_d.tmp is a folder.
    EXPECT_EQ(atomic_write_leftovers_remove(folder.path(), "pre_"), 2);
    EXPECT_FALSE(folder.exists("pre_a.tmp"));
    EXPECT_FALSE(folder.exists("pre_b.tmp"));
    EXPECT_TRUE(folder.exists("pre_c"));
    EXPECT_TRUE(folder.exists("other.tmp"));
    EXPECT_TRUE(folder.exists("pre_d.tmp/x"));
    EXPECT_EQ(outside.read("victim"), "outside bytes");
    // A folder that does not exist counts as nothing removed, not as an error.
    EXPECT_EQ(atomic_write_leftovers_remove(folder.path() + "/missing", "pre_"), 0);
}

}  // namespace
