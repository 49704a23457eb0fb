/*
 * Independent helpers that keep no state between calls: byte formatting, NAL and ADTS header work,
 * directory and clock queries, and strict number parsing.
 */
#include "mediacore/runtime/helpers.h"

#include <dirent.h>
#include <sys/sysinfo.h>

#include <cerrno>
#include <cstdlib>

#include "common/time_util.h"
#include "platform/device_open.h"

void bytes_to_hex_upper(const uint8_t* data, char* out, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
}

int64_t uptime_seconds() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return static_cast<int64_t>(info.uptime);
}

void thread_entry_hook(int, int) {}

// Reads data[4], so at least five bytes must be there. 0x65 & 0x1F gives 5, a match; 0x40 gives
// type 0, so it needs its own test on the full byte.
bool is_frame_start_nal(const uint8_t* data) {
    const uint8_t header = data[4];
    const uint8_t type = header & 0x1F;
    return type == 1 || type == 5 || type == 7 || header == 0x40 || header == 0x02;
}

// The 13-bit length is split over three bytes: 300 gives 0x80, 0x25 and 0x9F in header[3] to
// header[5]. From 8192 up it would spill into the neighbouring bits.
void adts_header_fill(uint8_t* header, int frame_length) {
    const unsigned length = static_cast<unsigned>(frame_length);
    header[0] = 0xFF;
    header[1] = 0xF1;
    header[2] = 0x4C;
    header[3] = static_cast<uint8_t>(0x80 + (length >> 11));
    header[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    header[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
    header[6] = 0xFC;
}

int dir_exists(const char* path) {
    DIR* dir = path ? host::device_opendir(path) : nullptr;
    if (!dir) return 0;
    closedir(dir);
    return 1;
}

uint32_t ms_since(uint32_t start) {
    // Unsigned subtraction survives the 32-bit wrap: start 0xFFFFFFF0 and now 0x10 give 32.
    return static_cast<uint32_t>(now_ms()) - start;
}

bool parse_bounded_int(const std::string& text, int low, int high, int* out) {
    if (text.empty() || text.size() > 12) return false;
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text.c_str(), &end, 10);
    // errno, cleared beforehand, shows overflow; the end test rejects trailing text such as "12x".
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    *out = int(value);
    return true;
}
