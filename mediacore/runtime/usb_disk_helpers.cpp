/*
 * Keeps a table of three disk slots in step with what df lists, and offers look-ups on it. A
 * refresh sends the command's output through a file, matches each line to a slot by mount folder,
 * fills that slot and clears those no line named. The watcher thread repeats this, and a plug
 * event runs the same pass in its caller's thread. Record names are built from the table; the
 * index search, command capture and FAT check work without it.
 */
#include "mediacore/runtime/usb_disk_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/command_output_file.h"
#include "common/folders.h"
#include "common/regular_file.h"
#include "common/time_util.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"
#include "platform/command_runner.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

constexpr uint32_t kRoomThresholdK = 99999;
constexpr const char* kDiskListFile = "/tmp/extendevinfo.txt";
constexpr size_t kDiskListMaxBytes = 16 * 1024;  // three disks' lines need far less
constexpr long kFatMagic = 0x4d44;               // MSDOS_SUPER_MAGIC

DiskSlot g_slots[kDiskSlots];
// Atomic because the watcher's loop reads it without taking g_watch_lock.
std::atomic<bool> g_watch_running{false};
std::mutex g_watch_lock;  // start and stop

// Never destroyed, so a watcher still running at exit does not end the program.
std::thread& watch_thread() {
    static auto* const thread = new std::thread;
    return *thread;
}

bool valid(int i) {
    return i >= 0 && i < kDiskSlots;
}

uint32_t to_word(double value) {
    // Written as a negated test so that NaN gives 0 too. The upper limit matters for large disks:
    // "5T" is 5000000000 thousand bytes, more than 32 bits hold, and stays at 0xFFFFFFFF.
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

void fill_slot(DiskSlot& slot, const std::string& size, const std::string& available,
               const std::string& folder) {
    slot.present = true;
    // The slot keeps the folder as df names it, since refresh compares it with later df lines;
    // device_path is applied at each use.
    std::snprintf(slot.mount, sizeof slot.mount, "%s", folder.c_str());
    slot.not_writable = !host::device_folder_writable(host::device_path(folder));
    // Copies, because df_size_parse may cut the unit off the text it is given.
    std::string total_text = size, free_text = available;
    double total = 0, free_value = 0;
    char unit = 0;
    df_size_parse(&total_text[0], &total, &unit);
    df_size_parse(&free_text[0], &free_value, &unit);
    slot.total_k = to_word(total);
    slot.free_k = to_word(free_value);
    // "99M" is 99000 and counts as no room; "100M" is 100000 and has room.
    slot.has_room = slot.free_k > kRoomThresholdK;
}

}  // namespace

// The last character picks the scale. "1.5G" is cut to "1.5" and gives 1500000; "931M" has no
// point, so atoll stops at the M by itself and the result is 931000. An empty text gives 0 and a
// null unit.
char df_size_parse(char* text, double* value, char* unit) {
    size_t length = std::strlen(text);
    char u = length > 0 ? text[length - 1] : '\0';
    double scale = 0;
    switch (u) {
        case 'K':
            scale = 1;
            break;
        case 'M':
            scale = 1000;
            break;
        case 'G':
            scale = 1000000;
            break;
        case 'T':
            scale = 1000000000;
            break;
        default:
            break;
    }
    double number;
    if (std::strchr(text, '.')) {
        if (length > 0) text[length - 1] = '\0';
        number = std::atof(text);
    } else {
        number = static_cast<double>(std::atoll(text));
    }
    *value = scale > 0 ? number * scale : number;
    *unit = u;
    return u;
}

const char* disk_slot_address(int i) {
    // Points into the slot table, so the text changes when a refresh refills or clears the slot.
    return valid(i) ? g_slots[i].mount : nullptr;
}
const DiskSlot* disk_slot_get(int i) {
    return valid(i) ? &g_slots[i] : nullptr;
}
int disk_slot_present(int i) {
    return valid(i) && g_slots[i].present ? 1 : 0;
}
// An empty slot answers 0 here, as not_writable starts false, so ask for presence as well.
int disk_slot_not_writable(int i) {
    return !valid(i) || g_slots[i].not_writable ? 1 : 0;
}
int disk_slot_low_space(int i) {
    return !valid(i) || !g_slots[i].has_room ? 1 : 0;
}

void disk_slots_clear() {
    for (DiskSlot& slot : g_slots)
        slot = DiskSlot{};
}

void disk_watch_refresh() {
    // The output replaces its file whole: a link or FIFO planted at the name in the shared /tmp
    // is never written through or waited on, and the file is read only as a regular file.
    const std::string path = host::device_path(kDiskListFile);
    // The grep also drops df's heading line, leaving only disk lines to parse.
    command_output_to_file("df -h |grep /run/media/sda1", path);
    delay_ms(10);
    // Slots named by this pass; the rest are cleared at the end, which is all of them when no line
    // was read.
    bool matched[kDiskSlots] = {};
    std::string list, refusal;
    regular_file_read_named(path, kDiskListMaxBytes, &list, &refusal);
    if (!refusal.empty()) LOG_I("list file %s", refusal.c_str());
    std::istringstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream columns(line);
        std::string fs, size, used, available, percent, folder;
        // Lines with fewer than six columns are skipped.
        if (!(columns >> fs >> size >> used >> available >> percent >> folder)) continue;
        int index = -1;
        // A known folder is looked for before a free slot, so a disk keeps its index while it
        // stays mounted. Slots of vanished disks are freed only after the loop: if slot 0 held A
        // and only B is listed now, B goes to slot 1 and then slot 0 is cleared.
        for (int i = 0; i < kDiskSlots && index < 0; ++i)
            if (g_slots[i].present && folder == g_slots[i].mount) index = i;
        for (int i = 0; i < kDiskSlots && index < 0; ++i)
            if (!g_slots[i].present) index = i;
        if (index < 0) break;  // more disks than slots
        fill_slot(g_slots[index], size, available, folder);
        matched[index] = true;
    }
    for (int i = 0; i < kDiskSlots; ++i)
        if (!matched[i]) g_slots[i] = DiskSlot{};
}

