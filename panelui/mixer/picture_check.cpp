/*
 * Decides whether a picture file can be shown by reading and decoding it whole, and keeps the
 * answer per path so that asking again costs one stat. picture_check compares the file's identity
 * and the limits with the kept answer and returns it when they agree; otherwise a regular file is
 * decoded and its answer kept. One mutex guards the kept answers and is not held while decoding,
 * so a slow picture does not block other threads.
 */
#include "panelui/mixer/picture_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "common/regular_file.h"
#include "platform/device_open.h"
#include "platform/png/png_read.h"

namespace {

// A kept answer holds while the file is the same one, unchanged, and the limit is the same.
struct Kept {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec changed;
    int max_width;
    int max_height;
    PictureCheck check;
};

constexpr size_t kKeptMax = 64;  // pictures 1-10 of three layers, with room to spare
std::mutex g_lock;
std::map<std::string, Kept> g_kept;

bool same(const Kept& k, const struct stat& st, int max_width, int max_height) {
    return k.device == st.st_dev && k.inode == st.st_ino && k.size == st.st_size &&
           k.changed.tv_sec == st.st_mtim.tv_sec && k.changed.tv_nsec == st.st_mtim.tv_nsec &&
           k.max_width == max_width && k.max_height == max_height;
}

std::string size_text(uint32_t w, uint32_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// Reads and decodes the file (a regular file, checked again on the open descriptor).
PictureCheck decode(const std::string& path, int max_width, int max_height) {
    PictureCheck c;
    std::string bytes;
    const RegularFileResult read = regular_file_read(path, kPictureMaxBytes, &bytes);
    if (read == RegularFileResult::Missing) {
        c.missing = true;
        c.problem = "is missing";
        return c;
    }
    if (read == RegularFileResult::NotRegular) {
        const char* kind = file_kind_text(path);
        c.problem = std::string("is ") + (kind ? kind : "no regular file") + ", not a picture file";
        return c;
    }
    if (read == RegularFileResult::TooLarge) {
        c.problem = "is larger than " + std::to_string(kPictureMaxBytes >> 20) + " MB";
        return c;
    }
    if (read != RegularFileResult::Ok) {
        c.problem = "cannot be read";
        return c;
    }
    PngPicture p;
    // Negative limits are raised to 0 before the cast, since -1 as unsigned would become
    // 4294967295 and let any size pass.
    const PngResult result =
        png_read(bytes.data(), bytes.size(), static_cast<uint32_t>(std::max(max_width, 0)),
                 static_cast<uint32_t>(std::max(max_height, 0)), PngRead::Check, &p);
    // Copied before the result is looked at, so a refused picture still carries the size that was
    // read.
    c.width = static_cast<int>(p.width);
    c.height = static_cast<int>(p.height);
    switch (result) {
        case PngResult::Ok:
            break;
        case PngResult::NotPng:
            c.problem = "is not a PNG picture";
            return c;
        case PngResult::Damaged:
            c.problem = "cannot be decoded (damaged or cut short: " + p.detail + ")";
            return c;
        case PngResult::TooLarge:
            c.problem =
                "is " + size_text(p.width, p.height) + ", bigger than the output's " +
                size_text(static_cast<uint32_t>(max_width), static_cast<uint32_t>(max_height));
            return c;
    }
    // One short side is enough: 9 x 200 is refused.
    if (c.width < kPictureSideMin || c.height < kPictureSideMin)
        c.problem = "is " + size_text(p.width, p.height) + ", smaller than " +
                    size_text(kPictureSideMin, kPictureSideMin);
    return c;
}

}  // namespace

PictureCheck picture_check(const std::string& path, int max_width, int max_height) {
    struct stat st {};
    // This answer is not kept, so a file that appears later is seen on the next call.
    if (host::device_stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return decode(path, max_width, max_height);  // says what is there, if anything
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = g_kept.find(path);
        if (it != g_kept.end() && same(it->second, st, max_width, max_height))
            return it->second.check;
    }
    const PictureCheck c = decode(path, max_width, max_height);
    std::lock_guard<std::mutex> hold(g_lock);
    // A full map is emptied whole; pictures still in use are decoded once more when next asked
    // for.
    if (g_kept.size() >= kKeptMax) g_kept.clear();
    // Kept under the stat taken before decoding: a file rewritten meanwhile with another time or
    // size no longer matches, so the next call decodes it again.
    g_kept[path] = Kept{st.st_dev, st.st_ino, st.st_size, st.st_mtim, max_width, max_height, c};
    return c;
}

void picture_checks_forget() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_kept.clear();
}
