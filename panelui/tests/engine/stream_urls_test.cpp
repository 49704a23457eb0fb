// The stream URL file: reading, the USB copy, the save, and destinations that cannot be pushed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/stream_urls.h"
#include "platform/testing/sandbox.h"

namespace {

// Runs the table of four destination slots through sets, loads and saves against files planted
// under a sandbox root, then checks the slots, the card's file and the console text. The table is
// filled along three paths: a direct load on the calling thread, a load started in the background
// whose result enters the table in a later step, and the USB reader, whose lines wait until they
// are taken or applied. The slots and the disk table are process-wide, so the fixture clears both
// around a test. A slot's validity and its use are separate: a load or set that leaves the slot
// invalid also ends its use.
constexpr const char* kIni = "run/media/udisk-mmcblk0p1/sddata/rtmp.ini";
// The two URLs differ in host and key, so a check can tell which file or line a slot came from.
// The last path part is what the console must mask.
const std::string kA = "rtmp://a.example/live/keyA";
const std::string kB = "rtmp://b.example/live/keyB";

class StreamUrls : public ::testing::Test {
  protected:
    // The sandbox root is a fixture member, so it already exists here and outlives TearDown. The
    // table and the disk table are not members and would carry over from the test before.
    void SetUp() override {
        page_output_stream_urls_reset();
        disk_table_clear();
    }
    void TearDown() override {
        disk_table_clear();
        page_output_stream_urls_reset();
    }
    // A USB disk mounted at /run/media/udisk-sda1 with the given files.
    void usb_disk(const std::vector<std::pair<std::string, std::string>>& files) {
        // The refresh reads the disk from these planted system files, not from the host: a block
        // device entry and a mount line that ties its partition to the mount path.
        root.write("sys/block/sda/dev", "8:0\n");
        root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
        // Creates the mount folder even when the list of files is empty.
        root.write("run/media/udisk-sda1/.keep", "");
        for (const auto& f : files)
            root.write("run/media/udisk-sda1/" + f.first, f.second);
        ASSERT_EQ(disk_table_refresh(), 1);
    }
    testing_support::SandboxRoot root;
};

// Six lines meet four slots: lines one to four land in slots 0 to 3 and the rest are dropped.
// Reading past either end is allowed: index 4 gives an empty string and index -1 counts as not
// valid.
TEST_F(StreamUrls, LinesFillTheEntriesInOrder) {
    root.write(kIni, kA + "\n" + kB + "\nrtmp://c.example/x/3\nrtmp://d.example/x/4\nfive\nsix\n");
    page_output_stream_ini_load();
    EXPECT_EQ(std::string(page_output_stream_url_get(0)), kA);
    EXPECT_EQ(std::string(page_output_stream_url_get(3)), "rtmp://d.example/x/4");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page_output_stream_url_valid(i), 1) << i;
    EXPECT_EQ(std::string(page_output_stream_url_get(4)), "");
    EXPECT_EQ(page_output_stream_url_valid(-1), 0);
}

TEST_F(StreamUrls, ShortFileLeavesPlaceholdersThatCannotBeUsed) {
    // The length is passed separately and must match the literal: 22 characters here.
    page_output_stream_url_set(0, "rtmp://old.example/k/1", 22);
    page_output_stream_url_enable_set(0, 1);
    page_output_stream_url_set(2, "rtmp://old.example/k/3", 22);
    page_output_stream_url_enable_set(2, 1);
    // This is two lines: the first URL with a carriage return, then an empty one. Slots 2 and 3
    // get no line at all.
    root.write(kIni, kA + "\r\n\n");
    page_output_stream_ini_load();
    EXPECT_EQ(std::string(page_output_stream_url_get(0)), kA) << "carriage return stripped";
    // Use belongs to the slot, not to the URL: slot 0 was put in use with the old address and
    // stays in use with the new one.
    EXPECT_EQ(page_output_stream_url_enable_get(0), 1) << "a valid entry keeps its use";
    EXPECT_EQ(page_output_stream_url_valid(1), 0) << "an empty line is no destination";
    EXPECT_EQ(std::string(page_output_stream_url_get(2)), "rtmp://");
    EXPECT_EQ(page_output_stream_url_valid(2), 0);
    EXPECT_EQ(page_output_stream_url_enable_get(2), 0) << "taken out of use";
    // The list for the engine carries the use flag as its status, so the slot that lost its line
    // goes out as 0.
    const auto list = stream_urls_for_engine();
    EXPECT_EQ(list[0].status, 1);
    EXPECT_EQ(list[2].status, 0);
}

