/*
 * Reads, replaces and removes settings files by short name, and lends out a stdio stream through
 * FileHandle for access in pieces. Whole records go from settings_file_path to the regular-file
 * opener or to atomic_write. Handles turn their flags into a stdio mode first, and open_stream
 * then picks the matching opener call. A handle owns its stream until file_handle_close, and the
 * text of the last failed write is kept per thread.
 */
#include "panelui/settings/settings_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/appliance_story.h"
#include "common/atomic_write.h"
#include "common/regular_file.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

const char kSettingsFilePrefix[] = "/run/media/udisk-mmcblk0p1/sddata/variva";

namespace {

// The first match wins, so mixed flags resolve by order: 0x09 gives "w" and empties the file
// although bit 0 is set, 0x11 gives "r", and 0x12 gives "r+".
const char* mode_for(unsigned flags) {
    if (flags & 0x0C) return "w";
    if (flags & kFileRead) return "r";
    if (flags & 0x30) return "r+";
    if (flags & kFileWrite) return "w";
    return nullptr;
}

std::string settings_folder_path() {
    // The prefix ends in the start of the file names, not in a folder, so cutting at the last '/'
    // turns ".../sddata/variva" into ".../sddata".
    const std::string prefix = settings_file_path("");
    return prefix.substr(0, prefix.rfind('/'));
}

}  // namespace

std::string settings_file_path(const char* name) {
    return host::device_path(std::string(kSettingsFilePrefix) + name);
}

size_t read_file_whole(const char* name, void* buffer, size_t capacity) {
    std::string path = settings_file_path(name);
    // Only a regular file is read: a link (to anything) or a FIFO is refused like a bad file, and
    // the open never waits for a FIFO's writer.
    RegularFileResult why = RegularFileResult::Ok;
    uint64_t file_size = 0;
    const int fd = regular_file_open(path, UINT64_MAX, &why, &file_size);
    // A missing file is an ordinary answer and stays quiet; other failures are printed below.
    if (fd < 0 && why == RegularFileResult::Missing) return 0;
    FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!f) {
        // fdopen takes over the descriptor only when it succeeds, so after a failure it is still
        // ours to close.
        if (fd >= 0) close(fd);
        std::printf("open file %s error\n", path.c_str());
        if (why != RegularFileResult::Ok)
            std::printf("settings file %s refused: %s\n", path.c_str(),
                        regular_file_refusal(path, why).c_str());
        return 0;
    }
    size_t size = static_cast<size_t>(file_size);
    // A short file fills only the front of the buffer: 100 bytes read for a capacity of 636 leave
    // the other 536 as they were, and no error is printed. Callers must check the record
    // themselves.
    size_t want = size < capacity ? size : capacity;
    size_t got = want ? std::fread(buffer, 1, want, f) : 0;
    // Measured against `want`, not the file size, so a file larger than the buffer is not
    // reported.
    if (got < want)
        std::printf("read file %s size error: fileSize=%d, readSize=%d\r\n", path.c_str(),
                    static_cast<int>(size), static_cast<int>(got));
    std::fclose(f);
    return got;
}

namespace {
thread_local std::string t_write_failure;
}  // namespace

int write_file_whole(const char* name, const void* data, size_t length) {
    const std::string path = settings_file_path(name);
    int error = 0;
    if (atomic_write(path, data, length, &error)) return 1;
    std::printf("open file %s error\n", path.c_str());
    // The write is tried once more before giving up; the reason reported below is taken after this
    // second attempt.
    if (atomic_write(path, data, length, &error)) return 1;
    const std::string why = atomic_write_error_text(path, error);
    std::printf("open file %s error: %s\n", path.c_str(), why.c_str());
    std::printf("open file %s fail\r\n", name);
    // A later success does not clear this text, so it describes the latest call only right after
    // that call answered 0.
    t_write_failure = std::string(name) + ": " + why;
    // Whoever saved (a page, the auto-save, a reset, the remote), the story hears why the card
    // did not take the file; a save that keeps failing is a condition, told once a period.
    story_refusal("settings file " + t_write_failure + ": not saved");
    return 0;
}

std::string write_file_failure() {
    return t_write_failure;
}

int settings_temporaries_remove() {
    const std::string prefix = settings_file_path("");
    // Passing the part after the last '/' ("variva") as the name prefix keeps the removal to this
    // program's own files in the folder.
    return atomic_write_leftovers_remove(settings_folder_path(),
                                         prefix.substr(prefix.rfind('/') + 1));
}

int file_remove(const char* name) {
    return host::device_remove(settings_file_path(name)) == 0 ? kFileOk : kFileNotOpen;
}

namespace {

// The handle's stream over the one safe opener: never through a link, never a FIFO or device.
FILE* open_stream(const std::string& path, const char* mode) {
    // "w" creates or empties the file, while the remaining mode, "r+", needs one that exists. The
    // emptying has to happen in the opener, because fdopen with "w" does not truncate.
    const bool reads = std::strcmp(mode, "r") == 0;
    const int fd =
        reads ? regular_file_open(path, UINT64_MAX, nullptr)
              : regular_file_open_write(path,
                                        std::strcmp(mode, "w") == 0 ? RegularFileWrite::CreateEmpty
                                                                    : RegularFileWrite::Existing,
                                        nullptr);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
}

}  // namespace

int file_handle_open(FileHandle* handle, const char* path, unsigned flags) {
    if (!handle || !path) return kFileNotOpen;
    const char* mode = mode_for(flags);
    // Checked before the old stream is closed, so bad flags leave the handle as it was. A failed
    // open further down leaves it empty.
    if (!mode) return kFileBadFlags;
    if (handle->file) file_handle_close(handle);
    handle->file = open_stream(host::device_path(path), mode);
    return handle->file ? kFileOk : kFileNotOpen;
}

int file_open_in_base(FileHandle* handle, const char* name, unsigned flags) {
    if (!handle || !name) return kFileNotOpen;
    std::string path = settings_file_path(name);
    // Only bit 3 gets the second try; 0x04 alone also means "w" but takes the single open at the
    // end.
    if (flags & kFileCreate) {
        if (handle->file) file_handle_close(handle);
        handle->file = open_stream(path, "w");
        if (!handle->file) handle->file = open_stream(path, "w");
        return handle->file ? kFileOk : kFileNotOpen;
    }
    // Mirrors the order in mode_for: true exactly when the mode will be "r".
    bool reads_existing = !(flags & 0x0C) && (flags & kFileRead);
    // A name the opener refuses on its way goes on to the open, which says why.
    struct stat st {};
    if (reads_existing && host::device_stat(path, &st) != 0 && errno != ELOOP && errno != EXDEV)
        return kFileNotOpen;
    return file_handle_open(handle, path.c_str(), flags);
}

int file_handle_close(FileHandle* handle) {
    if (!handle || !handle->file) return kFileNotOpen;
    std::fclose(handle->file);
    // Clearing the pointer makes a second close answer kFileNotOpen instead of closing the stream
    // twice.
    handle->file = nullptr;
    return kFileOk;
}

int file_handle_read(FileHandle* handle, void* buffer, size_t length, size_t* count_out) {
    if (!handle || !handle->file) return kFileNotOpen;
    // A short read, at the end of the file for instance, still answers kFileOk; only the count
    // shows it.
    size_t got = std::fread(buffer, 1, length, handle->file);
    if (count_out) *count_out = got;
    return kFileOk;
}
