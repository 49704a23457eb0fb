/*
 * Brings a V4L2 camera from its path to running frames: uvc_video_init opens the node, sets format
 * and rate, maps and queues the buffers, turns the stream on and only then starts the capture
 * thread. That thread waits for a filled buffer, lends it to the callback and queues it again
 * until `running` falls or something fails. Other threads steer it through the atomic flags in
 * videoDev. No lock guards the descriptor or the buffer table, so the thread must have ended
 * before they are released.
 */
#include "mediacore/inputs/uvc/uvc_video_dev.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/thread_start.h"
#include "platform/v4l2/v4l2_ops.h"

namespace {

// The loop divides its frame count by 10, which is this span in seconds, so the two must change
// together.
constexpr int64_t kRateReportMs = 10000;

// The steady clock does not jump when the wall time is set, so the difference of two readings is a
// true span.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every ioctl is repeated while a signal interrupts it.
int video_xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ops().ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    // After -1, errno is still that of the last attempt; callers read it to tell EINVAL, EIO and
    // EAGAIN apart.
    return r;
}

// The first character sits in the lowest byte: 0x34363248 gives H, 2, 6, 4 for i from 0 to 3.
char video_fourcc_char(uint32_t fourcc, int i) {
    return char((fourcc >> (8 * i)) & 0xFF);
}

// Meaningful only after query_capabilities has chosen buf_type; before that it is 0 and reads as
// single-plane.
bool multi_plane(const videoDev* dev) {
    return dev->buf_type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
}

// Callers pass uninitialised locals, so both structs are cleared here. With multi-plane capture
// `length` is the number of planes, not bytes, and `b` points at the caller's plane, which must
// live as long as `b` is used.
void prepare_buffer(const videoDev* dev, v4l2_buffer* b, v4l2_plane* plane, unsigned index) {
    memset(b, 0, sizeof *b);
    b->type = dev->buf_type;
    b->memory = V4L2_MEMORY_MMAP;
    b->index = index;
    if (multi_plane(dev)) {
        memset(plane, 0, sizeof *plane);
        b->m.planes = plane;
        b->length = 1;
    }
}

// Unmaps what is mapped and frees the table; stops at the first unmap that fails, as the table
// then no longer tells what is mapped.
void release_buffers(videoDev* dev) {
    for (unsigned i = 0; dev->buffers && i < dev->buffer_count; ++i) {
        // A table filled only in part is fine: calloc left the later entries null, and they are
        // skipped.
        if (!dev->buffers[i].start) continue;
        printf("==dbg videoDev->v4lBuf[i].length:%d --\n", int(dev->buffers[i].length));
        if (v4l2_ops().munmap(dev->buffers[i].start, dev->buffers[i].length) == -1) {
            printf("MUNMMAP FAILD\r");
            break;
        }
        dev->buffers[i].start = nullptr;
    }
    // With the pointer and the count cleared, a second call does nothing.
    free(dev->buffers);
    dev->buffers = nullptr;
    dev->buffer_count = 0;
}

// Streaming goes off first, so the driver no longer fills buffers that are about to be unmapped. A
// step that fails is only reported and the next one still runs. No capture thread may be using the
// device.
void stop_and_close(videoDev* dev) {
    v4l2_buf_type type = v4l2_buf_type(dev->buf_type);
    if (dev->fd < 0 || video_xioctl(dev->fd, VIDIOC_STREAMOFF, &type) == -1)
        printf("%s VIDIOC_STREAMOFF\r\n", dev->slot.path);
    release_buffers(dev);
    if (dev->fd >= 0 && v4l2_ops().close(dev->fd) == -1) printf("close v4l2 failed\r");
    dev->fd = -1;
}

