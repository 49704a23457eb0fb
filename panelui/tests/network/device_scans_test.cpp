// The scans that decide which USB disk, network state and load the control program uses, each with
// a link at a folder on its way to a folder outside the device root that holds what the scan looks
// for: the scan answers as if nothing were there, and the outside copy is what would have been
// taken (checked by reading it with the link replaced by the folder itself).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "panelui/devices/usb_disk_scan.h"
#include "panelui/network/net_state.h"
#include "panelui/network/sys_stats.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

struct Scan {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // below the root
    std::vector<std::string> links;                          // folders linked in turn
    std::function<std::string()> read;
    std::string refused;  // the answer without the files
    std::string taken;    // the answer with them
};

std::string disk_count() {
    std::vector<DiskScanRecord> records(kDiskScanMax);
    int count = -1;
    disk_scan(records.data(), &count);
    return std::to_string(count);
}

const std::vector<std::pair<std::string, std::string>> kDisk = {
    {"sys/block/sda/dev", "8:0\n"},
    {"etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n"},
    {"run/media/udisk-sda1/.keep", ""},
};

const Scan kScans[] = {
    {"disk scan",
     kDisk,
     {"sys", "sys/block", "etc", "run", "run/media", "run/media/udisk-sda1"},
     disk_count,
     "0",
     "1"},
    {"cpu load",
     {{"proc/stat", "cpu  1 2 3 4 5 6 7 8 9 10\n"}},
     {"proc"},
     [] { return std::to_string(cpu_usage_measure(nullptr)); },
     "50",
     "0"},
    {"memory use",
     {{"proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 230 kB\n"}},
     {"proc"},
     [] { return std::to_string(mem_usage_measure()); },
     "50",
     "77"},
    {"byte counter",
     {{"sys/class/net/eth0/statistics/rx_bytes", "1000\n"}},
     {"sys", "sys/class", "sys/class/net", "sys/class/net/eth0", "sys/class/net/eth0/statistics"},
     [] { return std::to_string(net_if_bytes_read("eth0", true)); },
     "-1",
     "1000"},
    {"carrier",
     {{"sys/class/net/eth0/carrier", "1\n"}},
     {"sys/class/net", "sys/class/net/eth0"},
     [] { return std::to_string(net_eth0_link_up()); },
     "0",
     "1"},
    {"MAC address",
     {{"sys/class/net/eth0/address", "8e:1f:64:16:00:01\n"}},
     {"sys/class/net/eth0"},
     [] { return std::to_string(net_mac_address_read(0, nullptr)); },
     "0",
     "1"},
    {"gateway",
     {{"proc/net/route",
       "Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window "
       "IRTT\neth0 00000000 0101A8C0 0003 0 0 0 00000000 0 0 0\n"}},
     {"proc", "proc/net"},
     [] {
         char text[32] = {};
         return std::to_string(net_gateway_get("eth0", text)) + " " + text;
     },
     "0 ",
     "1 192.168.1.1"},
};

TEST(DeviceScans, ALinkAtAFolderOnTheWayIsReadAsNothingThere) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Scan& scan : kScans) {
        for (const std::string& folder : scan.links) {
            SCOPED_TRACE(std::string(scan.name) + ", a link at " + folder);
            sys_stats_reset();
            testing_support::SandboxRoot root;
            for (const auto& file : scan.files)
                root.write(file.first, file.second);
            // The whole folder outside, the link in its place.
            testing_support::TempDir outside;
            const std::string inside = root.path() + "/" + folder;
            std::filesystem::copy(inside, outside.path(), std::filesystem::copy_options::recursive);
            std::filesystem::remove_all(inside);
            ASSERT_EQ(symlink(outside.path().c_str(), inside.c_str()), 0);
            EXPECT_EQ(scan.read(), scan.refused);
            // The same names in a real folder are taken: the refusal was the link's.
            std::filesystem::remove(inside);
            std::filesystem::copy(outside.path(), inside, std::filesystem::copy_options::recursive);
            EXPECT_EQ(scan.read(), scan.taken);
        }
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

}  // namespace