// The save writes one line per slot, with the bare scheme standing in for an unset one, so a later
// destination would keep its position. On the next load those lines must read as unset again, not
// as destinations.
TEST_F(StreamUrls, SavedPlaceholdersStayInvalidAfterTheNextLoad) {
    page_output_stream_url_set(0, kA.c_str(), kA.size());
    ASSERT_TRUE(page_output_stream_ini_save());
    EXPECT_EQ(root.read(kIni), kA + "\nrtmp://\nrtmp://\nrtmp://\n");
    EXPECT_FALSE(root.exists(std::string(kIni) + ".tmp"));
    // Empties the table, so what is checked below can only have come from the saved file.
    page_output_stream_urls_reset();
    page_output_stream_ini_load();
    EXPECT_EQ(page_output_stream_url_valid(0), 1);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(page_output_stream_url_valid(i), 0) << i;
}

// A NUL byte ends the text kept, and the line is no destination: the URL the engine would get is
// not the one the file holds.
TEST_F(StreamUrls, NulByteEndsTheUrlAndIsNamed) {
    // The explicit length is needed because building the string from the literal alone would stop
    // at the NUL. The 27 bytes are 23 up to and including "k", the NUL, "ey" and the line feed.
    const StreamUrlEntry e = stream_url_from_line(std::string("rtmp://a.example/live/k\0ey\n", 27));
    EXPECT_EQ(e.url, "rtmp://a.example/live/k");
    EXPECT_EQ(e.valid, 0);
    EXPECT_STREQ(e.problem, "holds a space or a control character");
}

