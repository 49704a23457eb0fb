// File helpers of the control program's settings files.
//
// Every name is joined without a separator to the folder prefix
// "/run/media/udisk-mmcblk0p1/sddata/variva" (resolved below the device root). A file holds
// exactly the bytes of its record; there is no header or checksum.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The folder prefix as the device sees it.
extern const char kSettingsFilePrefix[];

// The full (device-root resolved) path of a settings file name.
std::string settings_file_path(const char* name);

// Reads the smaller of the file's size and `capacity` into `buffer` and answers the bytes read. A
// missing or unopenable file, and one that is not a regular file (a link, a FIFO), answers 0 and
// leaves the buffer untouched; a refused one is said ("settings file <path> refused: not a regular
// file (a FIFO)").
size_t read_file_whole(const char* name, void* buffer, size_t capacity);

// Replaces the file with exactly `length` bytes through atomic_write (common/atomic_write.h), so
// a failed or interrupted write leaves the previous file as it was and a link planted at the
// file or its temporary is replaced, never written through. 1 written, 0 failed.
int write_file_whole(const char* name, const void* data, size_t length);
// Why this thread's last failed write_file_whole failed: the file's name and the reason
// ("UserPref.sav: Permission denied", "...: leaves the device root (...)"); "" before any.
std::string write_file_failure();

// Removes the temporaries an interrupted save left in the settings folder (start-up); the count.
int settings_temporaries_remove();

// Result codes of the handle helpers.
constexpr int kFileOk = 0;
constexpr int kFileNotOpen = 4;    // cannot open, or no file open
constexpr int kFileBadFlags = 19;  // no usable open flag

// Open flags: bit 0 read an existing file, bit 1 or bits 2-3 write, bits 4-5 read and write;
// checked in the order bits 2-3, bit 0, bits 4-5, bit 1.
constexpr unsigned kFileRead = 0x01;
constexpr unsigned kFileWrite = 0x02;
constexpr unsigned kFileCreate = 0x08;
constexpr unsigned kFileReadWrite = 0x10;

struct FileHandle {
    FILE* file = nullptr;
};

// 0 removed, 4 failed.
int file_remove(const char* name);
// Opens a name under the folder prefix. With bit 0 a missing file answers 4; with bit 3 the file
// is created ("w") and a failed open is tried once more. Every open of a handle goes through the
// one opener of common/regular_file.h: only a regular file, never through a link at the name,
// never a FIFO or device (4 for those, and nothing is created or emptied behind a link).
int file_open_in_base(FileHandle* handle, const char* name, unsigned flags);
// Opens an absolute device path.
int file_handle_open(FileHandle* handle, const char* path, unsigned flags);
int file_handle_close(FileHandle* handle);
int file_handle_read(FileHandle* handle, void* buffer, size_t length, size_t* count_out);

// Helpers that nothing in the program calls yet (update and maintenance tools use them).
//
// Makes every missing folder of an absolute device path up to its last '/' (mode 0755; prints
// "mkdir %s error: %s\n" for one that cannot be made). 0, or -1 on the first failure.
int path_folders_make(const char* path);
// The same for the folder of the settings files.
int settings_folder_make();
// folder + "/" + name, with exactly one '/' between them.
std::string path_join(const std::string& folder, const std::string& name);
// Removes everything inside a folder tree of an absolute device path, the folder itself staying;
// a plain file is removed. Links are removed, never followed. The device root itself is refused.
// 0, or -1 when anything could not be removed.
int path_tree_clear(const char* path);
// The same for the folder of the settings files.
int settings_folder_clear();
// Removes one absolute device path (a file or an empty folder): 0 removed, 4 failed.
int path_remove(const char* path);
// Size of the open file, -1 when no file is open; seek to `offset` from the start, 0 or 4; write
// `length` bytes, the count written in *count_out, 0 or 4 when no file is open.
long file_handle_size(FileHandle* handle);
int file_handle_seek(FileHandle* handle, long offset);
int file_handle_write(FileHandle* handle, const void* data, size_t length, size_t* count_out);
// Size of a named file, 0 when missing.
size_t file_size_get(const char* name);
// The whole named file, read with its own size; empty when missing or unreadable.
std::string read_file_sized(const char* name);
// Writes `length` bytes at `offset` into an existing regular named file (opened "r+" as the
// handles are, fwrite, fflush and fdatasync); prints "wirte file %s fail\r\n" and answers 0 when
// it cannot be opened (a link or FIFO at the name) or written.
int write_file_at(const char* name, long offset, const void* data, size_t length);
