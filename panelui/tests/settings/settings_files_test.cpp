/*
 * Checks how settings files are read, replaced, opened by handle and removed, with most weight on
 * what must not happen when something goes wrong. Each test works in its own sandbox with the data
 * folder already made, plants files there directly, calls the helpers by bare name and then
 * inspects the result directly again. A whole-file write uses a neighbour named with `.tmp`, so
 * the tests look at both names: after success or failure the temporary must be gone, and after
 * failure the previous file must be intact. Links and FIFOs planted at either name must not lead
 * the helpers outside the folder or make them wait.
 */
#include "panelui/settings/settings_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

const std::string kCardData = "run/media/udisk-mmcblk0p1/sddata/";

class SettingsFiles : public ::testing::Test {
  protected:
    // Writing a settings file does not make the data folder, so it has to exist before a test
    // starts.
    void SetUp() override { root_.write(kCardData + ".keep", ""); }
    // This and the next two go through the sandbox and not through the helpers under test, so a
    // wrong path in the helpers cannot cancel itself out.
    std::string read(const std::string& name) const {
        return root_.read(kCardData + "variva" + name);
    }
    bool exists(const std::string& name) const { return root_.exists(kCardData + "variva" + name); }
    void put(const std::string& name, const std::string& bytes) {
        root_.write(kCardData + "variva" + name, bytes);
    }
    testing_support::SandboxRoot root_;
};

TEST_F(SettingsFiles, NamesLiveUnderThePrefixBelowTheDeviceRoot) {
    // The prefix is the beginning of the file name and not a folder: there is no slash between it
    // and "save0.sav".
    EXPECT_EQ(settings_file_path("save0.sav"),
              root_.path() + "/run/media/udisk-mmcblk0p1/sddata/variva" + "save0.sav");
}

TEST_F(SettingsFiles, ReadTakesTheSmallerOfFileAndCapacity) {
    const struct {
        size_t file_size, capacity, expected;
    } cases[] = {{10, 20, 10}, {20, 10, 10}, {16, 16, 16}, {0, 8, 0}};
    for (const auto& c : cases) {
        put("r.sav", std::string(c.file_size, 'x'));
        // The dots show which bytes were touched. With a file of 10 and a capacity of 20 the
        // buffer must end as ten x and ten dots; with 20 and 10 it is filled exactly, and the
        // returned count is 10 in both cases.
        std::string buffer(c.capacity, '.');
        EXPECT_EQ(read_file_whole("r.sav", buffer.data(), c.capacity), c.expected);
        EXPECT_EQ(buffer, std::string(c.expected, 'x') + std::string(c.capacity - c.expected, '.'));
    }
}

TEST_F(SettingsFiles, UnreadableFilesReadNothingAndLeaveTheBuffer) {
    root_.write(kCardData + "variva" + "folder.sav/inside", "");  // a folder where a file should be
    for (const char* name : {"missing.sav", "folder.sav"}) {
        std::string buffer(8, '.');
        EXPECT_EQ(read_file_whole(name, buffer.data(), buffer.size()), 0u) << name;
        EXPECT_EQ(buffer, "........");
    }
}

TEST_F(SettingsFiles, WriteReplacesTheWholeFile) {
    // The old content is longer than the new, so bytes left over from it would show in the
    // comparison.
    put("w.sav", std::string(100, 'o'));
    EXPECT_EQ(write_file_whole("w.sav", "new", 3), 1);
    EXPECT_EQ(read("w.sav"), "new");
    EXPECT_FALSE(exists("w.sav.tmp"));
}

// A card that takes only part of the data (full, or the process limited) must report the failure
// and keep the previous file whole: a short file would be reset to defaults at the next start.
class FailingCard : public SettingsFiles {
  protected:
    void SetUp() override {
        SettingsFiles::SetUp();
        // Writing beyond RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write call fails with an error instead, and the helper gets the
        // chance to report it.
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_limit_);
    }
    void TearDown() override {
        // The limit holds for the whole process, so it is lifted here too, in case a failed
        // assertion left the test before its own call. Otherwise later tests could not write their
        // files.
        allow_writes();
        std::signal(SIGXFSZ, previous_signal_);
    }
    void limit_file_size(rlim_t bytes) {
        // Only the soft limit is lowered. The hard limit is kept, because a process without
        // privileges could not raise it again afterwards.
        rlimit limit = previous_limit_;
        limit.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    void allow_writes() { setrlimit(RLIMIT_FSIZE, &previous_limit_); }

    rlimit previous_limit_{};
    void (*previous_signal_)(int) = SIG_DFL;
};