void disk_watch_thread() {
    while (g_watch_running) {
        disk_watch_refresh();
        delay_ms(1000);
    }
}

void disk_watch_start() {
    std::lock_guard<std::mutex> guard(g_watch_lock);
    if (g_watch_running) return;
    // A watcher stopped a moment ago may still be in its sleep: let it end first, so that two
    // never run.
    if (watch_thread().joinable()) watch_thread().join();
    disk_slots_clear();
    // Done before the thread exists, so the slots are already filled when start returns.
    disk_watch_refresh();
    // Set before the thread starts, or its loop could find the flag false and end at once.
    g_watch_running = true;
    watch_thread() = host::thread_start(disk_watch_thread);
    if (!watch_thread().joinable()) g_watch_running = false;  // the slots stay as read above
}

void disk_watch_stop() {
    std::lock_guard<std::mutex> guard(g_watch_lock);
    // Cleared before the join, which would otherwise wait forever. The watcher looks at the flag
    // between passes, so this can block for the rest of its sleep or refresh. Do not call it from
    // the watcher itself.
    g_watch_running = false;
    if (watch_thread().joinable()) watch_thread().join();
}

// Plugging and unplugging need the same work, since the refresh reads the whole state from df; the
// argument is only printed.
void udisk_ctrl_cb(int plugged) {
    console_print("==dbg %s,%d,plugin:%d ---\n", "udisk_ctrl_cb", 669, plugged);
    disk_watch_refresh();
}

bool record_file_name(int slot, bool flv, std::string& out) {
    if (!valid(slot)) return false;
    const DiskSlot& s = g_slots[slot];
    if (!s.present || s.not_writable || !s.has_room) return false;
    std::string folder = host::device_path(std::string(s.mount) + "/pemodaxV3/record");
    if (!make_folders(folder)) return false;
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024 and 01. The name
    // resolves to one second: two calls within the same second give the same name.
    std::snprintf(name, sizeof name, "/VID_%4d%02d%02d_%02d%02d%02d.%s", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  flv ? "flv" : "mp4");
    out = folder + name;
    return true;
}

int find_max_record_index(const char* folder, const char* prefix) {
    DIR* dir = host::device_opendir(folder);
    if (!dir) {
        console_print("error opendir %s!\n", folder);
        return 0;
    }
    const size_t prefix_length = std::strlen(prefix);
    int largest = 0;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix, prefix_length) != 0) continue;
        console_print("\r\t%s\n", name);
        char digits[8] = {};
        // The buffer holds seven characters and the terminator, which cuts off the extension:
        // "VID_abc0000012.mp4" gives "0000012", so 12. The offset is fixed at 7 whatever the
        // prefix length; shorter names count as 0.
        if (std::strlen(name) > 7) std::snprintf(digits, sizeof digits, "%s", name + 7);
        int number = std::atoi(digits);
        if (number > largest) largest = number;
        // The last index that fits seven digits sets the running maximum back to 0, and names read
        // after it count from there.
        if (number == 9999999) largest = 0;
        console_print("==dbg %s,%d,max_index:%d\n", digits, number, largest);
    }
    closedir(dir);
    return largest;
}

int returned_value_from_popen_command(const char* command, char* out, int capacity) {
    static const char kName[] = "returned_value_from_popen_command";
    if (!command || !out || capacity <= 0) {
        console_print("param error:%s, %d\n", kName, 382);
        return -1;
    }
    bool started = false;
    std::string output = host::shell_capture(command, &started);
    // Tells a command that could not be started from one that printed nothing, which succeeds with
    // an empty text.
    if (!started) {
        console_print("popen error:%s, %d, %s\n", kName, 388, command);
        return -1;
    }
    // Keeps the newline for pop_back to remove: "abc\n" is four characters here and "abc"
    // afterwards.
    std::string line = output.substr(
        0, output.find('\n') == std::string::npos ? output.size() : output.find('\n') + 1);
    if (line.size() > 99) line.resize(99);
    if (!line.empty()) line.pop_back();
    console_print("buf:%s, %d\n", line.c_str(), static_cast<int>(line.size()));
    // The terminator needs room as well: ten characters take a capacity of 11.
    if (static_cast<int>(line.size()) >= capacity) {
        console_print("error:%s, %d\n", kName, 401);
        return -1;
    }
    std::memcpy(out, line.c_str(), line.size() + 1);
    return 0;
}

int check_if_disk_fat32(const char* mount_folder) {
    // Asked of the kernel directly: the folder never becomes part of a command line.
    struct statfs info {};
    // A null folder takes the same -1 path as one that cannot be opened. O_PATH is enough for
    // fstatfs and asks for no read access.
    const int fd = mount_folder
                       ? host::device_open(host::device_path(mount_folder), O_PATH | O_DIRECTORY)
                       : -1;
    const bool measured = fd >= 0 && fstatfs(fd, &info) == 0;
    if (fd >= 0) ::close(fd);
    if (!measured) {
        console_print("check_if_disk_fat32 error\n");
        return -1;
    }
    // The magic does not tell the FAT width, so FAT16 answers 0 as well.
    return info.f_type == kFatMagic ? 0 : -1;
}