// Runs before the other setup steps, because it chooses the buf_type that all their requests
// carry.
int query_capabilities(videoDev* dev) {
    v4l2_capability cap{};
    if (video_xioctl(dev->fd, VIDIOC_QUERYCAP, &cap) == -1) {
        if (errno == EINVAL)
            printf("%s is no V4L2 device\n", dev->slot.path);
        else
            printf("%s VIDIOC_QUERYCAP failed\n", dev->slot.path);
        return kUvcSetupFailed;
    }
    // The version packs three numbers, one to a byte: 0x00060102 prints as 6.1.2.
    printf("Driver Name:%s\nCard Name:%s\nBus info:%s\nDriver Version:%u.%u.%u\n", cap.driver,
           cap.card, cap.bus_info, (cap.version >> 16) & 0xFF, (cap.version >> 8) & 0xFF,
           cap.version & 0xFF);
    printf("VIDIOC_QUERYCAP driver=%s\n", cap.driver);
    printf("VIDIOC_QUERYCAP card=%s\n", cap.card);
    printf("VIDIOC_QUERYCAP version=%d\n", int(cap.version));
    printf("VIDIOC_QUERYCAP capabilities=0x%08x,0x%08x,0x%08x\n", cap.capabilities,
           cap.capabilities & V4L2_CAP_VIDEO_CAPTURE, cap.capabilities & V4L2_CAP_STREAMING);
    printf("VIDIOC_QUERYCAP device_caps=0x%08x\n", cap.device_caps);
    if (!(cap.capabilities & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE))) {
        printf("%s is no video capture device\n", dev->slot.path);
        return kUvcSetupFailed;
    }
    if (!(cap.capabilities & V4L2_CAP_STREAMING)) {
        printf("%s does not support streaming i/o\n", dev->slot.path);
        return kUvcSetupFailed;
    }
    // A driver that reports both kinds is used single-plane. The check above let through only
    // these two, so the other branch is certain to be multi-plane.
    if (cap.capabilities & V4L2_CAP_VIDEO_CAPTURE) {
        printf("V4L2_CAP_VIDEO_CAPTURE is  a video capture device, capabilities: %x\n",
               cap.capabilities);
        dev->buf_type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    } else {
        printf("V4L2_CAP_VIDEO_CAPTURE_MPLANE is  a video capture device, capabilities: %x\n",
               cap.capabilities);
        dev->buf_type = V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    }
    return kUvcSetupOk;
}

// Sends the chosen size and pixel format through whichever half of the format union belongs to
// buf_type.
int set_format(videoDev* dev) {
    const uvc_video_mode& m = dev->mode;
    printf("==dbg %s,%d,(%d,%d-%c%c%c%c)\n", "init_input_video_dev", __LINE__, int(m.width),
           int(m.height), video_fourcc_char(m.fourcc, 0), video_fourcc_char(m.fourcc, 1),
           video_fourcc_char(m.fourcc, 2), video_fourcc_char(m.fourcc, 3));
    v4l2_format fmt{};
    fmt.type = dev->buf_type;
    uint32_t width, height;
    if (multi_plane(dev)) {
        fmt.fmt.pix_mp.width = m.width;
        fmt.fmt.pix_mp.height = m.height;
        fmt.fmt.pix_mp.pixelformat = m.fourcc;
        fmt.fmt.pix_mp.field = V4L2_FIELD_ANY;
    } else {
        fmt.fmt.pix.width = m.width;
        fmt.fmt.pix.height = m.height;
        fmt.fmt.pix.pixelformat = m.fourcc;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
    }
    if (video_xioctl(dev->fd, VIDIOC_S_FMT, &fmt) == -1) {
        printf("VIDIOC_S_FMT failed");
        return kUvcSetupFailed;
    }
    // The driver writes the size it really set into the same struct, so it is read back after the
    // call. Asked for 1920x1080 and answered with 1280x720, the setup is refused.
    width = multi_plane(dev) ? fmt.fmt.pix_mp.width : fmt.fmt.pix.width;
    height = multi_plane(dev) ? fmt.fmt.pix_mp.height : fmt.fmt.pix.height;
    // The decoder is set up for the size asked; another size is refused.
    if (width != m.width || height != m.height) return kUvcSetupRefused;
    return kUvcSetupOk;
}