TEST_F(FailingCard, WriteCutShortReportsFailureAndKeepsThePreviousFile) {
    const std::string previous(1684, 'p');
    put("save0.sav", previous);
    const std::string next(1684, 'n');
    // Of the 1684 bytes only the first 1000 fit, so the system can accept part of the data before
    // it refuses more. A helper that took the first partial write for success would fail here.
    limit_file_size(1000);
    EXPECT_EQ(write_file_whole("save0.sav", next.data(), next.size()), 0);
    allow_writes();
    EXPECT_EQ(read("save0.sav"), previous);
    EXPECT_FALSE(exists("save0.sav.tmp"));

    // The same save goes through once the limit is gone, so the failed attempt leaves nothing
    // behind that blocks the next one.
    EXPECT_EQ(write_file_whole("save0.sav", next.data(), next.size()), 1);
    EXPECT_EQ(read("save0.sav"), next);
}

TEST_F(SettingsFiles, WriteWithoutTheFolderFails) {
    // The test relies on this newer sandbox taking the place of the fixture's as device root. It
    // has no data folder, whereas in the fixture's root the same write would succeed.
    testing_support::SandboxRoot empty_root;
    EXPECT_EQ(write_file_whole("save0.sav", "x", 1), 0);
}

// Flags without a known access bit are refused even for an existing file. Reading and read-write
// need the file to exist, while write and create make it, though not a folder on the way to it.
TEST_F(SettingsFiles, HandleOpenFlagsAndResults) {
    put("exists.sav", "abc");
    const struct {
        const char* name;
        unsigned flags;
        int result;
    } cases[] = {
        {"exists.sav", kFileRead, kFileOk},
        {"missing.sav", kFileRead, kFileNotOpen},
        {"exists.sav", 0, kFileBadFlags},
        {"exists.sav", 0x40, kFileBadFlags},
        {"exists.sav", kFileReadWrite, kFileOk},
        {"missing.sav", kFileReadWrite, kFileNotOpen},
        {"made-by-write.sav", kFileWrite, kFileOk},
        {"made-by-create.sav", kFileCreate, kFileOk},
        {"no-folder/x.sav", kFileCreate, kFileNotOpen},
    };
    for (const auto& c : cases) {
        FileHandle h;
        EXPECT_EQ(file_open_in_base(&h, c.name, c.flags), c.result) << c.name << " " << c.flags;
        // A failed open must leave the handle closed, so closing it then answers kFileNotOpen.
        EXPECT_EQ(file_handle_close(&h), c.result == kFileOk ? kFileOk : kFileNotOpen);
    }
    EXPECT_TRUE(exists("made-by-write.sav"));
    EXPECT_TRUE(exists("made-by-create.sav"));
}

TEST_F(SettingsFiles, HandleReadAndRemove) {
    put("h.sav", "hello");
    FileHandle h;
    // Zeroed so that the five bytes read are followed by a terminator and can be compared as a
    // string.
    char buffer[16] = {};
    size_t count = 99;
    EXPECT_EQ(file_handle_read(&h, buffer, sizeof buffer, &count), kFileNotOpen);
    ASSERT_EQ(file_open_in_base(&h, "h.sav", kFileRead), kFileOk);
    EXPECT_EQ(file_handle_read(&h, buffer, sizeof buffer, &count), kFileOk);
    EXPECT_EQ(count, 5u);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(file_handle_close(&h), kFileOk);
    // The first close marks the handle as closed, so a repeated close is reported and does not
    // reach a descriptor number that may by then belong to another file.
    EXPECT_EQ(file_handle_close(&h), kFileNotOpen);

    EXPECT_EQ(file_remove("h.sav"), kFileOk);
    EXPECT_FALSE(exists("h.sav"));
    EXPECT_EQ(file_remove("h.sav"), kFileNotOpen);
}

