// The scans that decide which USB disk and what load the control program reports, over any file
// contents: the input is split at its first two NUL bytes into the mount table, /proc/stat and
// /proc/meminfo of a device root of this run's own (with sda listed in /sys/block and the mount
// folders the table may name left as they are: a name with ".." or a link is refused by the
// opener, never followed).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "panelui/devices/usb_disk_scan.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/network/sys_stats.h"
#include "platform/host_paths.h"

namespace {

std::string make_root() {
    std::string made = host::device_path("/tmp") + "/fuzz-scans-XXXXXX";
    char* folder = made.data();
    if (!mkdtemp(folder)) std::abort();
    host::set_device_root(folder);
    const std::string root = folder;
    for (const char* level : {"/etc", "/proc", "/sys", "/sys/block", "/sys/block/sda", "/run",
                              "/run/media", "/run/media/udisk-sda1"})
        mkdir((root + level).c_str(), 0755);
    return root;
}

void put(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = make_root();
    const char* names[] = {"/etc/mtab", "/proc/stat", "/proc/meminfo"};
    size_t at = 0;
    for (size_t part = 0; part < 3; ++part) {
        size_t end = at;
        while (end < size && (part == 2 || data[end] != 0))
            ++end;
        put(root + names[part], data + at, end - at);
        at = end < size ? end + 1 : size;
    }
    std::vector<DiskScanRecord> records(kDiskScanMax);
    int count = 0;
    disk_scan(records.data(), &count);
    disk_table_fill(records.data(), count);
    cpu_usage_measure(nullptr);
    mem_usage_measure();
    return 0;
}