// The rate is a wish, not a condition: a failure here is printed and the setup goes on. The
// current parameters are fetched first, so that setting the interval sends the driver's other
// fields back as they were.
void set_rate(videoDev* dev) {
    v4l2_streamparm parm{};
    parm.type = dev->buf_type;
    if (video_xioctl(dev->fd, VIDIOC_G_PARM, &parm) == -1) fprintf(stderr, "VIDIOC_G_PARM faild\n");
    printf("src numerator=%d\n", int(parm.parm.capture.timeperframe.numerator));
    printf("src denominator=%d\n", int(parm.parm.capture.timeperframe.denominator));
    const int rate = int(dev->mode.fps);  // 29.97 asks for 1/29
    parm.type = dev->buf_type;
    // The interval is the time of one frame, so 30 frames a second is 1/30.
    parm.parm.capture.timeperframe.numerator = 1;
    // Keeps the denominator from being zero: a rate of 0.5 truncates to 0 and asks for 1/1.
    parm.parm.capture.timeperframe.denominator = uint32_t(rate > 0 ? rate : 1);
    if (video_xioctl(dev->fd, VIDIOC_S_PARM, &parm) == -1) fprintf(stderr, "VIDIOC_S_PARM faild\n");
    // The driver may have put its own interval into the struct; this prints what it answered.
    printf("dst numerator=%d\n", int(parm.parm.capture.timeperframe.numerator));
    printf("dst denominator=%d\n", int(parm.parm.capture.timeperframe.denominator));
    const uvc_video_mode& m = dev->mode;
    printf("==dbg will capture type:%d-%s-%s %c%c%c%c-%dx%d@%02f\n", int(dev->buf_type),
           dev->slot.path, dev->slot.card, video_fourcc_char(m.fourcc, 0),
           video_fourcc_char(m.fourcc, 1), video_fourcc_char(m.fourcc, 2),
           video_fourcc_char(m.fourcc, 3), int(m.width), int(m.height), double(m.fps));
}

// Asks the driver for its buffers and maps each one. A return in mid-loop leaves the earlier
// mappings in the table, where init_input_video_dev has them released.
int map_buffers(videoDev* dev) {
    v4l2_requestbuffers req{};
    req.count = kUvcBufferCount;
    req.type = dev->buf_type;
    req.memory = V4L2_MEMORY_MMAP;
    if (video_xioctl(dev->fd, VIDIOC_REQBUFS, &req) == -1) {
        if (errno == EINVAL)
            printf("%s does not support memory mapping\n", dev->slot.path);
        else
            printf("VIDIOC_REQBUFS\r");
        return kUvcSetupRefused;
    }
    // The driver may change req.count, so the table follows its answer, not the number asked. At
    // least one entry is allocated, because calloc of zero entries may return null and would look
    // like a lack of memory.
    dev->buffers = static_cast<v4lBuf*>(calloc(req.count ? req.count : 1, sizeof(v4lBuf)));
    if (!dev->buffers) {
        printf("Out of memory");
        return kUvcSetupRefused;
    }
    // Set before the first mapping, so that release_buffers can walk the table if a later one
    // fails.
    dev->buffer_count = req.count;
    for (unsigned i = 0; i < req.count; ++i) {
        v4l2_buffer b;
        v4l2_plane plane;
        prepare_buffer(dev, &b, &plane, i);
        if (video_xioctl(dev->fd, VIDIOC_QUERYBUF, &b) == -1) {
            printf("VIDIOC_QUERYBUF\r");
            return kUvcSetupRefused;
        }
        // Multi-plane answers carry the byte length and the offset in the plane; `b.length` is the
        // plane count there.
        const size_t length = multi_plane(dev) ? plane.length : b.length;
        const off_t offset = multi_plane(dev) ? off_t(plane.m.mem_offset) : off_t(b.m.offset);
        void* start =
            v4l2_ops().mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, dev->fd, offset);
        if (start == MAP_FAILED) {
            printf("MMAP FAILD\r");
            return kUvcSetupRefused;
        }
        dev->buffers[i].start = start;
        // Kept for munmap and as the upper limit for the bytes handed to the callback.
        dev->buffers[i].length = length;
    }
    return kUvcSetupOk;
}

