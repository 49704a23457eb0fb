#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    void TearDown() override {
        disk_scan_stop();
        disk_table_clear();
    }

    void block_devices(const std::vector<std::string>& names) {
        for (const auto& name : names)
            root_.write("sys/block/" + name + "/dev", "8:0\n");
    }
    // One mount table line; the folder is created unless `make_folder` is false.
    void mount(const std::string& device, const std::string& folder, bool make_folder = true) {
        mtab_ += device + " " + folder + " vfat rw,relatime 0 0\n";
        root_.write("etc/mtab", mtab_);
        if (make_folder) root_.write(folder.substr(1) + "/.keep", "");
    }
    std::vector<DiskScanRecord> scan() {
        std::vector<DiskScanRecord> records(kDiskScanMax);
        int count = -1;
        disk_scan(records.data(), &count);
        records.resize(static_cast<size_t>(count));
        return records;
    }

    testing_support::SandboxRoot root_;
    std::string mtab_;
};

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

    root_.write("etc/mtab", "");  // nothing mounted any more
    EXPECT_EQ(disk_table_refresh(), 0);
    EXPECT_EQ(disk_valid(0), 0);

    std::remove((root_.path() + "/etc/mtab").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(disk_table_refresh(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("setmntent /etc/mtab failed"),
              std::string::npos);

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

DiskScanRecord record(const char* path, int64_t total_kib, int64_t free_bytes) {
    DiskScanRecord r{};
    std::snprintf(r.mount_path, sizeof r.mount_path, "%s", path);
    std::snprintf(r.device, sizeof r.device, "/dev/%s", path);
    r.total_bytes = total_kib * 1024;
    r.free_bytes = free_bytes;
    r.used_bytes = r.total_bytes - free_bytes;
    return r;
}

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
        EXPECT_EQ(disk_free_low(0), 1 - c.space_ok) << c.free_bytes;
        EXPECT_EQ(e->free_kib, static_cast<uint64_t>(c.free_bytes / 1024));
        EXPECT_EQ(e->total_kib, 1000000u);
    }
}

TEST_F(UsbDiskTest, TableOrdersLargestFirstAndStableOnTies) {
    const DiskScanRecord scanned[] = {
        record("d0", 10, 0), record("d1", 30, 0), record("d2", 20, 0), record("d3", 30, 0),
        record("d4", 50, 0), record("d5", 40, 0), record("d6", 99, 0),  // seventh: dropped
    };
    ASSERT_EQ(disk_table_fill(scanned, 7), 1);
    const char* expected[] = {"d4", "d5", "d1", "d3", "d2", "d0"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(*disk_mount_path(i), expected[i]) << i;

    ASSERT_EQ(disk_table_fill(scanned, 2), 1);
    EXPECT_EQ(*disk_mount_path(0), "d1");
    EXPECT_EQ(*disk_mount_path(1), "d0");
    for (int i = 2; i < 6; ++i) {
        std::optional<DiskEntry> e = disk_entry_get(i);
        ASSERT_TRUE(e);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&*e), sizeof(DiskEntry)),
                  std::string(sizeof(DiskEntry), '\0'))
            << "entry " << i << " is all zero";
    }
}

TEST_F(UsbDiskTest, AccessorsOutsideTheTable) {
    DiskScanRecord r = record("sda1", 10, 0);
    disk_table_fill(&r, 1);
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
        testing_support::SandboxRoot root;
        root.write("sys/block/sda/dev", "8:0\n");
        if (c.device) {
            root.write("etc/mtab", std::string(c.device) + " /run/media/udisk-sda1 vfat rw 0 0\n");
            root.write("run/media/udisk-sda1/.keep", "");
        } else {
            root.write("etc/mtab", "");
        }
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
    EXPECT_EQ(disk_valid(1), 0);

    mount("/dev/sdb1", "/run/media/udisk-sdb1");
    EXPECT_TRUE(
        testing_support::wait_until([] { return disk_valid(1) == 1; }, std::chrono::seconds(5)));
    disk_scan_stop();
    EXPECT_FALSE(disk_scan_running());
}

}  // namespace
