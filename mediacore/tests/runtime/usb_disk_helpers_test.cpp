/*
 * Checks the reading of df sizes, the table of disk slots, record file names, the search for the
 * highest record index, and two small command and file system helpers. The slot tests write a df
 * listing into a sandbox root, let a refresh or the watcher read it, and then query the slots.
 * Commands are recorded instead of run, so the listing a test wrote is the one that gets parsed.
 * The slot table outlives a single test, which is why the fixture clears it before and after.
 */
#include "mediacore/runtime/usb_disk_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "mediacore/runtime/logger.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

// A text with a decimal point loses its unit letter, while a whole number keeps it. "1.5G" gives
// 1.5 * 1000000 = 1500000 and leaves "1.5"; "931M" gives 931 * 1000 and stays as it was. The
// answer is the last character whatever it is, so "4096" yields '6', and an unknown letter such as
// P leaves the number unscaled.
TEST(DfSizeParse, UnitsScaleToThousandsOfBytes) {
    const struct {
        const char* text;
        double value;
        char unit;
        const char* text_after;
    } cases[] = {
        {"1.5G", 1500000, 'G', "1.5"}, {"931M", 931000, 'M', "931M"}, {"2.0T", 2e9, 'T', "2.0"},
        {"12K", 12, 'K', "12K"},       {"0.5K", 0.5, 'K', "0.5"},     {"4096", 4096, '6', "4096"},
        {"7.5P", 7.5, 'P', "7.5"},
    };
    for (const auto& c : cases) {
        // The parser may cut the text in place, so it gets a writable copy and not the literal.
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.text);
        double value = -1;
        char unit = 0;
        EXPECT_EQ(df_size_parse(text, &value, &unit), c.unit) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_STREQ(text, c.text_after);
    }
}

class DiskSlotsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        disk_slots_clear();
        host::clear_recorded();
    }
    void TearDown() override { disk_slots_clear(); }
    void df_output(const std::string& text) { root_.write("tmp/extendevinfo.txt", text); }

    testing_support::SandboxRoot root_;
};

TEST_F(DiskSlotsTest, RefreshFillsUpdatesAndClearsSlots) {
    // There is no folder for sdc1 on purpose: its slot must come out present but not writable.
    root_.write("run/media/sda1/.keep", "");
    root_.write("run/media/sdb1/.keep", "");
    df_output(
        "/dev/sda1 29.3G 1.2G 28.1G 5% /run/media/sda1\n"
        "/dev/sdb1 100M 99M 1.0M 99% /run/media/sdb1\n"
        "/dev/sdc1 1.0T 0 1.0T 0% /run/media/sdc1\n"
        "garbage\n"
        "/dev/sdd1 1.0T 0 1.0T 0% /run/media/sdd1\n");  // a fourth disk ends the read
    disk_watch_refresh();
    ASSERT_EQ(host::recorded_commands().size(), 1u);
    // The output comes through a pipe and replaces the file whole (not run off the device).
    EXPECT_EQ(host::recorded_commands()[0], "df -h |grep /run/media/sda1");

    EXPECT_STREQ(disk_slot_address(0), "/run/media/sda1");
    // Sizes are held in thousands of bytes, so 29.3G becomes 29.3 * 1000000.
    EXPECT_EQ(disk_slot_get(0)->total_k, 29300000u);
    EXPECT_EQ(disk_slot_get(0)->free_k, 28100000u);
    EXPECT_EQ(disk_slot_low_space(0), 0);
    EXPECT_EQ(disk_slot_not_writable(0), 0);
    EXPECT_EQ(disk_slot_low_space(1), 1);     // 1000 thousand bytes free
    EXPECT_EQ(disk_slot_not_writable(2), 1);  // its folder does not exist
    EXPECT_EQ(disk_slot_present(2), 1);
    // The slots are numbered 0 to 2. Past the end, the query answers "not writable" and the getter
    // returns null, so callers must check the pointer.
    EXPECT_EQ(disk_slot_not_writable(3), 1);
    EXPECT_EQ(disk_slot_get(3), nullptr);

    // The disk that remains is now on the first line but must keep slot 1; slots are not moved up
    // when a disk before them goes away.
    df_output("/dev/sdb1 100M 1M 99M 1% /run/media/sdb1\n");  // sda1 and sdc1 went away
    disk_watch_refresh();
    EXPECT_EQ(disk_slot_present(0), 0);
    EXPECT_EQ(disk_slot_present(1), 1);
    EXPECT_EQ(disk_slot_get(1)->free_k, 99000u);
    EXPECT_EQ(disk_slot_present(2), 0);
}