// A destination is valid by the push URL rule the engine applies, whether set or read from the
// file; an unset one has no reason, a bad one keeps its reason and leaves use.
TEST_F(StreamUrls, EntriesTakeThePushUrlRule) {
    // One number serves for both validity and use, since a slot that starts in use must keep it
    // exactly when the new text is valid. A null problem stands for a valid or an unset
    // destination, and the kept text is what the slot returns afterwards.
    struct Case {
        std::string text;
        int valid;
        const char* problem;
        std::string kept;
    };
    // 9 characters of prefix plus 291 make 300, over the limit of 255 that the message names. The
    // next string is exactly kPushUrlMax long and must still pass, which pins the boundary from
    // both sides.
    const std::string longer = "rtmp://h/" + std::string(291, 'x');
    const std::string longest = "rtmp://h/" + std::string(kPushUrlMax - 9, 'x');
    const Case cases[] = {
        {"rtmp://h", 1, nullptr, "rtmp://h"},
        {"rtmp://127.0.0.1:1935/live/n1", 1, nullptr, "rtmp://127.0.0.1:1935/live/n1"},
        {"rtmp://", 0, nullptr, "rtmp://"},
        {"", 0, nullptr, ""},
        {"rtmp://127.0.0.1:99999/live/x", 0, "has a port outside 1-65535",
         "rtmp://127.0.0.1:99999/live/x"},
        {"ht tp://bad url", 0, "holds a space or a control character", "ht tp://bad url"},
        {"rtmp:/x.example/live", 0, "does not begin with rtmp:// or rtmps://",
         "rtmp:/x.example/live"},
        {longest, 1, nullptr, longest},
        {longer, 0, "is longer than 255 characters", longer.substr(0, kStreamUrlMax)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // Each case begins with slot 0 valid and in use; without that, a use of 0 afterwards would
        // not show that the set had cleared it.
        page_output_stream_url_set(0, kA.c_str(), kA.size());
        page_output_stream_url_enable_set(0, 1);
        page_output_stream_url_set(0, c.text.c_str(), c.text.size());
        EXPECT_EQ(page_output_stream_url_valid(0), c.valid);
        EXPECT_EQ(page_output_stream_url_enable_get(0), c.valid) << "a set keeps use when valid";
        if (c.problem) {
            EXPECT_STREQ(page_output_stream_url_problem(0), c.problem);
        } else {
            EXPECT_EQ(page_output_stream_url_problem(0), nullptr);
        }
        EXPECT_EQ(std::string(page_output_stream_url_get(0)), c.kept);
        // The same text goes through the file's line parser, ending included, and must give the
        // same verdict and the same kept text as the direct set.
        const StreamUrlEntry line = stream_url_from_line(c.text + "\r\n");
        EXPECT_EQ(line.valid, c.valid);
        EXPECT_EQ(line.url, c.kept);
    }
    // Slot 7 lies outside the table, so the set must be dropped and asking for its problem must
    // give null.
    page_output_stream_url_set(7, "rtmp://ignored/x", 16);  // no effect
    EXPECT_EQ(page_output_stream_url_problem(7), nullptr);
}

// Both accepted names are on the disk with different contents. The one in the stream folder wins,
// is copied to the card, and the table then shows that same content.
TEST_F(StreamUrls, UsbDiskFileIsCopiedFirstNameFirst) {
    usb_disk({{"pemo-dax/stream/rtmp.ini", kA + "\n"}, {"PEMO_DAX_RTMP.ini", kB + "\n"}});
    page_output_stream_ini_load();
    EXPECT_EQ(root.read(kIni), kA + "\n");
    EXPECT_EQ(std::string(page_output_stream_url_get(0)), kA);
}

// The copy on the card gets the card's usual name whatever the file was called on the disk.
TEST_F(StreamUrls, UsbDiskSecondNameIsCopiedToRtmpIni) {
    usb_disk({{"PEMO_DAX_RTMP.ini", kB + "\n"}});
    page_output_stream_ini_load();
    EXPECT_EQ(root.read(kIni), kB + "\n");
}

// A load that finds nothing is not a load of an empty file: slot 1 keeps its URL instead of
// becoming a placeholder. The card's folder exists afterwards although the test never made it.
TEST_F(StreamUrls, NoFileLeavesTheTableAndMakesTheFolder) {
    page_output_stream_url_set(1, kB.c_str(), kB.size());
    page_output_stream_ini_load();
    EXPECT_EQ(std::string(page_output_stream_url_get(1)), kB);
    EXPECT_TRUE(root.exists("run/media/udisk-mmcblk0p1/sddata"));
}

TEST_F(StreamUrls, ConsoleLinesMaskTheStreamKey) {
    root.write(kIni, kA + "\n");
    testing::internal::CaptureStdout();
    page_output_stream_ini_load();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Line 1: rtmp://a.example/live/****"), std::string::npos) << out;
    EXPECT_EQ(out.find("keyA"), std::string::npos);
}

// A load of the same file prints nothing; a changed line, or another file, is printed again.
TEST_F(StreamUrls, ConsoleLinesOnlyWhenTheFileChanges) {
    // An empty name marks the step that moves the lines to the other file name. The printed text
    // is compared with the complete output, so an empty one means total silence.
    struct Step {
        std::string name;
        std::string text;
        std::string printed;
    };
    const std::string ini = root.path() + "/" + kIni;
    const std::string second = root.path() + "/run/media/udisk-mmcblk0p1/sddata/PEMO_DAX_RTMP.ini";
    // The steps depend on their order, because the load compares with what it printed last and
    // nothing is reset in between. Adding a second line prints both lines again, not just the new
    // one, and the last step changes only the path.
    const Step steps[] = {
        {kIni, kA + "\n",
         "parse\tstream ini file " + ini + "\r\nLine 1: rtmp://a.example/live/****\n"},
        {kIni, kA + "\n", ""},
        {kIni, kA + "\n" + kB + "\n",
         "parse\tstream ini file " + ini +
             "\r\nLine 1: rtmp://a.example/live/****\nLine 2: rtmp://b.example/live/****\n"},
        {kIni, kA + "\n" + kB + "\n", ""},
        {"", "",
         "parse\tstream ini file " + second +
             "\r\nLine 1: rtmp://a.example/live/****\nLine 2: rtmp://b.example/live/****\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name + ": " + s.text);
        if (s.name.empty()) {
            // The same lines in the card's other file name.
            root.write("run/media/udisk-mmcblk0p1/sddata/PEMO_DAX_RTMP.ini", root.read(kIni));
            // Done after the copy above has read it; from here on only the second name is left to
            // load.
            std::remove(ini.c_str());
        } else {
            root.write(s.name, s.text);
        }
        testing::internal::CaptureStdout();
        page_output_stream_ini_load();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), s.printed);
        EXPECT_EQ(std::string(page_output_stream_url_get(0)), kA);
    }
}

