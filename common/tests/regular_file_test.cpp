// Reading outside files: only regular files within the size limit, never through a link, and a
// FIFO is refused at once instead of stalling the reader.
#include "common/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/testing/sandbox.h"

namespace {

using testing_support::TempDir;

// Plants one thing per row at the same name and asks three questions about it: what a read gives,
// whether it counts as a regular file, and what a log line would call it. The answers must agree,
// so a new kind of entry needs all its columns filled.
TEST(RegularFile, Table) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can capture nothing. They get the
        // folder for writing by short name and the full path for the system calls.
        void (*plant)(const TempDir& dir, const std::string& path);
        size_t limit;
        RegularFileResult expected;
        const char* text;  // what a successful read gives
        const char* kind;  // what a log line calls it (nullptr: nothing there)
    };
    // The limit is inclusive: 5 bytes under a limit of 5 are read, 6 bytes are TooLarge. An empty
    // file is a successful read of nothing, not a missing one.
    const Case cases[] = {
        {"small file", [](const TempDir& d, const std::string&) { d.write("f", "abc\n"); }, 16,
         RegularFileResult::Ok, "abc\n", "a regular file"},
        {"empty file", [](const TempDir& d, const std::string&) { d.write("f", ""); }, 16,
         RegularFileResult::Ok, "", "a regular file"},
        {"exactly the limit", [](const TempDir& d, const std::string&) { d.write("f", "12345"); },
         5, RegularFileResult::Ok, "12345", "a regular file"},
        {"one byte over", [](const TempDir& d, const std::string&) { d.write("f", "123456"); }, 5,
         RegularFileResult::TooLarge, "", "a regular file"},
        {"missing", [](const TempDir&, const std::string&) {}, 16, RegularFileResult::Missing, "",
         nullptr},
        {"FIFO",
         [](const TempDir&, const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, 16,
         RegularFileResult::NotRegular, "", "a FIFO"},
        {"link to a regular file",
         [](const TempDir& d, const std::string& p) {
             // The target exists and fits the limit, so a reader that followed the link would
             // return Ok with "secret". Only looking at the link itself gives NotRegular.
             const std::string target = d.write("target", "secret");
             ASSERT_EQ(symlink(target.c_str(), p.c_str()), 0);
         },
         16, RegularFileResult::NotRegular, "", "a link"},
        {"dangling link",
         [](const TempDir&, const std::string& p) {
             // Following this link would end in Missing, so NotRegular shows that the link is
             // judged before its target.
             ASSERT_EQ(symlink("/nonexistent/x", p.c_str()), 0);
         },
         16, RegularFileResult::NotRegular, "", "a link"},
        {"folder",
         [](const TempDir&, const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, 16,
         RegularFileResult::NotRegular, "", "a folder"},
        {"device",
         [](const TempDir&, const std::string& p) {
             ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0);  // a link to it: refused as a link
         },
         16, RegularFileResult::NotRegular, "", "a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row, so that nothing planted by an earlier row stands at the
        // name.
        TempDir dir;
        const std::string path = dir.path() + "/f";
        c.plant(dir, path);
        // The marker tells a string left alone from one that was cleared: a refused read must keep
        // it, while reading the empty file must replace it with "".
        std::string text = "untouched";
        EXPECT_EQ(regular_file_read(path, c.limit, &text), c.expected);
        EXPECT_EQ(text, c.expected == RegularFileResult::Ok ? c.text : "untouched");
        // TooLarge still counts as regular here, because this question takes no limit: the 6-byte
        // file is refused by the read but is a regular file.
        EXPECT_EQ(regular_file_is(path),
                  c.expected == RegularFileResult::Ok || c.expected == RegularFileResult::TooLarge);
        // A null kind is compared apart, since only the missing row has no text at all.
        if (c.kind)
            EXPECT_STREQ(file_kind_text(path), c.kind);
        else
            EXPECT_EQ(file_kind_text(path), nullptr);
    }
}

TEST(RegularFile, DeviceNodeItselfIsRefused) {
    // Left without a value on purpose of the check below: the refusing call has to fill it in
    // before it is read.
    RegularFileResult result;
    // The limit of 1 MiB plays no part in the refusal: the result names the kind of file, not its
    // size.
    EXPECT_EQ(regular_file_open("/dev/zero", 1u << 20, &result), -1);
    EXPECT_EQ(result, RegularFileResult::NotRegular);
    EXPECT_STREQ(regular_file_result_text(result), "not a regular file");
}

TEST(RegularFile, OpenGivesSizeAndABlockingDescriptor) {
    TempDir dir;
    // 1000 bytes against a limit of 1000, the largest size that still opens.
    const std::string path = dir.write("f", std::string(1000, 'x'));
    RegularFileResult result;
    uint64_t size = 0;
    const int fd = regular_file_open(path, 1000, &result, &size);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(result, RegularFileResult::Ok);
    EXPECT_EQ(size, 1000u);
    // Later reads on the descriptor must wait for data as usual, so the non-blocking flag may not
    // be left set. Close-on-exec keeps the descriptor from passing to a program started by exec.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    // An opened descriptor belongs to the caller, who has to close it.
    close(fd);
}

// The writer's opener on what may stand at the name: a regular file is opened (and emptied only
// when asked), a missing one made only when asked; a link, a FIFO with or without a reader, a
// folder or a device is refused at once, and a link's target is neither made, emptied nor written.
TEST(RegularFile, WriteOpenerTakesOnlyARegularFile) {
    struct Case {
        const char* name;
        void (*plant)(const TempDir& dir, const std::string& path);
        RegularFileWrite how;
        RegularFileResult expected;
        // Tells emptying from writing in place: over "old bytes", the three bytes of "new" leave
        // "new" if the file was emptied first and "new bytes" if it was not.
        const char* after;  // the file's bytes after "new" was written at its start; nullptr: none
    };
    const Case cases[] = {
        {"file, emptied", [](const TempDir& d, const std::string&) { d.write("f", "old bytes"); },
         RegularFileWrite::CreateEmpty, RegularFileResult::Ok, "new"},
        {"file, in place", [](const TempDir& d, const std::string&) { d.write("f", "old bytes"); },
         RegularFileWrite::Existing, RegularFileResult::Ok, "new bytes"},
        {"missing, made", [](const TempDir&, const std::string&) {}, RegularFileWrite::CreateEmpty,
         RegularFileResult::Ok, "new"},
        {"missing, not made", [](const TempDir&, const std::string&) {}, RegularFileWrite::Existing,
         RegularFileResult::Missing, nullptr},
        {"link to a file",
         [](const TempDir& d, const std::string& p) {
             // With CreateEmpty, following the link would truncate the target, so its text
             // "outside" is compared after the refusal.
             ASSERT_EQ(symlink(d.write("target", "outside").c_str(), p.c_str()), 0);
         },
         RegularFileWrite::CreateEmpty, RegularFileResult::NotRegular, nullptr},
        {"link to nothing",
         [](const TempDir& d, const std::string& p) {
             // The link names a path inside the temporary folder that does not exist yet. An
             // opener that followed it while creating would leave a file "made" there, which the
             // end of the loop looks for.
             ASSERT_EQ(symlink((d.path() + "/made").c_str(), p.c_str()), 0);
         },
         RegularFileWrite::CreateEmpty, RegularFileResult::NotRegular, nullptr},
        {"link, in place",
         [](const TempDir& d, const std::string& p) {
             ASSERT_EQ(symlink(d.write("target", "outside").c_str(), p.c_str()), 0);
         },
         RegularFileWrite::Existing, RegularFileResult::NotRegular, nullptr},
        {"FIFO without a reader",
         [](const TempDir&, const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         RegularFileWrite::CreateEmpty, RegularFileResult::NotRegular, nullptr},
        {"FIFO, in place",
         [](const TempDir&, const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         RegularFileWrite::Existing, RegularFileResult::NotRegular, nullptr},
        {"folder",
         [](const TempDir&, const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
         RegularFileWrite::CreateEmpty, RegularFileResult::NotRegular, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path() + "/f";
        c.plant(dir, path);
        // Starts as Ok, so a refusal that forgot to set the result would fail the comparison.
        RegularFileResult result = RegularFileResult::Ok;
        const int fd = regular_file_open_write(path, c.how, &result);
        EXPECT_EQ(result, c.expected);
        if (c.after) {
            // A fatal check: it leaves the test at once, so the write and close below never run on
            // -1.
            ASSERT_GE(fd, 0);
            EXPECT_EQ(write(fd, "new", 3), 3);
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            close(fd);
            EXPECT_EQ(dir.read("f"), c.after);
            // The checks below are for refused rows only.
            continue;
        }
        EXPECT_EQ(fd, -1);
        // Only the two rows that link to an existing file plant a target.
        if (dir.exists("target")) {
            EXPECT_EQ(dir.read("target"), "outside");
        }
        EXPECT_FALSE(dir.exists("made"));
    }
    // A FIFO with a reader opens, but is no file to write: refused all the same.
    TempDir dir;
    const std::string fifo = dir.path() + "/f";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened non-blocking because a plain read open of a FIFO waits for a writer. With this reader
    // present, a non-blocking write open succeeds instead of failing with ENXIO, so the refusal
    // must come from checking the file type.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    RegularFileResult result = RegularFileResult::Ok;
    EXPECT_EQ(regular_file_open_write(fifo, RegularFileWrite::CreateEmpty, &result), -1);
    EXPECT_EQ(result, RegularFileResult::NotRegular);
    // The refusal text joins the result's own words with the kind of thing found at the path, in
    // brackets.
    EXPECT_EQ(regular_file_refusal(fifo, result), "not a regular file (a FIFO)");
    close(reader);
}

}  // namespace
