/*
 * Follows mounted USB disks from their sources into the table that the rest of the program reads
 * by index. One source is a scan of the block devices and the mount table, the other the text of a
 * df command; either way the entries end up largest first, with at most six kept. The table, the
 * recorded commands and the scan thread are shared by the whole process, so the fixture resets
 * them around each test. Files below a sandbox root play the device's /sys, /etc and /tmp, so a
 * test changes the mounted disks by rewriting etc/mtab.
 */
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelui/devices/usb_disk_df.h"
#include "panelui/devices/usb_disk_scan.h"
#include "panelui/devices/usb_disk_table.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

// A device root with block devices, a mount table and real mount folders.
class UsbDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host::clear_recorded();
        disk_table_clear();
    }
    // The thread stops before the table is cleared; otherwise a late refresh could fill it again
    // for the next test. It also has to end while root_ still exists.
    void TearDown() override {
        disk_scan_stop();
        disk_table_clear();
    }

    // Adds to the devices already present. Every device gets the same number, so these tests tell
    // disks apart by name alone.
    void block_devices(const std::vector<std::string>& names) {
        for (const auto& name : names)
            root_.write("sys/block/" + name + "/dev", "8:0\n");
    }
    // One mount table line; the folder is created unless `make_folder` is false.
    void mount(const std::string& device, const std::string& folder, bool make_folder = true) {
        // The file is rewritten from all lines so far, so earlier mounts stay and the lines keep
        // the order of the calls.
        mtab_ += device + " " + folder + " vfat rw,relatime 0 0\n";
        root_.write("etc/mtab", mtab_);
        // substr(1) drops the leading slash to make the folder relative to the root: "/mnt/sdb1"
        // becomes "mnt/sdb1/.keep".
        if (make_folder) root_.write(folder.substr(1) + "/.keep", "");
    }
    // The count starts at -1, so a scan that never sets it makes the resize throw instead of
    // passing for an empty result.
    std::vector<DiskScanRecord> scan() {
        std::vector<DiskScanRecord> records(kDiskScanMax);
        int count = -1;
        disk_scan(records.data(), &count);
        records.resize(static_cast<size_t>(count));
        return records;
    }

    // Absolute paths used by the code under test are looked up below the newest SandboxRoot; a
    // test that creates its own takes over from this one.
    testing_support::SandboxRoot root_;
    std::string mtab_;
};

// The first 12 characters are skipped, whatever they are. "/run/media/u" is 12 long, which leaves
// "disk-sda1"; "/media/udisk" is also 12 long, which leaves "-sdb1" for the second path. A path
// shorter than that gives UNKNOWN.
TEST(DiskDisplayName, FromTheThirteenthCharacterUpperCased) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/run/media/udisk-sda1", "DISK-SDA1"},
        {"/media/udisk-sdb1", "-SDB1"},
        {"/media/udisk", ""},  // exactly 12 characters
        {"/media/udis", "UNKNOWN"},
        {"", "UNKNOWN"},
    };
    for (const auto& c : cases) {
        char name[256];
        disk_display_name(c.path, name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.path;
    }
}

