/*
 * Keeps one shared table of mounted disks. A refresh scans into a local buffer, builds and sorts a
 * new table from it, and publishes that under g_table_lock; the getters copy out under the same
 * lock. A background thread repeats the refresh between disk_scan_start and disk_scan_stop, and
 * its running flag has a lock of its own. disk_format works on entry 0 of a table it has just
 * refreshed.
 */
#include "panelui/devices/usb_disk_table.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/time_util.h"
#include "platform/command_runner.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

using DiskTable = std::array<DiskEntry, kDiskTableEntries>;

std::mutex g_table_lock;
DiskTable g_table{};
std::atomic<uint32_t> g_status_changes{0};

// The recording disk's status: whether slot 0 holds a disk, and which.
bool same_status(const DiskEntry& a, const DiskEntry& b) {
    // Sizes and flags other than `valid` are left out, so a disk that merely fills up is no change
    // of status.
    return a.valid == b.valid && std::strcmp(a.device, b.device) == 0 &&
           std::strcmp(a.mount_path, b.mount_path) == 0;
}

void table_replace(const DiskTable& table) {
    // Comparing and replacing share one lock: the old slot 0 is gone after the assignment, and
    // another writer in between would make the count wrong.
    std::lock_guard<std::mutex> guard(g_table_lock);
    if (!same_status(g_table[0], table[0])) g_status_changes.fetch_add(1);
    g_table = table;
}

bool in_range(int i) {
    return i >= 0 && i < kDiskTableEntries;
}

// `lock` guards `running`, and `wake` is waited on with it so that a stop cuts the pause short.
struct ScanThread {
    std::mutex lock;
    std::condition_variable wake;
    bool running = false;
    std::thread thread;
};

ScanThread& scan_thread() {
    static ScanThread* state = new ScanThread;  // outlives every caller, also at exit
    return *state;
}

void scan_loop() {
    ScanThread& s = scan_thread();
    uint32_t last = 0;
    bool first = true;
    // Held except during a refresh. The thread also waits here until disk_scan_start, which
    // creates it under the same lock, has finished.
    std::unique_lock<std::mutex> guard(s.lock);
    while (s.running) {
        // `first` lets the opening pass run although `last` holds no time yet.
        if (first || elapsed_ms(last, kDiskRefreshPeriodMs)) {
            // Released for the scan, so that stopping or asking whether the thread runs does not
            // wait for slow disks.
            guard.unlock();
            disk_table_refresh();
            last = static_cast<uint32_t>(now_ms());
            first = false;
            guard.lock();
            if (!s.running) break;
        }
        // The condition is tested before sleeping too, so a stop signalled just before the wait is
        // not missed, and a spurious wake-up does not end it.
        s.wake.wait_for(guard, std::chrono::seconds(1), [&] { return !s.running; });
    }
}

}  // namespace

// Publishes an all-zero table for a count of 0 or less, so removed disks vanish. Only the first
// six records are taken, and the sort orders just those.
int disk_table_fill(const DiskScanRecord* records, int count) {
    DiskTable table{};
    if (count <= 0) {
        table_replace(table);
        return 0;
    }
    int filled = count < kDiskTableEntries ? count : kDiskTableEntries;
    for (int i = 0; i < filled; ++i) {
        const DiskScanRecord& r = records[i];
        DiskEntry& e = table[static_cast<size_t>(i)];
        e.free_kib = static_cast<uint64_t>(r.free_bytes) / 1024;
        e.total_kib = static_cast<uint64_t>(r.total_bytes) / 1024;
        // Both sizes are rounded down to whole KiB first: 204,799,999 free bytes give 199999, not
        // enough, while 204,800,000 give 200000, which is.
        e.space_ok = e.free_kib > kDiskSpaceOkKiB ? 1 : 0;
        std::snprintf(e.mount_path, sizeof e.mount_path, "%s", r.mount_path);
        std::snprintf(e.device, sizeof e.device, "%s", r.device);
        // The check needs the path below the device root, while the entry keeps the path as it was
        // scanned.
        e.not_writable = host::device_access(host::device_path(r.mount_path), W_OK) != 0 ? 1 : 0;
        e.valid = 1;
    }
    // Largest first; only a smaller entry moves back, so equal sizes keep their scan order.
    for (int pass = 0; pass < filled - 1; ++pass)
        for (int i = 0; i < filled - 1 - pass; ++i)
            if (table[static_cast<size_t>(i)].total_kib <
                table[static_cast<size_t>(i + 1)].total_kib)
                std::swap(table[static_cast<size_t>(i)], table[static_cast<size_t>(i + 1)]);
    table_replace(table);
    return 1;
}