// A link (or other non-file) at a settings file is never read, and a save replaces it by a file
// of its own without touching the link's target; the same for anything planted at the temporary.
TEST_F(SettingsFiles, LinksAtTheFileOrItsTemporaryAreNeverFollowed) {
    testing_support::TempDir outside;
    const std::string victim = outside.write("victim", "outside bytes");
    // Ends with the name prefix and not with a slash, so entry names are appended directly.
    const std::string data = root_.path() + "/" + kCardData + "variva";
    struct Plant {
        const char* name;
        const char* at;  // the entry planted
    };
    const Plant plants[] = {
        {"link-file.sav", "link-file.sav"},
        {"link-temp.sav", "link-temp.sav.tmp"},
        {"both.sav", "both.sav"},
        {"both.sav", "both.sav.tmp"},
    };
    for (const Plant& p : plants)
        ASSERT_EQ(symlink(victim.c_str(), (data + p.at).c_str()), 0) << p.at;
    // A plain blocking open of a FIFO for reading waits until a writer appears, so a helper that
    // did that would hang the test here.
    ASSERT_EQ(mkfifo((data + "fifo.sav").c_str(), 0644), 0);
    for (const char* name : {"link-file.sav", "both.sav", "fifo.sav"}) {
        std::string buffer(8, '.');
        EXPECT_EQ(read_file_whole(name, buffer.data(), buffer.size()), 0u) << name;
        EXPECT_EQ(buffer, "........");
    }
    // link-temp.sav appears only in this list: its link stands at the temporary and nothing stands
    // at the name itself, so a read of it would show nothing about links.
    for (const char* name : {"link-file.sav", "link-temp.sav", "both.sav"}) {
        EXPECT_EQ(write_file_whole(name, "new", 3), 1) << name;
        EXPECT_EQ(read(name), "new");
        struct stat st {};
        // lstat describes the entry itself. The read above would also succeed through a link, so
        // only this shows that the name now holds a file of its own.
        ASSERT_EQ(lstat((data + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_FALSE(exists(std::string(name) + ".tmp")) << name;
    }
    EXPECT_EQ(outside.read("victim"), "outside bytes");
}

// Every helper that opens a settings file by name, with a link to a file outside and with a FIFO
// (no writer, no reader) at the name: refused at once, nothing created, emptied or written behind
// the link, and what stands at the name stays as it was.
TEST_F(SettingsFiles, EveryOpenerRefusesALinkOrAFifoAtTheName) {
    testing_support::TempDir outside;
    const std::string victim = outside.write("victim", "outside bytes");
    const std::string data = root_.path() + "/" + kCardData + "variva";
    // Lambdas without captures convert to a plain function pointer, which lets helpers with
    // different results share one yes-or-no check.
    struct Opener {
        const char* what;
        bool (*refused)(const char* name);  // true when the helper refused the name
    };
    const Opener openers[] = {
        {"read whole",
         [](const char* n) {
             char b[4];
             return read_file_whole(n, b, sizeof b) == 0;
         }},
        {"read sized", [](const char* n) { return read_file_sized(n).empty(); }},
        {"size", [](const char* n) { return file_size_get(n) == 0; }},
        {"write at", [](const char* n) { return write_file_at(n, 0, "X", 1) == 0; }},
        {"open to read",
         [](const char* n) {
             FileHandle h;
             return file_open_in_base(&h, n, kFileRead) == kFileNotOpen;
         }},
        {"open to write",
         [](const char* n) {
             FileHandle h;
             return file_open_in_base(&h, n, kFileWrite) == kFileNotOpen;
         }},
        {"open to create",
         [](const char* n) {
             FileHandle h;
             return file_open_in_base(&h, n, kFileCreate) == kFileNotOpen;
         }},
        {"open to read and write",
         [](const char* n) {
             FileHandle h;
             return file_open_in_base(&h, n, kFileReadWrite) == kFileNotOpen;
         }},
    };
    for (const Opener& o : openers) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(o.what) + (fifo ? ", FIFO" : ", link"));
            const std::string name = fifo ? "planted-fifo.sav" : "planted-link.sav";
            // The two names are used again for each opener, and both symlink and mkfifo fail when
            // the entry exists. In the first round there is nothing to remove and the failure is
            // ignored.
            unlink((data + name).c_str());
            ASSERT_EQ(fifo ? mkfifo((data + name).c_str(), 0644)
                           : symlink(victim.c_str(), (data + name).c_str()),
                      0);
            EXPECT_TRUE(o.refused(name.c_str()));
            struct stat st {};
            ASSERT_EQ(lstat((data + name).c_str(), &st), 0);
            EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
            EXPECT_EQ(outside.read("victim"), "outside bytes");
        }
    }
    // A link that leads nowhere is not made into a file by a create either.
    ASSERT_EQ(symlink((outside.path() + "/made").c_str(), (data + "dangling.sav").c_str()), 0);
    FileHandle h;
    // A creating open that followed the link would make the file it points to, so the target is
    // checked as well as the result.
    EXPECT_EQ(file_open_in_base(&h, "dangling.sav", kFileCreate), kFileNotOpen);
    EXPECT_FALSE(outside.exists("made"));
}

TEST_F(SettingsFiles, StaleTemporariesAreRemovedOthersStay) {
    testing_support::TempDir outside;
    const std::string victim = outside.write("victim", "outside bytes");
    const std::string data = root_.path() + "/" + kCardData;
    put("save0.sav.tmp", "half a save");
    ASSERT_EQ(symlink(victim.c_str(), (data + "variva" + "UserPref.sav.tmp").c_str()), 0);
    put("save0.sav", "kept");
    root_.write(kCardData + "notes.tmp", "not ours");
    root_.write(kCardData + "variva" + "dir.tmp/inside", "a folder stays");
    // The two removed are the half-written save and the planted link: both have the prefix, end in
    // .tmp and are not folders. notes.tmp lacks the prefix and dir.tmp is a folder, so both stay.
    // Removing the link takes away only the entry and leaves its target alone.
    EXPECT_EQ(settings_temporaries_remove(), 2);
    EXPECT_FALSE(exists("save0.sav.tmp"));
    EXPECT_FALSE(exists("UserPref.sav.tmp"));
    EXPECT_EQ(read("save0.sav"), "kept");
    EXPECT_TRUE(root_.exists(kCardData + "notes.tmp"));
    EXPECT_TRUE(exists("dir.tmp/inside"));
    EXPECT_EQ(outside.read("victim"), "outside bytes");
}

}  // namespace