TEST_F(UsbDiskTest, ScanKeepsMountedSdDisksUnderUdiskFolders) {
    block_devices({"sda", "sdb", "mmcblk0", "loop0"});
    mount("/dev/mmcblk0p1", "/run/media/udisk-mmcblk0p1");  // memory card: no sd device
    mount("/dev/sdb1", "/mnt/sdb1");                        // not a udisk folder
    mount("/dev/sda1", "/run/media/udisk-sda1");
    // The folder is not created, so its size cannot be read. That drops this disk with a message
    // on stderr, and the scan goes on with the others.
    mount("/dev/sdb2", "/run/media/udisk-sdb2", false);  // statvfs fails
    mount("/dev/sdc1", "/run/media/udisk-sdc1");         // no such block device
    mount("tmpfs", "/run", true);

    testing::internal::CaptureStderr();
    std::vector<DiskScanRecord> disks = scan();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("statvfs failed"), std::string::npos);

    ASSERT_EQ(disks.size(), 1u);
    const DiskScanRecord& d = disks[0];
    EXPECT_STREQ(d.name, "DISK-SDA1");
    EXPECT_STREQ(d.mount_path, "/run/media/udisk-sda1");
    EXPECT_STREQ(d.device, "/dev/sda1");

    // The sandbox folder lies on the host's file system, so the expected total is read from there.
    // Free space can change between the two calls; used space is therefore checked only against
    // the record's own figures.
    struct statvfs fs {};
    ASSERT_EQ(statvfs((root_.path() + "/run/media/udisk-sda1").c_str(), &fs), 0);
    EXPECT_EQ(d.total_bytes, static_cast<int64_t>(fs.f_blocks * fs.f_frsize));
    EXPECT_GT(d.total_bytes, 0);
    EXPECT_EQ(d.used_bytes, d.total_bytes - d.free_bytes);
    EXPECT_GE(d.usage_percent, 0);
    EXPECT_LE(d.usage_percent, 100);
}

TEST_F(UsbDiskTest, MissingSourcesGiveAnEmptyTable) {
    block_devices({"sda"});
    mount("/dev/sda1", "/run/media/udisk-sda1");
    ASSERT_EQ(disk_table_refresh(), 1);
    ASSERT_EQ(disk_valid(0), 1);

    // The entry filled a moment ago must disappear, not linger from the earlier refresh.
    root_.write("etc/mtab", "");  // nothing mounted any more
    EXPECT_EQ(disk_table_refresh(), 0);
    EXPECT_EQ(disk_valid(0), 0);

    std::remove((root_.path() + "/etc/mtab").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(disk_table_refresh(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("setmntent /etc/mtab failed"),
              std::string::npos);

    // This root takes over from root_, so the scan finds no block device folder; it reports that
    // and still sets the count to 0.
    testing_support::SandboxRoot empty;  // no /sys/block at all
    testing::internal::CaptureStderr();
    EXPECT_TRUE(scan().empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("opendir /sys/block failed"),
              std::string::npos);
}

TEST_F(UsbDiskTest, SevenDisksKeepTheFirstSixInScanOrderOnEqualSizes) {
    std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g"};
    for (const auto& l : letters) {
        block_devices({"sd" + l});
        mount("/dev/sd" + l + "1", "/run/media/udisk-sd" + l + "1");
    }
    // The scan itself is not limited to six; the seventh disk is lost only when the table is
    // filled.
    ASSERT_EQ(scan().size(), 7u);
    ASSERT_EQ(disk_table_refresh(), 1);
    // Same file system under every folder: equal totals keep the scan order.
    for (int i = 0; i < 6; ++i) {
        std::optional<DiskEntry> e = disk_entry_get(i);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->valid, 1);
        EXPECT_EQ(std::string(e->mount_path), "/run/media/udisk-sd" + letters[i] + "1");
        EXPECT_EQ(std::string(e->device), "/dev/sd" + letters[i] + "1");
        EXPECT_EQ(e->not_writable, 0);
    }
}

// Builds a record without a scan. The total is in KiB but the free space in bytes, so that a test
// can hit values between two whole KiB. The path serves as both mount path and device name, and
// fields not set here stay zero.
DiskScanRecord record(const char* path, int64_t total_kib, int64_t free_bytes) {
    DiskScanRecord r{};
    std::snprintf(r.mount_path, sizeof r.mount_path, "%s", path);
    std::snprintf(r.device, sizeof r.device, "/dev/%s", path);
    r.total_bytes = total_kib * 1024;
    r.free_bytes = free_bytes;
    r.used_bytes = r.total_bytes - free_bytes;
    return r;
}

// The limit is applied to whole KiB, after dividing by 1024. 199999 * 1024 + 1023 = 204799999
// bytes still gives 199999 and is too little; one byte more gives 200000 and is enough.
TEST_F(UsbDiskTest, FreeSpaceLimitIsMoreThan199999KiB) {
    const struct {
        int64_t free_bytes;
        int space_ok;
    } cases[] = {
        {199999LL * 1024, 0},
        {199999LL * 1024 + 1023, 0},  // still 199999 KiB
        {200000LL * 1024, 1},
        {0, 0},
    };
    for (const auto& c : cases) {
        DiskScanRecord r = record("sda1", 1000000, c.free_bytes);
        ASSERT_EQ(disk_table_fill(&r, 1), 1);
        std::optional<DiskEntry> e = disk_entry_get(0);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->space_ok, c.space_ok) << c.free_bytes;
        // For a valid entry this is the opposite of space_ok.
        EXPECT_EQ(disk_free_low(0), 1 - c.space_ok) << c.free_bytes;
        EXPECT_EQ(e->free_kib, static_cast<uint64_t>(c.free_bytes / 1024));
        EXPECT_EQ(e->total_kib, 1000000u);
    }
}