int disk_table_refresh() {
    // The scan fills a local buffer without holding g_table_lock, so readers are not held up while
    // disks are measured.
    std::vector<DiskScanRecord> records(kDiskScanMax);
    int count = 0;
    disk_scan(records.data(), &count);
    return disk_table_fill(records.data(), count);
}

void disk_table_clear() {
    table_replace(DiskTable{});
}

uint32_t disk_status_changes() {
    return g_status_changes.load();
}

// A slot in range but without a disk still gives an entry, with `valid` 0; callers must test that
// as well as the optional.
std::optional<DiskEntry> disk_entry_get(int i) {
    if (!in_range(i)) return std::nullopt;
    std::lock_guard<std::mutex> guard(g_table_lock);
    return g_table[static_cast<size_t>(i)];
}

int disk_valid(int i) {
    if (!in_range(i)) return 0;
    std::lock_guard<std::mutex> guard(g_table_lock);
    return g_table[static_cast<size_t>(i)].valid;
}

// An empty slot gives an empty string, not none.
std::optional<std::string> disk_mount_path(int i) {
    if (!in_range(i)) return std::nullopt;
    std::lock_guard<std::mutex> guard(g_table_lock);
    return std::string(g_table[static_cast<size_t>(i)].mount_path);
}

int disk_free_low(int i) {
    if (!in_range(i)) return 0;
    std::lock_guard<std::mutex> guard(g_table_lock);
    // An empty slot answers 1 as well, because its space_ok is 0; disk_valid tells the two cases
    // apart.
    return g_table[static_cast<size_t>(i)].space_ok == 0 ? 1 : 0;
}

void disk_scan_start() {
    ScanThread& s = scan_thread();
    std::lock_guard<std::mutex> guard(s.lock);
    // A thread that has ended but was not yet joined also blocks a new start; assigning over a
    // joinable std::thread would end the program.
    if (s.running || s.thread.joinable()) return;
    disk_table_clear();
    // Runs on the caller's thread, so the table is already filled when this function returns.
    disk_table_refresh();
    // Set before the thread exists, because scan_loop leaves at once when it finds the flag false.
    s.running = true;
    s.thread = host::thread_start(scan_loop);
    if (!s.thread.joinable()) s.running = false;  // the table stays as read above
}

void disk_scan_stop() {
    ScanThread& s = scan_thread();
    {
        // The lock is dropped again before the join: the loop needs it to wake and leave, so
        // joining while holding it would hang.
        std::lock_guard<std::mutex> guard(s.lock);
        s.running = false;
    }
    s.wake.notify_all();
    // A thread cannot join itself, so a call from the scan thread only clears the flag and
    // returns.
    if (s.thread.joinable() && s.thread.get_id() != std::this_thread::get_id()) s.thread.join();
}

bool disk_scan_running() {
    ScanThread& s = scan_thread();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.running;
}

// Erases the largest disk of a fresh scan. The device name is copied out first, so a refresh by
// the scan thread meanwhile cannot switch the target between the two commands.
void disk_format() {
    if (disk_table_refresh() != 1) return;
    std::optional<DiskEntry> first = disk_entry_get(0);
    if (!first) return;
    std::string device = first->device;
    // The name comes from the mount table: only a device path is handed on, never an option.
    if (device.empty() || device[0] != '/') {
        std::printf("disk_format: refused device name \"%s\"\n", device.c_str());
        return;
    }
    // Unmounted first, since mkfs.fat refuses a device that is still mounted.
    host::exec_argv({"umount", device});
    host::exec_argv({"mkfs.fat", "-n", "udisk", device});
}
