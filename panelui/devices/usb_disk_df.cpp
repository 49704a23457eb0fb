/*
 * Fills the USB disk table from the output of df. disk_table_fill_from_df() has the list written
 * to a file, reads it back with a size limit, lets df_lines_parse() turn its lines into records
 * and hands those to disk_table_fill(). Lines that do not parse are skipped, while a list that
 * cannot be read empties the table.
 */
#include "panelui/devices/usb_disk_df.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_output_file.h"
#include "common/regular_file.h"
#include "common/time_util.h"
#include "panelui/devices/usb_disk_table.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"

namespace {

constexpr size_t kDfFileMax = 16 * 1024;  // six lines of df need far less
constexpr uint32_t kDfWaitMs = 10;

// Runs of blanks and blanks at either end yield no empty words, so the column indexes hold however
// df pads its output.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// "1.5G" -> bytes; false for anything that is not a non-negative number with an optional unit.
bool size_bytes(const std::string& word, int64_t* bytes) {
    if (word.empty() || word.size() > 32) return false;
    double scale = 1.0;
    std::string number = word;
    // Units are powers of 1024, as df -h prints them: 1.5G is 1.5 x 1073741824 = 1610612736.
    // Without one of these letters the number counts as bytes.
    switch (word.back()) {
        case 'K':
            scale = 1024.0;
            break;
        case 'M':
            scale = 1024.0 * 1024;
            break;
        case 'G':
            scale = 1024.0 * 1024 * 1024;
            break;
        case 'T':
            scale = 1024.0 * 1024 * 1024 * 1024;
            break;
        default:
            break;
    }
    if (scale != 1.0) number.pop_back();
    // strtod() would also take leading blanks, signs, "inf" and "nan"; asking for a digit first
    // rules them out, as well as a lone unit letter.
    if (number.empty() || !(number[0] >= '0' && number[0] <= '9')) return false;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value)) return false;
    const double b = value * scale;
    // More than an exabyte is no disk: refused rather than overflowed.
    if (b < 0 || b > 1e18) return false;
    *bytes = static_cast<int64_t>(b);
    return true;
}

void copy_text(char* to, size_t size, const std::string& from) {
    std::snprintf(to, size, "%s", from.c_str());
}

// The file as a regular file of at most kDfFileMax bytes; false when it cannot be read so.
bool df_file_read(std::string* text) {
    const std::string path = host::device_path(kDfListFile);
    std::string refusal;
    const RegularFileResult result = regular_file_read_named(path, kDfFileMax, text, &refusal);
    if (!refusal.empty()) std::printf("list file %s\n", refusal.c_str());
    return result == RegularFileResult::Ok;
}

}  // namespace

int df_lines_parse(const char* text, size_t length, DiskScanRecord* records, int max) {
    if (!text || !records) return 0;
    if (max > kDfLinesMax) max = kDfLinesMax;
    int count = 0;
    int lines = 0;
    size_t pos = 0;
    // Counts lines read, not records stored: with max 6 and one bad line among the first six, at
    // most five records result.
    while (pos < length && lines < max) {
        const char* start = text + pos;
        const void* nl = std::memchr(start, '\n', length - pos);
        const size_t n =
            nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : length - pos;
        // Steps over the newline. For a last line without one, pos ends up beyond length, which
        // ends the loop.
        pos += n + 1;
        ++lines;
        const std::vector<std::string> w = words_of(std::string(start, n));
        // df prints device, size, used, available, use% and mount point, hence the indexes 0, 1, 3
        // and 5 below.
        if (w.size() < 6) continue;
        int64_t total = 0, free = 0;
        if (!size_bytes(w[1], &total) || !size_bytes(w[3], &free)) continue;
        DiskScanRecord& r = records[count];
        // The caller's array is not initialised, so fields not set below would otherwise hold
        // garbage.
        std::memset(&r, 0, sizeof r);
        copy_text(r.device, sizeof r.device, w[0]);
        copy_text(r.mount_path, sizeof r.mount_path, w[5]);
        // Works from the record's own mount path, which therefore has to be filled first.
        disk_display_name(r.mount_path, r.name, sizeof r.name);
        r.total_bytes = total;
        r.free_bytes = free;
        // df -h rounds its figures, so free may come out above total; used is then 0 rather than
        // negative.
        r.used_bytes = total > free ? total - free : 0;
        ++count;
    }
    return count;
}

int disk_table_fill_from_df() {
    // The list replaces its file whole: a link or FIFO at the name is never written through.
    command_output_to_file("df -h |grep /dev/sd", host::device_path(kDfListFile));
    delay_ms(kDfWaitMs);
    std::string text;
    if (!df_file_read(&text)) {
        std::printf("read udisk_info failed\r");
        // Without this the table would go on listing disks from an earlier scan.
        disk_table_clear();
        return 0;
    }
    DiskScanRecord records[kDfLinesMax];
    const int count = df_lines_parse(text.data(), text.size(), records, kDfLinesMax);
    // Also called with a count of 0, when no line gave a record.
    return disk_table_fill(records, count);
}
