/*
 * Checks which mounts the USB probe reports, using a sandbox with its own block device folders,
 * mount table and mount points. A mount is listed when its disk is an "sd" block device, its mount
 * point lies under the udisk folders and that folder exists. Sizes come from the real file system
 * beneath the sandbox.
 */
#include "mediacore/runtime/usb_storage.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

class UsbStorageTest : public ::testing::Test {
  protected:
    void block(const std::string& name) { root_.write("sys/block/" + name + "/size", "0\n"); }
    void folder(const std::string& device_folder) {
        // Drops the leading slash, since the sandbox takes paths relative to its root; the
        // argument must therefore be absolute.
        root_.write(device_folder.substr(1) + "/.keep", "");
    }
    void mtab(const std::string& text) { root_.write("etc/mtab", text); }

    testing_support::SandboxRoot root_;
};

TEST_F(UsbStorageTest, ListsMountsOfSdDisksUnderTheUdiskFolders) {
    for (const char* b : {"loop0", "mmcblk0", "sda", "sdb"})
        block(b);
    for (const char* f : {"/run/media/udisk-sda1", "/run/media/udisk-sda2", "/mnt/sdb1",
                          "/run/media/udisk-mmcblk0p1", "/run/media/udisk-sdz1"})
        folder(f);
    mtab(
        "/dev/mmcblk0p1 /run/media/udisk-mmcblk0p1 vfat rw 0 0\n"
        "/dev/sda1 /run/media/udisk-sda1 vfat rw,relatime 0 0\n"
        "/dev/sdb1 /mnt/sdb1 ext4 rw 0 0\n"
        "/dev/sdz1 /run/media/udisk-sdz1 vfat rw 0 0\n"
        "/dev/sda2 /run/media/udisk-sda2 exfat rw 0 0\n"
        "/dev/sdb2 /run/media/udisk-sdb2 vfat rw 0 0\n");  // its folder does not exist

    std::vector<DiskInfo> list(1);  // entries already there stay
    probe_usb_storage(list);
    // One entry was there before, and sda1 and sda2 are added in mount table order. The other four
    // lines each fail one condition.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].mount_path, host::device_path("/run/media/udisk-sda1"));
    EXPECT_EQ(list[2].mount_path, host::device_path("/run/media/udisk-sda2"));

    struct statvfs real {};
    ASSERT_EQ(statvfs(root_.path().c_str(), &real), 0);
    const DiskInfo& d = list[1];
    EXPECT_EQ(d.total_bytes, static_cast<uint64_t>(real.f_blocks) * real.f_frsize);
    EXPECT_GT(d.total_bytes, 0u);
    // Free space can change between two measurements, so the used figures are checked against the
    // entry's own values.
    EXPECT_EQ(d.used_bytes, d.total_bytes - d.free_bytes);
    EXPECT_EQ(d.used_percent, static_cast<uint32_t>(d.used_bytes * 100 / d.total_bytes));
}

TEST_F(UsbStorageTest, NothingWithoutBlockFolderOrMountTable) {
    folder("/run/media/udisk-sda1");
    mtab("/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
    std::vector<DiskInfo> list;
    probe_usb_storage(list);  // no /sys/block
    EXPECT_TRUE(list.empty());

    block("sda");
    std::remove(host::device_path("/etc/mtab").c_str());
    probe_usb_storage(list);
    EXPECT_TRUE(list.empty());

    block("mmcblk0");  // no "sd" block kept at all
    // The file goes first because remove deletes a folder only when it is empty.
    std::remove(host::device_path("/sys/block/sda/size").c_str());
    std::remove(host::device_path("/sys/block/sda").c_str());
    // The table is back, so the missing "sd" device is the one reason left for an empty list.
    mtab("/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
    probe_usb_storage(list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