// A link or FIFO at the list's name is refused and named, never followed or waited on: the
// refresh comes back at once with the slots cleared and the link's target as it was.
TEST_F(DiskSlotsTest, ALinkOrFifoAtTheListIsRefused) {
    testing_support::TempDir outside;
    // The target holds a valid listing, so following the link would fill slot 0 and be noticed.
    const std::string victim =
        outside.write("victim", "/dev/sda1 29.3G 1.2G 28.1G 5% /run/media/sda1\n");
    root_.write("run/media/sda1/.keep", "");
    logger_instance().set_path(root_.path() + "/tmp/vaskolt.log");
    const std::string list = root_.path() + "/tmp/extendevinfo.txt";
    for (const char* kind : {"a link", "a FIFO"}) {
        SCOPED_TRACE(kind);
        // Each turn starts from a regular file that fills slot 0; without that, the empty slot
        // after the refusal would prove nothing.
        df_output("/dev/sda1 29.3G 1.2G 28.1G 5% /run/media/sda1\n");
        disk_watch_refresh();
        ASSERT_EQ(disk_slot_present(0), 1);
        // Both symlink and mkfifo fail when the name already exists.
        unlink(list.c_str());
        ASSERT_EQ(std::string(kind) == "a link" ? symlink(victim.c_str(), list.c_str())
                                                : mkfifo(list.c_str(), 0644),
                  0);
        disk_watch_refresh();
        EXPECT_EQ(disk_slot_present(0), 0);
        EXPECT_NE(root_.read("tmp/vaskolt.log")
                      .find("tmp/extendevinfo.txt refused: not a regular file (" +
                            std::string(kind) + ")"),
                  std::string::npos)
            << root_.read("tmp/vaskolt.log");
        // The next turn writes a regular list again, so the link must be gone first or that write
        // could end up in its target.
        unlink(list.c_str());
    }
    EXPECT_EQ(outside.read("victim"), "/dev/sda1 29.3G 1.2G 28.1G 5% /run/media/sda1\n");
}

TEST_F(DiskSlotsTest, WatcherRefreshesUntilStoppedAndRestartsClean) {
    root_.write("run/media/sda1/.keep", "");
    df_output("/dev/sda1 29.3G 1.2G 28.1G 5% /run/media/sda1\n");
    disk_watch_start();
    disk_watch_start();  // already running: nothing more
    // No waiting here: the first refresh has to be done by the time start returns. Later changes
    // are picked up by the watcher, hence the wait below.
    EXPECT_EQ(disk_slot_present(0), 1);
    df_output("");
    EXPECT_TRUE(testing_support::wait_until([] { return disk_slot_present(0) == 0; },
                                            std::chrono::seconds(10)));
    disk_watch_stop();
    // Taken after the stop, so a higher count at the end can come only from the restarted watcher.
    const size_t runs = host::recorded_commands().size();
    df_output("/dev/sda1 29.3G 1.2G 28.1G 5% /run/media/sda1\n");
    disk_watch_start();
    EXPECT_EQ(disk_slot_present(0), 1);
    disk_watch_stop();
    disk_watch_stop();  // twice is harmless
    EXPECT_GT(host::recorded_commands().size(), runs);
}