// The buffers are queued before the stream is turned on, so the driver has somewhere to put the
// first frames. A queued buffer belongs to the driver until it is dequeued.
int start_streaming(videoDev* dev) {
    printf("====================dbg %s,%d,%d-%s===================\n", "init_input_video_dev",
           __LINE__, int(dev->slot.number), dev->slot.path);
    for (unsigned i = 0; i < kUvcBufferCount; ++i) {
        v4l2_buffer b;
        v4l2_plane plane;
        prepare_buffer(dev, &b, &plane, i);
        if (video_xioctl(dev->fd, VIDIOC_QBUF, &b) == -1) {
            printf("==%s,VIDIOC_QBUF\n", "init_input_video_dev");
            return kUvcSetupFailed;
        }
    }
    v4l2_buf_type type = v4l2_buf_type(dev->buf_type);
    if (video_xioctl(dev->fd, VIDIOC_STREAMON, &type) == -1) {
        printf("%s VIDIOC_STREAMON failed\r\n", dev->slot.path);
        return kUvcSetupFailed;
    }
    // A hold left standing would keep the loop from reading the new stream.
    dev->capture_held = 0;
    return kUvcSetupOk;
}

// The flag counts for H.264 only; in other formats each frame stands alone or is passed on
// regardless.
bool wants_key_frame(const videoDev* dev) {
    return dev->wait_key_frame && dev->mode.fourcc == uvc_fourcc("H264");
}

}  // namespace

// Only the first unit is looked at. 00 00 00 01 67 is accepted, as 0x67 & 0x0F is 7; 00 00 00 01
// 41 gives 1 and is not. A buffer opening with the short start code 00 00 01 is not accepted
// either.
bool uvc_buffer_starts_key_frame(const uint8_t* d, size_t n) {
    if (!d || n < 5 || d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 1) return false;
    const int type = d[4] & 0x0F;
    return type == 5 || type == 7 || type == 8;
}

// The path is examined before it is opened, so that a missing node and a path that is no character
// device get results of their own.
int open_input_video_dev(videoDev* dev) {
    printf("open_input_video_dev dev name:%s \n", dev->slot.path);
    struct stat st {};
    if (v4l2_ops().stat(dev->slot.path, &st) == -1) {
        printf("Cannot identify %s \n", dev->slot.path);
        return kUvcCannotStat;
    }
    if (!S_ISCHR(st.st_mode)) {
        printf("%s is no device\n", dev->slot.path);
        return kUvcNoDevice;
    }
    // Non-blocking, so that waiting happens in the loop's select, which has a time limit, and not
    // in the dequeue.
    dev->fd = v4l2_ops().open(dev->slot.path, O_RDWR | O_NONBLOCK);
    if (dev->fd == -1) {
        printf("Cannot open %s --\n", dev->slot.path);
        return kUvcOpenFailed;
    }
    return kUvcOpenOk;
}

// The order matters: the format comes before the buffers, because the driver sizes them by it. The
// first failing step ends the chain. The descriptor stays open on failure and is the caller's to
// close.
int init_input_video_dev(videoDev* dev) {
    const uvc_video_mode& m = dev->mode;
    printf("======dbg %s,%d-%d-%s,%dx%d@%02f=======\n", "init_input_video_dev", 266,
           int(dev->slot.number), dev->slot.path, int(m.width), int(m.height), double(m.fps));
    int result = query_capabilities(dev);
    if (result == kUvcSetupOk) result = set_format(dev);
    if (result == kUvcSetupOk) {
        set_rate(dev);
        result = map_buffers(dev);
    }
    if (result == kUvcSetupOk) result = start_streaming(dev);
    // Whatever failed after buffers were mapped, they are unmapped and the table freed here.
    if (result != kUvcSetupOk) release_buffers(dev);
    return result;
}

