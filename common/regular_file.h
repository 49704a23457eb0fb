// The one way to read a file that came from outside (a USB disk, an SD card a user may have
// written): only a regular file is opened, never through a link, and never a FIFO, device or
// folder, so a planted FIFO cannot stall the reader and a link cannot lead it elsewhere; a file
// above the caller's size limit is refused before anything is read. The open is O_NOFOLLOW and
// O_NONBLOCK, and the kind and size are taken with fstat on the open descriptor, so what is checked
// is what is read. A device path is resolved below the device root with no link at any name on
// its way (platform/device_open.h). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class RegularFileResult {
    Ok,
    Missing,     // no such file
    NotRegular,  // a link, FIFO, device, socket or folder
    TooLarge,    // more bytes than the caller takes
    Unreadable,  // exists but cannot be opened or read
    LeavesRoot,  // a folder on its way is a link, or a ".." (device_open.h)
};

// What a refusal says in a log line ("not a regular file", ...).
const char* regular_file_result_text(RegularFileResult result);
// The same with what stands at `path` where it is not a regular file: "not a regular file (a
// FIFO)", "not a regular file (a link)"; with the name that leaves the root: "leaves the device
// root (/tmp on its way is a link)"; the plain text otherwise.
std::string regular_file_refusal(const std::string& path, RegularFileResult result);

// Opens `path` for reading when it is a regular file of at most `max_bytes`; the descriptor
// (close-on-exec, blocking again) or -1 with `result` saying why. `size` receives the file's size.
int regular_file_open(const std::string& path, uint64_t max_bytes, RegularFileResult* result,
                      uint64_t* size = nullptr);

// How regular_file_open_write opens.
enum class RegularFileWrite {
    CreateEmpty,  // made when missing, emptied when there ("w")
    Existing,     // an existing file, read and written in place ("r+")
};

// Opens `path` for writing the way regular_file_open opens for reading: only a regular file,
// never through a link planted at the name, never a FIFO, device or folder standing there, and
// never waiting for a FIFO's reader; a file is emptied only once it is known to be a regular one.
// The descriptor (close-on-exec, blocking again) or -1 with `result` saying why.
int regular_file_open_write(const std::string& path, RegularFileWrite how,
                            RegularFileResult* result);

// Reads the whole of a regular file of at most `max_bytes` into `text` (a file that grows while
// it is read is cut at `max_bytes` and refused as TooLarge).
RegularFileResult regular_file_read(const std::string& path, size_t max_bytes, std::string* text);

// regular_file_read for a file a program reads by name (a settings record, profile or list), with
// the text its log line needs: for a refusal other than a missing file `refusal` holds "<path>
// refused: not a regular file (a FIFO)" (or the size or read error); empty otherwise.
RegularFileResult regular_file_read_named(const std::string& path, size_t max_bytes,
                                          std::string* text, std::string* refusal);

// True when `path` names a regular file itself (lstat: a link to one does not count).
bool regular_file_is(const std::string& path);

// What is at `path` itself (lstat), for a log line that says what was refused: "a link", "a FIFO",
// "a folder", "a device", "a socket", "a regular file"; nullptr when nothing is there.
const char* file_kind_text(const std::string& path);
