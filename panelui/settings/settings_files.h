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
// missing or unopenable file answers 0 and leaves the buffer untouched.
size_t read_file_whole(const char* name, void* buffer, size_t capacity);

// Replaces the file with exactly `length` bytes: written to a temporary file in the same folder,
// flushed and synced, then renamed over the old one, so a failed or interrupted write leaves the
// previous file as it was. 1 written, 0 failed.
int write_file_whole(const char* name, const void* data, size_t length);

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
// is created ("w") and a failed open is tried once more.
int file_open_in_base(FileHandle* handle, const char* name, unsigned flags);
// Opens an absolute device path.
int file_handle_open(FileHandle* handle, const char* path, unsigned flags);
int file_handle_close(FileHandle* handle);
int file_handle_read(FileHandle* handle, void* buffer, size_t length, size_t* count_out);