TEST_F(DiskSlotsTest, RecordFileNameOnlyForAUsableSlot) {
    root_.write("run/media/sda1/.keep", "");
    df_output(
        "/dev/sda1 29.3G 1.2G 28.1G 5% /run/media/sda1\n"
        "/dev/sdb1 100M 99M 1.0M 99% /run/media/sdb1\n");
    disk_watch_refresh();
    std::string name = "unchanged";
    // The 1.0M free on sdb1 counts as 1000, which is low space. A refusal must leave the caller's
    // string alone.
    EXPECT_FALSE(record_file_name(1, false, name));  // no room
    EXPECT_FALSE(record_file_name(3, false, name));
    EXPECT_EQ(name, "unchanged");
    ASSERT_TRUE(record_file_name(0, false, name));
    const std::string folder = host::device_path("/run/media/sda1/pemodaxV3/record");
    EXPECT_TRUE(root_.exists("run/media/sda1/pemodaxV3/record"));
    // The time stamp changes from run to run, so the length is compared against a sample name, and
    // then just the fixed start and the extension.
    ASSERT_EQ(name.size(), folder.size() + std::string("/VID_20260306_090507.mp4").size());
    EXPECT_EQ(name.compare(0, folder.size() + 5, folder + "/VID_"), 0) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".mp4");
    ASSERT_TRUE(record_file_name(0, true, name));
    EXPECT_EQ(name.substr(name.size() - 4), ".flv");
}

TEST(FindMaxRecordIndex, LargestSevenDigitIndex) {
    testing_support::TempDir dir;
    for (const char* n : {"record_0000012.mp4", "record_0000345.mp4", "other_9999999.mp4",
                          "record_00002", "recxxx_0999999.mp4"})
        dir.write(n, "");
    ::testing::internal::CaptureStdout();
    // Only 12 and 345 count: the others have another prefix or too few digits. "recxxx_" shares
    // just the first three letters, so the whole prefix has to be compared.
    EXPECT_EQ(find_max_record_index(dir.path().c_str(), "record_"), 345);
    EXPECT_EQ(find_max_record_index((dir.path() + "/none").c_str(), "record_"), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("==dbg 0000345,345,max_index:"), std::string::npos) << out;
    EXPECT_NE(out.find("error opendir " + dir.path() + "/none!\n"), std::string::npos);

    testing_support::TempDir only_marker;
    only_marker.write("record_9999999.mp4", "");
    ::testing::internal::CaptureStdout();
    // The index 9999999 is passed over, so a folder with nothing else gives 0, the same as a
    // missing folder.
    EXPECT_EQ(find_max_record_index(only_marker.path().c_str(), "record_"), 0);
    ::testing::internal::GetCapturedStdout();
}

TEST(PopenCommand, ArgumentsAndRecordedCommand) {
    testing_support::SandboxRoot root;
    // Starts non-empty so that the check for "" shows the buffer was really cleared, although the
    // recorded command produced no output.
    char out[8] = "x";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(returned_value_from_popen_command(nullptr, out, sizeof out), -1);
    EXPECT_EQ(returned_value_from_popen_command("echo hi", out, sizeof out), 0);  // recorded
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(out, "");
    EXPECT_NE(printed.find("param error:returned_value_from_popen_command, 382\n"),
              std::string::npos);
    EXPECT_NE(printed.find("buf:, 0\n"), std::string::npos);
}

TEST(CheckFat32, NonFatAndMissingFolders) {
    testing_support::SandboxRoot root;
    root.write("run/media/sda1/.keep", "");
    ::testing::internal::CaptureStdout();
    // Holds as long as the sandbox itself does not lie on a FAT32 file system.
    EXPECT_EQ(check_if_disk_fat32("/run/media/sda1"), -1);
    EXPECT_EQ(check_if_disk_fat32("/run/media/none"), -1);
    std::string out = ::testing::internal::GetCapturedStdout();
    // The whole output is compared, so the two failing calls together may print this line just
    // once.
    EXPECT_EQ(out, "check_if_disk_fat32 error\n");
}

}  // namespace
