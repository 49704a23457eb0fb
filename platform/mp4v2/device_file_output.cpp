/*
 * Lets FFmpeg write through a descriptor that the program opened itself. Opening builds an
 * AVIOContext around a buffer and a small heap object, which carries the descriptor to the write
 * and seek callbacks. The muxer works through those callbacks until the close flushes, releases
 * everything and reports the first error. A context from the open must go back through that close,
 * since FFmpeg's own knows nothing of the heap object.
 */
#include "platform/mp4v2/device_file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/device_open.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int kBufferBytes = 64 * 1024;

struct FileOutput {
    int fd = -1;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBytes = const uint8_t*;
#else
using WriteBytes = uint8_t*;
#endif

int write_bytes(void* opaque, WriteBytes data, int size) {
    const int fd = static_cast<FileOutput*>(opaque)->fd;
    int done = 0;
    // One write may take less than asked, so the loop goes on from done. EINTR is retried, and a
    // write of 0 becomes EIO so that the loop cannot spin.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR(EIO);
        done += static_cast<int>(n);
    }
    return done;
}

int64_t seek_bytes(void* opaque, int64_t offset, int whence) {
    const int fd = static_cast<FileOutput*>(opaque)->fd;
    // AVSEEK_SIZE asks for the file's size without moving the position. AVSEEK_FORCE is masked out
    // below because lseek does not know it.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

AVIOContext* record_file_output_open(const std::string& path, std::string* error) {
    // Non-blocking for the open only: a FIFO planted at the name, with no reader, fails at once
    // instead of holding the recording. A device (a test's /dev/full) is written as FFmpeg would.
    const int fd = host::device_open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0666);
    if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        // Saved at once, as the close and the calls below may change errno.
        const int code = errno;
        if (fd >= 0) ::close(fd);
        if (error) {
            const std::string way = host::device_path_refusal(path);
            *error = !way.empty() ? way : path + ": " + std::strerror(code);
        }
        errno = code;
        return nullptr;
    }
    auto* file = new (std::nothrow) FileOutput;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    AVIOContext* output = file && buffer ? avio_alloc_context(buffer, kBufferBytes, 1, file,
                                                              nullptr, write_bytes, seek_bytes)
                                         : nullptr;
    if (!output) {
        av_free(buffer);
        delete file;
        ::close(fd);
        if (error) *error = path + ": out of memory";
        errno = ENOMEM;
        return nullptr;
    }
    file->fd = fd;
    return output;
}

int record_file_output_close(AVIOContext** output) {
    if (!output || !*output) return 0;
    AVIOContext* pb = *output;
    *output = nullptr;
    // The flush still calls write_bytes, so the descriptor and the FileOutput must be alive here.
    avio_flush(pb);
    int result = pb->error < 0 ? pb->error : 0;
    auto* file = static_cast<FileOutput*>(pb->opaque);
    // Freed through pb because FFmpeg may have replaced the buffer given at the open, and freeing
    // the context does not free it.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    if (file) {
        if (::close(file->fd) != 0 && result == 0) result = AVERROR(errno);
        delete file;
    }
    return result;
}