// Takes one filled buffer, lends it to the callback and gives it back. Returns 1 only when the
// buffer is queued again; the loop ends on 0.
int read_frame_input_video_dev(videoDev* dev) {
    v4l2_buffer b;
    v4l2_plane plane;
    prepare_buffer(dev, &b, &plane, 0);
    // The driver overwrites the index 0 prepared above with that of the buffer it hands out.
    if (video_xioctl(dev->fd, VIDIOC_DQBUF, &b) == -1) {
        if (errno != EIO && errno != EAGAIN) printf("VIDIOC_DQBUF failed1");
        return 0;
    }
    // The index is checked before it is used to reach into the table.
    if (b.index >= kUvcBufferCount || b.index >= dev->buffer_count) return 0;
    const v4lBuf& buffer = dev->buffers[b.index];
    size_t used = multi_plane(dev) ? plane.bytesused : b.bytesused;
    if (used > buffer.length) used = buffer.length;  // never past the mapping
    // An empty buffer is neither shown to the callback nor counted, but it is still queued again.
    if (used > 0 && dev->callback) {
        const uint8_t* data = static_cast<const uint8_t*>(buffer.start);
        if (wants_key_frame(dev) && uvc_buffer_starts_key_frame(data, used))
            dev->wait_key_frame = 0;
        // Asked a second time on purpose: the key frame that has just cleared the flag is itself
        // passed on.
        if (!wants_key_frame(dev)) dev->callback(data, int(used), &dev->mode);
        // Frames held back while waiting for a key frame count too, so the printed rate is the
        // camera's.
        ++dev->frames_counted;
    }
    // Comes after the callback, because the driver may overwrite the data as soon as it has the
    // buffer back.
    if (video_xioctl(dev->fd, VIDIOC_QBUF, &b) == -1) {
        printf("==%s,VIDIOC_QBUF\n", "read_frame_input_video_dev");
        return 0;
    }
    return 1;
}