TEST_F(UsbDiskTest, TableOrdersLargestFirstAndStableOnTies) {
    // d6 is the largest disk and is still dropped: the first six records are taken before sorting,
    // so position decides what is kept, not size.
    const DiskScanRecord scanned[] = {
        record("d0", 10, 0), record("d1", 30, 0), record("d2", 20, 0), record("d3", 30, 0),
        record("d4", 50, 0), record("d5", 40, 0), record("d6", 99, 0),  // seventh: dropped
    };
    ASSERT_EQ(disk_table_fill(scanned, 7), 1);
    // The sizes in order are 50, 40, 30, 30, 20 and 10; d1 stays ahead of d3 because it was
    // scanned first.
    const char* expected[] = {"d4", "d5", "d1", "d3", "d2", "d0"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(*disk_mount_path(i), expected[i]) << i;

    // A shorter fill must also wipe the entries left over from the six before it.
    ASSERT_EQ(disk_table_fill(scanned, 2), 1);
    EXPECT_EQ(*disk_mount_path(0), "d1");
    EXPECT_EQ(*disk_mount_path(1), "d0");
    for (int i = 2; i < 6; ++i) {
        std::optional<DiskEntry> e = disk_entry_get(i);
        ASSERT_TRUE(e);
        // Compares every byte of the entry, including any padding. The explicit lengths keep the
        // zeros from ending the strings early.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&*e), sizeof(DiskEntry)),
                  std::string(sizeof(DiskEntry), '\0'))
            << "entry " << i << " is all zero";
    }
}

TEST_F(UsbDiskTest, AccessorsOutsideTheTable) {
    DiskScanRecord r = record("sda1", 10, 0);
    disk_table_fill(&r, 1);
    // 6 is the first index past the table. Out there disk_free_low gives 0, just as for a disk
    // with enough room, so a 0 alone does not prove that a disk is present.
    for (int i : {-1, 6, 100}) {
        EXPECT_FALSE(disk_entry_get(i)) << i;
        EXPECT_FALSE(disk_mount_path(i)) << i;
        EXPECT_EQ(disk_valid(i), 0) << i;
        EXPECT_EQ(disk_free_low(i), 0) << i;
    }
}