TEST_F(StreamUrls, FailedSaveKeepsTheOldFile) {
    root.write(kIni, kA + "\n");
    // Writing a file below the temporary name turns that name into a folder, so opening it for
    // writing fails whatever the user's rights are.
    root.write(std::string(kIni) + ".tmp/blocker", "");  // the temporary name cannot be a file
    // The table now differs from the file, so a save that wrote straight into the old file would
    // show up in the comparison below.
    page_output_stream_url_set(0, kB.c_str(), kB.size());
    EXPECT_FALSE(page_output_stream_ini_save());
    EXPECT_EQ(root.read(kIni), kA + "\n");
}

// The USB reader thread's body, run here on the test's own thread, then the thread itself.
TEST_F(StreamUrls, UsbFileReaderTable) {
    const std::string disk1 = "run/media/udisk-sda1/";
    // The rows pin how a file is picked. Both the prefix and ".ini" are needed, but ".ini" need
    // not end the name: "PEMO_DAX_a.ini.bak" is taken, and it beats "PEMO_DAX_b.ini" although it
    // was written later, so name order decides and not creation order.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // below the device root
        const char* link_name;          // a link to the first file, named so, or nullptr
        const char* console;            // a line the run prints
        std::vector<std::string> read;  // the lines handed over; empty: none
    } cases[] = {
        {"no disk", {}, nullptr, "U盘未挂载", {}},
        {"second mount path",
         {{"run/media/udisk-sda/PEMO_DAX_RTMP.ini", kA + "\n" + kB + "\n"}},
         nullptr,
         "Full file path: /run/media/udisk-sda/PEMO_DAX_RTMP.ini",
         {kA, kB}},
        {"no file of that name",
         {{disk1 + "rtmp.ini", kA + "\n"}, {disk1 + "PEMO_DAX_x.txt", kA + "\n"}},
         nullptr,
         "未找到配置文件",
         {}},
        {"first name in order wins",
         {{disk1 + "PEMO_DAX_b.ini", kB + "\n"}, {disk1 + "PEMO_DAX_a.ini.bak", kA + "\n"}},
         nullptr,
         "Found file: PEMO_DAX_a.ini.bak",
         {kA}},
        {"a link is not a regular file",
         {{"elsewhere/secret.ini", kA + "\n"}, {disk1 + ".keep", ""}},
         "PEMO_DAX_link.ini",
         "未找到配置文件",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case keeps files of an earlier case from being found.
        testing_support::SandboxRoot sandbox;
        for (const auto& f : c.files)
            sandbox.write(f.first, f.second);
        // The link points at an existing file with a good URL, so it is passed over for being a
        // link and not for being broken or empty.
        if (c.link_name) {
            ASSERT_EQ(symlink((sandbox.path() + "/" + c.files[0].first).c_str(),
                              (sandbox.path() + "/" + disk1 + c.link_name).c_str()),
                      0);
        }
        // Throws away lines an earlier run may have left waiting, so the take below sees this
        // run's result alone.
        page_output_stream_local_take();
        testing::internal::CaptureStdout();
        page_output_stream_local_run();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("page_output_stream_local_thread======"), std::string::npos);
        EXPECT_NE(out.find(c.console), std::string::npos) << out;
        const auto read = page_output_stream_local_take();
        // A run that found no file hands over nothing at all, which differs from handing over an
        // empty list.
        if (c.read.empty()) {
            EXPECT_FALSE(read.has_value());
        } else {
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, c.read);
        }
    }
}