void uvc_loop_capture_video(videoDev* dev) {
    pthread_setname_np(pthread_self(), "uvc_capture");
    dev->last_rate_ms = now_ms();
    dev->stop_reason = kUvcNotStopped;
    // In microseconds: 2.55 s for a USB device, 0.55 s for other kinds.
    const long timeout_us = dev->device_kind == kUvcDeviceKindUsb ? 2550000 : 550000;
    // `running` is looked at once a turn, so a stop request may have to wait for a select to run
    // out first.
    while (dev->running) {
        // While disabled or held the stream stays on but no buffers are taken; the thread only
        // sleeps and looks again.
        if (dev->capture_enabled && !dev->capture_held) {
            if (dev->fd < 0) {
                printf("==dbg  %s,%d dev:%s -->Fail to select\n", __func__, __LINE__,
                       dev->slot.path);
                dev->stop_reason = kUvcSelectFailed;
                break;
            }
            // The set and the timeout are built anew on each turn, because select changes the set
            // and on Linux also the time. 2550000 splits into 2 s and 550000 us.
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(dev->fd, &fds);
            timeval tv{timeout_us / 1000000, timeout_us % 1000000};
            const int r = v4l2_ops().select(dev->fd + 1, &fds, nullptr, nullptr, &tv);
            if (r == -1) {
                printf("==dbg  %s,%d dev:%s -->Fail to select\n", __func__, __LINE__,
                       dev->slot.path);
                dev->stop_reason = kUvcSelectFailed;
                break;
            }
            // Silence is not retried: the thread ends and the owner decides what follows.
            if (r == 0) {
                printf("==dbg  %s,%d dev:%s -->select Timeout\n", __func__, __LINE__,
                       dev->slot.path);
                dev->stop_reason = kUvcSelectTimeout;
                break;
            }
            // Checked only when a buffer is ready. 300 frames in the span print as fps:30.
            if (now_ms() - dev->last_rate_ms >= kRateReportMs) {
                const uint32_t f = dev->mode.fourcc;
                printf("==dbg %s,%s,%s,%c%c%c%c,%d,fps:%d\n", __func__, dev->slot.path,
                       dev->slot.card, video_fourcc_char(f, 0), video_fourcc_char(f, 1),
                       video_fourcc_char(f, 2), video_fourcc_char(f, 3), int(dev->slot.number),
                       int(dev->frames_counted / 10));
                dev->frames_counted = 0;
                dev->last_rate_ms = now_ms();
            }
            if (dev->fd < 0) {
                dev->stop_reason = kUvcDescriptorClosed;
                break;
            }
            if (read_frame_input_video_dev(dev) <= 0) {
                dev->stop_reason = kUvcReadFailed;
                break;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    printf("==dbg %s,%d, %s exit capture thread----\n", __func__, 132, dev->slot.path);
    // Set after stop_reason, so an owner that sees `stopped` finds the reason in place. An end
    // asked for through `running` leaves it false. `running` itself stays 1, so uvc_video_uninit
    // still joins and closes.
    if (dev->stop_reason != kUvcNotStopped) dev->stopped = true;
}

// Returns 1 with the thread running, otherwise the 0 or negative result of the step that failed,
// with the descriptor closed.
int uvc_video_init(videoDev* dev) {
    const int opened = open_input_video_dev(dev);
    if (opened != kUvcOpenOk) {
        printf("==dbg %s,%d,open v4l video failed:%s,err:%d----\n", __func__, 186, dev->slot.path,
               opened);
        return opened;
    }
    printf("====================dbg %s,%d-%d-%s===================\n", __func__, 168,
           int(dev->slot.number), dev->slot.path);
    const int result = init_input_video_dev(dev);
    if (result != kUvcSetupOk) {
        printf("====================dbg %s,%d-%d-%s init falied=================\n", __func__,
               __LINE__, int(dev->slot.number), dev->slot.path);
        // init_input_video_dev has already released the buffers; only the descriptor is left.
        if (v4l2_ops().close(dev->fd) == -1) printf("close v4l2 failed\r");
        dev->fd = -1;
        return result;
    }
    printf("====================dbg %s,%d-%d-%s init success!=============\n", __func__, __LINE__,
           int(dev->slot.number), dev->slot.path);
    // Set before the thread starts, or its loop could see 0 and end at once.
    dev->running = 1;
    dev->thread = host::thread_start(uvc_loop_capture_video, dev);
    // No thread came up, so the device can be taken down here; with `running` back at 0 a later
    // uvc_video_uninit does nothing.
    if (!dev->thread.joinable()) {
        dev->running = 0;
        stop_and_close(dev);
        return kUvcSetupFailed;
    }
    return result;
}

// Must not be called from the frame callback: that runs on the capture thread, which cannot join
// itself.
void uvc_video_uninit(videoDev* dev) {
    printf("==dbg %s,%d, start exit\n", __func__, 194);
    // A second call, or one after a failed start, ends here.
    if (!dev->running) return;
    dev->running = 0;
    if (dev->thread.joinable()) dev->thread.join();
    stop_and_close(dev);
    printf("==dbg %s,%d,devname:%s end exit\n", __func__, 207, dev->slot.path);
}

videoDev* uvc_capture_create(const uvc_camera_slot& slot, const uvc_video_mode& mode,
                             uvc_frame_callback callback) {
    videoDev* dev = new videoDev();
    dev->slot = slot;
    dev->mode = mode;
    dev->callback = callback;
    // Success is 1 for opening and for setup, and their failures are 0 or below. A failed start
    // has no thread left, so deleting the object is enough.
    if (uvc_video_init(dev) > 0) return dev;
    delete dev;
    return nullptr;
}

// The join in uvc_video_uninit must come before the delete, as destroying a joinable std::thread
// ends the program.
void uvc_capture_destroy(videoDev* dev) {
    if (!dev) return;
    uvc_video_uninit(dev);
    delete dev;
}

// Stays true after the thread has ended on its own; `stopped` tells that.
bool uvc_video_is_running(const videoDev* dev) {
    return dev && dev->running;
}

// Leaves wait_key_frame alone, so an H.264 device resumes at the next key frame after a hold.
void uvc_video_enable_capture(videoDev* dev) {
    if (dev) dev->capture_enabled = 1;
}

void uvc_video_hold_capture(videoDev* dev) {
    if (!dev) return;
    dev->capture_enabled = 0;
    // Later frames may refer to ones dropped during the hold, so a decoder needs a key frame to
    // start again.
    if (dev->mode.fourcc == uvc_fourcc("H264")) dev->wait_key_frame = 1;
}

// Independent of capture_enabled: the loop reads only when that is set and this is not. Unlike
// uvc_video_hold_capture it asks for no key frame.
void uvc_video_set_held(videoDev* dev, bool held) {
    if (dev) dev->capture_held = held ? 1 : 0;
}

// A thread that ended on its own stays joinable until it is joined, so such a device is left as it
// is here.
void uvc_video_close(videoDev* dev) {
    if (dev && !dev->thread.joinable()) stop_and_close(dev);
}
