// The end of a file whose writer met a failed write (a full or failing disk): its last unit (an
// MP4 fragment, an FLV tag, a TS frame) may be there in part only, and players complain about it
// or read past the pictures. Every writer ends such a file here: it is cut back to the end of its
// last whole unit, which the writer's format finds, so players read it to its end. A file that
// holds not even its whole header has no picture to keep and is removed. A writer whose writes
// all went through does not come here, and a path that names no regular file is left alone.
//
// Runs on the thread that closes the file; reads the file's box or tag headers only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads `length` bytes at `offset` into `out`; false when they are not all there.
using FileReadAt = std::function<bool(uint64_t offset, uint8_t* out, size_t length)>;
// The length a file of `file_size` bytes keeps: the end of its last whole unit (its header alone
// when no unit is whole); 0 when not even its header is whole.
using WholeUnitsEnd = std::function<uint64_t(uint64_t file_size, const FileReadAt& read_at)>;

enum class FileCutBack {
    Whole,     // the file already ends at a unit's end
    CutBack,   // cut back to the end of its last whole unit
    Removed,   // nothing in it was whole
    LeftAlone  // no regular file, or it could not be read or cut
};

// For a file still open as `fd` (named `path`): cuts it with the open descriptor. `unit` names
// the unit in the log line ("fragment", "tag", "frame"); `kept` gets the length the file keeps.
FileCutBack cut_back_to_whole_units(int fd, const char* path, const char* unit,
                                    const WholeUnitsEnd& whole_end, uint64_t* kept = nullptr);
// The same for a file its writer has closed.
FileCutBack cut_back_to_whole_units(const char* path, const char* unit,
                                    const WholeUnitsEnd& whole_end, uint64_t* kept = nullptr);