// A hostile disk: what is not a regular file of at most 4096 bytes is refused with a log line
// (once while it stays refused); nothing is copied onto the card and the table stays as it was.
TEST_F(StreamUrls, DestinationFilesThatAreNoSmallRegularFileAreRefused) {
    // The plant function gets the full host path, sandbox root included, because it makes the file
    // with system calls and not through the sandbox helper.
    struct Case {
        const char* name;
        bool on_usb;  // else the card's own file
        void (*plant)(const std::string& path);
    };
    const Case cases[] = {
        {"FIFO on the disk", true,
         [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"oversized file on the disk", true,
         [](const std::string& p) {
             FILE* f = std::fopen(p.c_str(), "wb");
             ASSERT_NE(f, nullptr);
             const std::string line = "rtmp://big.example/live/key\n";
             // Stops at the first size above the limit: with 28 bytes a line and a limit of 4096,
             // n runs from 0 to 146, giving 147 lines or 4116 bytes. The lines themselves are good
             // destinations, so only the size can be the reason for refusal.
             for (size_t n = 0; n * line.size() <= kStreamIniMaxBytes; ++n)
                 std::fputs(line.c_str(), f);
             std::fclose(f);
         }},
        {"link on the disk", true,
         [](const std::string& p) { ASSERT_EQ(symlink("/etc/hostname", p.c_str()), 0); }},
        {"FIFO on the card", false,
         [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"link on the card", false,
         [](const std::string& p) { ASSERT_EQ(symlink("/etc/hostname", p.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SandboxRoot fresh;
        // Forgets the disk of the previous case; otherwise a card case could still look for files
        // on it.
        disk_table_clear();
        page_output_stream_urls_reset();
        // The card's folder must exist before a FIFO or a link can be planted in it.
        fresh.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        std::string path;
        if (c.on_usb) {
            fresh.write("sys/block/sda/dev", "8:0\n");
            fresh.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
            fresh.write("run/media/udisk-sda1/pemo-dax/stream/.keep", "");
            ASSERT_EQ(disk_table_refresh(), 1);
            path = fresh.path() + "/run/media/udisk-sda1/pemo-dax/stream/rtmp.ini";
        } else {
            path = fresh.path() + "/" + kIni;
        }
        c.plant(path);
        page_output_stream_url_set(0, kA.c_str(), kA.size());
        testing::internal::CaptureStdout();
        page_output_stream_ini_load();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("refused"), std::string::npos) << out;
        EXPECT_EQ(std::string(page_output_stream_url_get(0)), kA) << "table unchanged";
        // A PC polling the destinations reads the same refused file again: counted, not printed.
        testing::internal::CaptureStdout();
        // Nothing is reset between the two loads, because the memory of the earlier refusal is
        // what keeps this one quiet.
        page_output_stream_ini_load();
        const std::string again = testing::internal::GetCapturedStdout();
        EXPECT_EQ(again.find("refused"), std::string::npos) << again;
        // Checked for disk cases alone: in a card case the planted object itself sits at this
        // path.
        if (c.on_usb) {
            EXPECT_FALSE(fresh.exists(kIni)) << "nothing copied";
        }
    }
}

TEST_F(StreamUrls, UsbFileReaderThreadHandsItsLinesToTheMainThread) {
    // No mount table or disk refresh is set up here: the reader finds the file by its mount path.
    root.write("run/media/udisk-sda1/PEMO_DAX_RTMP.ini", kA + "\n\n" + kB + "\n");
    page_output_stream_url_enable_set(1, 1);
    EXPECT_FALSE(page_output_stream_local_apply()) << "nothing read yet";
    // Read before the thread starts, so a run that finishes at once is still noticed. The wait
    // looks for a change and not for a fixed number, since earlier tests may have counted runs
    // too.
    const uint32_t runs = stream_local_runs_get();
    ASSERT_TRUE(page_output_stream_local_start());
    ASSERT_TRUE(testing_support::wait_until([&] { return stream_local_runs_get() != runs; }));
    // The run is over, yet the slot is unchanged: the thread only leaves its lines for pickup, and
    // the table is altered by the apply on this thread.
    EXPECT_EQ(std::string(page_output_stream_url_get(0)), "rtmp://") << "untouched until applied";
    ASSERT_TRUE(page_output_stream_local_apply());
    EXPECT_EQ(std::string(page_output_stream_url_get(0)), kA);
    EXPECT_EQ(page_output_stream_url_valid(1), 0) << "an empty line is no destination";
    EXPECT_EQ(page_output_stream_url_enable_get(1), 0) << "and leaves use";
    // The blank second line still takes up slot 1, so the third line lands in slot 2 and not in
    // the first free place.
    EXPECT_EQ(std::string(page_output_stream_url_get(2)), kB);
    EXPECT_EQ(page_output_stream_url_valid(3), 0);
    EXPECT_FALSE(page_output_stream_local_apply()) << "taken once";
}

// The page and the cloud load through the loader thread: the call returns at once, and the main
// loop's step puts the file into the table and then runs the caller's continuation.
TEST_F(StreamUrls, LoadRunsOffTheCallerAndEndsInTheStep) {
    root.write(kIni, kA + "\n" + kB + "\n");
    int done = 0;
    stream_urls_load_start([&] { ++done; });
    stream_urls_load_start([&] { ++done; });  // joins the load under way
    // Holds even if the loader thread has already finished, because continuations run only inside
    // the step.
    EXPECT_EQ(done, 0);
    // The step is polled until it reports a finished load. That one step must run both
    // continuations, which is why the count goes straight to 2.
    ASSERT_TRUE(testing_support::wait_until([] { return stream_urls_step(); }));
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(stream_urls_loading());
    EXPECT_EQ(std::string(page_output_stream_url_get(1)), kB);
}

// Opening a FIFO for reading normally blocks until a writer appears, and here none ever does. The
// load must still end, run its continuation and leave the loader ready for another.
TEST_F(StreamUrls, AFifoNeverHoldsTheLoaderAndTheNextLoadStillRuns) {
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    ASSERT_EQ(mkfifo((root.path() + "/" + kIni).c_str(), 0600), 0);
    bool done = false;
    stream_urls_load_start([&] { done = true; });
    ASSERT_TRUE(testing_support::wait_until([] { return stream_urls_step(); }));
    EXPECT_TRUE(done);
    // The FIFO has to go first: an ordinary write to that name would open the FIFO itself instead
    // of creating a regular file.
    std::remove((root.path() + "/" + kIni).c_str());
    root.write(kIni, kA + "\n");
    // The continuation is optional; the finished step alone shows that the load is done.
    stream_urls_load_start();
    ASSERT_TRUE(testing_support::wait_until([] { return stream_urls_step(); }));
    EXPECT_EQ(std::string(page_output_stream_url_get(0)), kA);
}

}  // namespace