TEST_F(UsbDiskTest, FormatUnmountsAndFormatsTheFirstDiskWithoutAShell) {
    const struct {
        const char* what;
        const char* device;  // nullptr: no disk mounted
        // The expected commands in order: the disk must be unmounted before it is formatted. An
        // empty list means that nothing may run.
        std::vector<std::string> commands;
    } cases[] = {
        {"a disk", "/dev/sda1", {"umount /dev/sda1", "mkfs.fat -n udisk /dev/sda1"}},
        {"shell text stays one argument",
         "/dev/sda1;reboot",
         {"umount /dev/sda1;reboot", "mkfs.fat -n udisk /dev/sda1;reboot"}},
        {"no disk", nullptr, {}},
        {"an option is refused", "-a", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own root in place of root_, so no mount line from an earlier case is
        // seen.
        testing_support::SandboxRoot root;
        root.write("sys/block/sda/dev", "8:0\n");
        if (c.device) {
            root.write("etc/mtab", std::string(c.device) + " /run/media/udisk-sda1 vfat rw 0 0\n");
            root.write("run/media/udisk-sda1/.keep", "");
        } else {
            root.write("etc/mtab", "");
        }
        // The list grows over the whole process, so it is emptied for each case.
        host::clear_recorded();
        testing::internal::CaptureStdout();
        disk_format();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(host::recorded_commands(), c.commands);
    }
}

TEST_F(UsbDiskTest, ListPrintsEveryDisk) {
    block_devices({"sda"});
    mount("/dev/sda1", "/run/media/udisk-sda1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(disk_list_print(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // The capacity and usage lines are matched by label only, as their figures depend on the
    // host's file system.
    for (const char* line :
         {"Found 1 valid disk(s):\n", "========== Disk 1 ==========\n", "Name: DISK-SDA1\n",
          "Mount Path: /run/media/udisk-sda1\n", "Mount fsname: /dev/sda1\n",
          "Total Capacity: ", "Remaining Capacity: ", "Used Capacity: ", "Usage Rate: "})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
}

TEST_F(UsbDiskTest, ScanThreadFillsAtOnceAndFollowsChanges) {
    block_devices({"sda", "sdb"});
    mount("/dev/sda1", "/run/media/udisk-sda1");
    disk_scan_start();
    EXPECT_TRUE(disk_scan_running());
    EXPECT_EQ(disk_valid(0), 1) << "the first refresh runs before the thread";
    // sdb exists as a block device but is not mounted yet, so it has no entry.
    EXPECT_EQ(disk_valid(1), 0);

    mount("/dev/sdb1", "/run/media/udisk-sdb1");
    // The thread refreshes in its own time, so the test polls for the new disk and gives up after
    // five seconds.
    EXPECT_TRUE(
        testing_support::wait_until([] { return disk_valid(1) == 1; }, std::chrono::seconds(5)));
    disk_scan_stop();
    EXPECT_FALSE(disk_scan_running());
}

TEST(DfLines, ColumnsAndSizesOfEachLine) {
    // The columns read are device, total, used, free, percentage and folder. Of these six lines
    // the third has too few columns and the fourth an unknown unit, which leaves four records.
    const std::string text =
        "/dev/sda1        29.3G  1.2G  28.1G   5% /run/media/udisk-sda1\n"
        "/dev/sdb1         512M     0   200M   0% /run/media/udisk-sdb1\r\n"
        "/dev/sdc1  too few columns\n"
        "/dev/sdd1  12X  1G  2G  50% /run/media/udisk-sdd1\n"
        "/dev/sde1  2T  1T  1T  50% /run/media/udisk-sde1\n"
        "/dev/sdf1  4096  0  1024  0% /mnt/x";  // no unit: bytes; no line end at the end
    std::vector<DiskScanRecord> r(6);
    ASSERT_EQ(df_lines_parse(text.data(), text.size(), r.data(), 6), 4);
    EXPECT_STREQ(r[0].device, "/dev/sda1");
    EXPECT_STREQ(r[0].mount_path, "/run/media/udisk-sda1");
    EXPECT_STREQ(r[0].name, "DISK-SDA1");
    // Fractions are scaled and then cut to whole bytes: 29.3 * 1024^3 = 31460635443.2 becomes
    // 31460635443.
    EXPECT_EQ(r[0].total_bytes, static_cast<int64_t>(29.3 * 1024 * 1024 * 1024));
    EXPECT_EQ(r[0].free_bytes, static_cast<int64_t>(28.1 * 1024 * 1024 * 1024));
    EXPECT_STREQ(r[1].mount_path, "/run/media/udisk-sdb1") << "CR LF line end";
    EXPECT_EQ(r[1].total_bytes, 512LL << 20);
    EXPECT_EQ(r[1].free_bytes, 200LL << 20);
    // Skipped lines leave no gap, so the sde1 line, fifth in the text, is the third record.
    EXPECT_EQ(r[2].total_bytes, 2LL << 40) << "unknown unit skipped, T read";
    EXPECT_EQ(r[3].total_bytes, 4096);
    EXPECT_EQ(r[3].free_bytes, 1024);

    // At most six lines are looked at, even when more are given.
    std::string many;
    for (int i = 0; i < 8; ++i)
        many += "/dev/sd" + std::string(1, static_cast<char>('a' + i)) + "1 1G 0 1G 0% /m\n";
    std::vector<DiskScanRecord> r8(8);
    EXPECT_EQ(df_lines_parse(many.data(), many.size(), r8.data(), 8), 6);
    // The caller's room for records is a second limit; the smaller of the two applies.
    EXPECT_EQ(df_lines_parse(many.data(), many.size(), r8.data(), 2), 2);
    EXPECT_EQ(df_lines_parse("", 0, r8.data(), 6), 0);
}

TEST_F(UsbDiskTest, DfFillRunsTheCommandAndReadsItsFile) {
    // The expected entries come from this prepared file. It lists the smaller disk first, so the
    // order checked below must come from sorting.
    root_.write("tmp/devinfo_tmp1.txt",
                "/dev/sda1 1G 0 100M 0% /run/media/udisk-sda1\n"
                "/dev/sdb1 4G 0 2G 0% /run/media/udisk-sdb1\n");
    // Only sdb1 gets a mount folder; sda1 still has to get its entry without one.
    root_.write("run/media/udisk-sdb1/.keep", "");
    EXPECT_EQ(disk_table_fill_from_df(), 1);
    ASSERT_EQ(host::recorded_commands().size(), 1u);
    // The output comes through a pipe and replaces the file whole (not run off the device).
    EXPECT_EQ(host::recorded_commands()[0], "df -h |grep /dev/sd");
    // Largest first, as the scan fills it.
    EXPECT_STREQ(disk_entry_get(0)->device, "/dev/sdb1");
    // Table sizes are in KiB: 4G is 4 << 20 = 4194304 KiB. 100M is 100 << 10 = 102400 KiB, below
    // the free space limit, so sda1 has space_ok 0.
    EXPECT_EQ(disk_entry_get(0)->total_kib, 4u << 20);
    EXPECT_EQ(disk_entry_get(0)->space_ok, 1);
    EXPECT_EQ(disk_entry_get(1)->free_kib, 100u << 10);
    EXPECT_EQ(disk_entry_get(1)->space_ok, 0);
    EXPECT_EQ(disk_valid(2), 0);
}

TEST_F(UsbDiskTest, DfFileThatIsMissingOrNoRegularFileEmptiesTheTable) {
    // The link's target holds a good line, so following the link would fill an entry; an empty
    // table shows that the link was not read.
    root_.write("tmp/elsewhere.txt", "/dev/sda1 1G 0 1G 0% /run/media/udisk-sda1\n");
    struct Case {
        const char* what;
        // The missing case has to run first, because the link made for the second case stays in
        // root_.
        bool link;
    } const cases[] = {{"missing", false}, {"a link", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        block_devices({"sda"});
        mount("/dev/sda1", "/run/media/udisk-sda1");
        // The table is filled first in each round, so that the check for an emptied table means
        // something.
        ASSERT_EQ(disk_table_refresh(), 1);
        if (c.link) {
            ASSERT_EQ(symlink((root_.path() + "/tmp/elsewhere.txt").c_str(),
                              (root_.path() + "/tmp/devinfo_tmp1.txt").c_str()),
                      0);
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(disk_table_fill_from_df(), 0);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("read udisk_info failed\r"), std::string::npos) << said;
        // Compares two truth values: the refusal text must appear for the link and must not appear
        // for the missing file.
        EXPECT_EQ(said.find("refused: not a regular file (a link)") != std::string::npos, c.link)
            << said;
        EXPECT_EQ(disk_valid(0), 0);
    }
}

}  // namespace
