/*
 * Ends a file whose last unit may be incomplete, in steps from the least to the most drastic
 * answer. The path overload opens the file and hands its descriptor to the other one, which asks
 * the format's whole_end callback how many bytes are sound. That length decides the outcome: zero
 * removes the file, the full size leaves it as it is, and a length between them truncates it.
 */
#include "mediacore/runtime/file_cut_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mediacore/runtime/logger.h"
#include "platform/device_open.h"

FileCutBack cut_back_to_whole_units(int fd, const char* path, const char* unit,
                                    const WholeUnitsEnd& whole_end, uint64_t* kept) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileCutBack::LeftAlone;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // pread leaves the descriptor's own position alone, and a short read counts as a failure, so
    // whole_end never parses bytes that were not filled.
    const uint64_t keep = whole_end(size, [fd](uint64_t offset, uint8_t* out, size_t length) {
        return ::pread(fd, out, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
    });
    // Clamped to the real size: if whole_end answers 1200 for a 1000-byte file, 1000 is reported
    // and the file counts as whole.
    if (kept) *kept = keep < size ? keep : size;
    if (keep == 0) {
        // Not even the header is whole: there is no picture in it to keep.
        if (!path || host::device_remove(path) != 0) {
            LOG_I("record %s: nothing in it is whole, and it stays: %s", path ? path : "",
                  std::strerror(errno));
            return FileCutBack::LeftAlone;
        }
        LOG_I("record %s: removed, nothing in it was whole (%llu bytes)", path,
              static_cast<unsigned long long>(size));
        return FileCutBack::Removed;
    }
    if (keep >= size) return FileCutBack::Whole;
    if (::ftruncate(fd, static_cast<off_t>(keep)) != 0) {
        LOG_I("record %s: cannot cut it back to its last whole %s: %s", path ? path : "", unit,
              std::strerror(errno));
        // The file still has its old length, so the value stored above is put right.
        if (kept) *kept = size;
        return FileCutBack::LeftAlone;
    }
    LOG_I("record %s: cut back to its last whole %s (%llu of %llu bytes)", path ? path : "", unit,
          static_cast<unsigned long long>(keep), static_cast<unsigned long long>(size));
    return FileCutBack::CutBack;
}

FileCutBack cut_back_to_whole_units(const char* path, const char* unit,
                                    const WholeUnitsEnd& whole_end, uint64_t* kept) {
    if (!path) return FileCutBack::LeftAlone;
    // Not followed through a link, and a device or a pipe is never opened for writing here.
    const int fd = host::device_open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0) return FileCutBack::LeftAlone;
    const FileCutBack result = cut_back_to_whole_units(fd, path, unit, whole_end, kept);
    ::close(fd);
    return result;
}
