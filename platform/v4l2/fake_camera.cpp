/*
 * Emulates a V4L2 capture device in user space on top of an eventfd. g_cameras maps descriptors to
 * shared Camera objects, and the ioctl and mmap calls work under the lock of the camera they find
 * there. QBUF puts a buffer in queued, the producer thread fills it at a frame tick and moves it
 * to done, and DQBUF hands it out, with one eventfd count per done buffer. Callers set a format,
 * request buffers, map and queue them, then start streaming. Where g_lock and a camera's lock are
 * held together, g_lock comes first.
 */
#include "platform/v4l2/fake_camera.h"

#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"
#include "platform/v4l2/camera_media_units.h"

namespace {

// The offsets are only labels: describe hands out index * kOffsetStep and fake_camera_mmap divides
// it back, so buffer 2 is found at 134217728.
constexpr off_t kOffsetStep = off_t(1) << 26;  // 64 MiB between the buffers' map offsets
constexpr size_t kMaxFileBytes = size_t(256) << 20;

struct FakeBuffer {
    size_t length = 0;
    // Null while unmapped. QBUF refuses such a buffer and deliver_one does not fill it.
    void* mem = nullptr;
    bool queued = false;
    uint32_t bytesused = 0;
    uint32_t sequence = 0;
};

// fd, path, folder and d are set before the camera enters g_cameras and stay fixed, so
// description_present can read path without the lock. After that the format, queues and counters
// change only under lock.
struct Camera {
    int fd = -1;
    std::string path;
    std::string folder;
    FakeCameraDescription d;
    std::mutex lock;
    std::condition_variable wake;
    uint32_t fourcc = 0, width = 0, height = 0;
    // Zero until S_PARM gives a time per frame, which then overrides the mode's interval and
    // survives a later S_FMT.
    uint32_t tpf_num = 0, tpf_den = 0;
    std::vector<FakeBuffer> buffers;
    std::deque<uint32_t> queued;  // in QBUF order
    std::deque<uint32_t> done;    // filled, waiting for DQBUF
    std::vector<MediaUnit> units;
    size_t next_unit = 0;
    // Counts empty buffers too, and neither STREAMOFF nor REQBUFS resets it, so sequence numbers
    // and the stall_after limit carry on over a restart.
    uint32_t delivered = 0;
    bool streaming = false;
    std::thread producer;
};

std::mutex g_lock;
// An open camera is keyed by its descriptor, a closed one that still has mapped buffers by a
// negative number.
std::map<int, std::shared_ptr<Camera>> g_cameras;

// The shared pointer keeps the Camera alive for the caller even when another thread closes the
// descriptor meanwhile.
std::shared_ptr<Camera> find(int fd) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_cameras.find(fd);
    return it == g_cameras.end() ? nullptr : it->second;
}

bool description_present(const Camera& c) {
    struct stat st {};
    return host::device_stat(c.path, &st) == 0;
}

int fail(int error) {
    errno = error;
    return -1;
}

std::string resolve(const Camera& c, const std::string& file) {
    if (!file.empty() && file[0] == '/') return host::device_path(file);
    return c.folder + "/" + file;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = host::device_fopen(path, "rb");
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t got;
    // The size is checked before each read, so a file beyond the limit is cut short rather than
    // refused.
    while (bytes.size() < kMaxFileBytes && (got = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(f);
    return bytes;
}

// Loads the file for the current format only. If it is missing, or the format has none, units
// stays empty and deliver_one sends its constant fill instead.
void load_units(Camera& c) {
    c.units.clear();
    c.next_unit = 0;
    if (c.fourcc == fourcc_of("H264") && !c.d.h264_file.empty()) {
        const std::vector<uint8_t> bytes = read_file(resolve(c, c.d.h264_file));
        c.units = split_h264_access_units(bytes.data(), bytes.size());
    } else if (c.fourcc == fourcc_of("MJPG") && !c.d.mjpeg_file.empty()) {
        const std::vector<uint8_t> bytes = read_file(resolve(c, c.d.mjpeg_file));
        c.units = split_jpeg_pictures(bytes.data(), bytes.size());
    }
}

// Takes two bytes a pixel, 614400 for 640x480, and grows to the largest loaded unit so that
// deliver_one need not cut one. The units must therefore be loaded first.
size_t buffer_length(const Camera& c) {
    size_t length = size_t(c.width) * c.height * 2;
    for (const MediaUnit& u : c.units)
        length = std::max(length, u.size());
    return std::max<size_t>(length, 4096);
}

// An S_PARM interval wins, then the first listed mode with this format and size, then 1/30. A size
// forced by adjust that matches no mode, such as 1920x1088 against a 1920x1080 mode, ends at 1/30.
std::chrono::nanoseconds frame_period(const Camera& c) {
    uint32_t num = c.tpf_num, den = c.tpf_den;
    if (num == 0 || den == 0) {
        num = 1;
        den = 30;
        for (const FakeCameraMode& m : c.d.modes)
            if (m.fourcc == c.fourcc && m.width == c.width && m.height == c.height) {
                num = m.numerator;
                den = m.denominator;
                break;
            }
    }
    // The product is taken in 64 bits before the division: 1001/30000 gives 33366666 ns.
    return std::chrono::nanoseconds(int64_t(1000000000LL) * num / den);
}

// Fills the oldest queued buffer with the next frame; a camera with no free buffer drops it.
void deliver_one(Camera& c) {
    if (c.d.stall_after && c.delivered >= c.d.stall_after) return;
    // Without a queued buffer neither next_unit nor delivered moves, so the next delivery carries
    // the unit that was due.
    if (c.queued.empty()) return;
    const uint32_t index = c.queued.front();
    FakeBuffer& b = c.buffers[index];
    // Checked before the pop, so a buffer unmapped while queued stays at the head of the queue.
    if (!b.mem) return;
    c.queued.pop_front();
    b.queued = false;
    ++c.delivered;
    b.sequence = c.delivered;
    size_t used = 0;
    // An empty delivery does not use up a unit. With empty_every 3 and units A, B, C the buffers
    // carry A, B, nothing, C, A, nothing.
    if (c.d.empty_every && c.delivered % c.d.empty_every == 0) {
        used = 0;
    } else if (!c.units.empty()) {
        const MediaUnit& u = c.units[c.next_unit++ % c.units.size()];
        used = std::min(u.size(), b.length);
        memcpy(b.mem, u.data(), used);
    } else {
        used = std::min(b.length, size_t(c.width) * c.height * 2);
        // 0x80 in each byte of YUYV is mid grey, as luma and both chroma values are then 128.
        memset(b.mem, 0x80, used);
    }
    b.bytesused = uint32_t(used);
    c.done.push_back(index);
    const uint64_t one = 1;
    // Adds one to the semaphore, which makes the descriptor readable for select() until DQBUF
    // takes the count back.
    if (write(c.fd, &one, sizeof one) != sizeof one) {
        // The counter cannot overflow at camera rates; nothing to do.
    }
}

// Runs on the producer thread and holds the lock except while waiting. The raw pointer relies on
// stop_streaming joining this thread before the Camera is released.
void produce(Camera* c) {
    std::unique_lock<std::mutex> hold(c->lock);
    auto next = std::chrono::steady_clock::now() + frame_period(*c);
    while (c->streaming) {
        if (c->wake.wait_until(hold, next, [c] { return !c->streaming; })) break;
        deliver_one(*c);
        // Stepping from the last deadline and not from the current time keeps delays from adding
        // up. The period is worked out again for each frame, so an S_PARM during streaming takes
        // effect.
        next += frame_period(*c);
    }
}

// Expects hold to be locked and returns with it locked, but lets go of it in between. When the
// camera is not streaming it changes nothing.
void stop_streaming(Camera& c, std::unique_lock<std::mutex>& hold) {
    if (!c.streaming) return;
    c.streaming = false;
    c.wake.notify_all();
    // The producer needs this lock to wake from its wait, so joining it with the lock held would
    // deadlock.
    hold.unlock();
    if (c.producer.joinable()) c.producer.join();
    hold.lock();
    c.done.clear();
    c.queued.clear();
    for (FakeBuffer& b : c.buffers)
        b.queued = false;
    uint64_t drain = 0;
    // Each read takes one count, and the non-blocking descriptor ends the loop at zero. Counts
    // left behind would make select() report buffers that done no longer holds.
    while (read(c.fd, &drain, sizeof drain) == sizeof drain) {
    }
}

std::vector<uint32_t> distinct_fourccs(const Camera& c) {
    std::vector<uint32_t> out;
    for (const FakeCameraMode& m : c.d.modes)
        if (std::find(out.begin(), out.end(), m.fourcc) == out.end()) out.push_back(m.fourcc);
    return out;
}

int query_cap(Camera& c, v4l2_capability* cap) {
    memset(cap, 0, sizeof *cap);
    snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "fakecam");
    snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s", c.d.card.c_str());
    snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info, "usb-fake");
    // Packed as the kernel packs its version number: major, minor and patch, here 6.1.0.
    cap->version = (6 << 16) | (1 << 8);
    cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
}

int enum_fmt(Camera& c, v4l2_fmtdesc* f) {
    if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
    const std::vector<uint32_t> all = distinct_fourccs(c);
    if (f->index >= all.size()) return fail(EINVAL);
    f->pixelformat = all[f->index];
    f->flags = f->pixelformat == fourcc_of("YUYV") ? 0 : V4L2_FMT_FLAG_COMPRESSED;
    memcpy(f->description, &f->pixelformat, 4);
    f->description[4] = 0;
    return 0;
}

int enum_sizes(Camera& c, v4l2_frmsizeenum* s) {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    // Modes that differ only in their interval share one entry, so an index counts distinct sizes
    // in the order the description lists them.
    for (const FakeCameraMode& m : c.d.modes)
        if (m.fourcc == s->pixel_format &&
            std::find(sizes.begin(), sizes.end(), std::make_pair(m.width, m.height)) == sizes.end())
            sizes.emplace_back(m.width, m.height);
    if (s->index >= sizes.size()) return fail(EINVAL);
    s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
    s->discrete.width = sizes[s->index].first;
    s->discrete.height = sizes[s->index].second;
    return 0;
}

int enum_intervals(Camera& c, v4l2_frmivalenum* iv) {
    uint32_t seen = 0;
    for (const FakeCameraMode& m : c.d.modes) {
        if (m.fourcc != iv->pixel_format || m.width != iv->width || m.height != iv->height)
            continue;
        // Only modes that match format and size are counted: index 1 is the second such mode,
        // wherever it stands in the list.
        if (seen++ == iv->index) {
            iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            iv->discrete.numerator = m.numerator;
            iv->discrete.denominator = m.denominator;
            return 0;
        }
    }
    return fail(EINVAL);
}

int set_format(Camera& c, v4l2_format* f) {
    if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
    // Buffer lengths and loaded units were derived from the old format, so REQBUFS with count 0
    // has to free the buffers first.
    if (c.streaming || !c.buffers.empty()) return fail(EBUSY);
    // The format is taken as asked, without comparing it with the listed modes.
    c.fourcc = f->fmt.pix.pixelformat;
    c.width = c.d.adjust_width ? c.d.adjust_width : f->fmt.pix.width;
    c.height = c.d.adjust_height ? c.d.adjust_height : f->fmt.pix.height;
    f->fmt.pix.width = c.width;
    f->fmt.pix.height = c.height;
    f->fmt.pix.field = V4L2_FIELD_NONE;
    f->fmt.pix.sizeimage = c.width * c.height * 2;
    return 0;
}

int parm(Camera& c, v4l2_streamparm* p, bool set) {
    if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
    v4l2_fract& tpf = p->parm.capture.timeperframe;
    // A zero in either part leaves the interval as it was, and the call then just reports the
    // current one.
    if (set && tpf.numerator && tpf.denominator) {
        c.tpf_num = tpf.numerator;
        c.tpf_den = tpf.denominator;
    }
    p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    const auto period = frame_period(c);
    // Without an S_PARM interval the period is given in microseconds over 1000000, so 1/30 reads
    // back as 33333/1000000.
    tpf.numerator = c.tpf_num ? c.tpf_num : uint32_t(period.count() / 1000);
    tpf.denominator = c.tpf_num ? c.tpf_den : 1000000;
    return 0;
}

int request_buffers(Camera& c, v4l2_requestbuffers* r) {
    if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP)
        return fail(EINVAL);
    if (c.streaming) return fail(EBUSY);
    // Freeing a mapped buffer here would lose the address that fake_camera_munmap searches for.
    for (const FakeBuffer& b : c.buffers)
        if (b.mem) return fail(EBUSY);  // still mapped
    c.buffers.clear();
    if (r->count == 0) return 0;
    load_units(c);
    // The caller must read count back, as the grant may be smaller: asking for 3 with grant 2
    // gives buffers 0 and 1.
    r->count = std::min(r->count, c.d.grant);
    c.buffers.resize(r->count);
    const size_t length = buffer_length(c);
    for (FakeBuffer& b : c.buffers)
        b.length = length;
    return 0;
}

void describe(const Camera& c, uint32_t index, v4l2_buffer* b) {
    const FakeBuffer& fb = c.buffers[index];
    b->index = index;
    b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b->memory = V4L2_MEMORY_MMAP;
    b->length = uint32_t(fb.length);
    b->m.offset = uint32_t(index * kOffsetStep);
    b->bytesused = fb.bytesused;
    b->sequence = fb.sequence;
    b->field = V4L2_FIELD_NONE;
    b->flags = V4L2_BUF_FLAG_MAPPED | (fb.queued ? V4L2_BUF_FLAG_QUEUED : 0);
}

int buffer_call(Camera& c, unsigned long request, v4l2_buffer* b) {
    if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP)
        return fail(EINVAL);
    if (request == VIDIOC_DQBUF) {
        // Tested before the done list, so after unplugging even buffers already filled are no
        // longer handed out.
        if (!description_present(c)) return fail(ENODEV);
        // Does not wait for a frame, whatever flags the caller opened the device with.
        if (c.done.empty()) return fail(EAGAIN);
        const uint32_t index = c.done.front();
        c.done.pop_front();
        uint64_t one = 0;
        if (read(c.fd, &one, sizeof one) != sizeof one) {
            // The semaphore counter matches the done list; nothing else to do.
        }
        describe(c, index, b);
        return 0;
    }
    // For DQBUF the index is a result, but QUERYBUF and QBUF take it from the caller, so it is
    // checked only from here on.
    if (b->index >= c.buffers.size()) return fail(EINVAL);
    if (request == VIDIOC_QUERYBUF) {
        describe(c, b->index, b);
        return 0;
    }
    FakeBuffer& fb = c.buffers[b->index];
    if (fb.queued || !fb.mem) return fail(EINVAL);
    fb.queued = true;
    fb.bytesused = 0;
    c.queued.push_back(b->index);
    describe(c, b->index, b);
    return 0;
}

}  // namespace

int fake_camera_open(const std::string& description_path, const FakeCameraDescription& d) {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_SEMAPHORE | EFD_CLOEXEC);
    if (fd < 0) return -1;
    auto c = std::make_shared<Camera>();
    c->fd = fd;
    c->path = description_path;
    c->folder = description_path.substr(0, description_path.rfind('/'));
    c->d = d;
    // The first mode is the format until S_FMT. With no modes, format and size stay zero.
    if (!d.modes.empty()) {
        c->fourcc = d.modes[0].fourcc;
        c->width = d.modes[0].width;
        c->height = d.modes[0].height;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_cameras[fd] = c;
    return fd;
}

bool fake_camera_owns(int fd) {
    return find(fd) != nullptr;
}

bool fake_camera_close(int fd) {
    std::shared_ptr<Camera> c = find(fd);
    if (!c) return false;
    {
        std::unique_lock<std::mutex> hold(c->lock);
        stop_streaming(*c, hold);
    }
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // The entry goes while the descriptor is still open. Once closed, its number could be
        // given to a new camera, and this erase would remove that one.
        g_cameras.erase(fd);
    }
    // Mappings outlive the descriptor, as with a driver; munmap still finds them.
    std::lock_guard<std::mutex> hold(g_lock);
    bool mapped = false;
    for (const FakeBuffer& b : c->buffers)
        mapped = mapped || b.mem;
    // Descriptor 5 becomes key -6. The key is below zero for any descriptor, so find() cannot
    // return this camera for an open one.
    if (mapped) g_cameras[-1 - fd] = c;  // kept under a closed key until unmapped
    ::close(fd);
    return true;
}

int fake_camera_ioctl(int fd, unsigned long request, void* arg) {
    std::shared_ptr<Camera> c = find(fd);
    if (!c) return fail(EBADF);
    // STREAMON and STREAMOFF do not read their argument here, so null is accepted for them.
    if (!arg && request != VIDIOC_STREAMON && request != VIDIOC_STREAMOFF) return fail(EFAULT);
    std::unique_lock<std::mutex> hold(c->lock);
    switch (request) {
        case VIDIOC_QUERYCAP:
            return query_cap(*c, static_cast<v4l2_capability*>(arg));
        case VIDIOC_ENUM_FMT:
            return enum_fmt(*c, static_cast<v4l2_fmtdesc*>(arg));
        case VIDIOC_ENUM_FRAMESIZES:
            return enum_sizes(*c, static_cast<v4l2_frmsizeenum*>(arg));
        case VIDIOC_ENUM_FRAMEINTERVALS:
            return enum_intervals(*c, static_cast<v4l2_frmivalenum*>(arg));
        case VIDIOC_S_FMT:
            return set_format(*c, static_cast<v4l2_format*>(arg));
        case VIDIOC_G_PARM:
            return parm(*c, static_cast<v4l2_streamparm*>(arg), false);
        case VIDIOC_S_PARM:
            return parm(*c, static_cast<v4l2_streamparm*>(arg), true);
        case VIDIOC_REQBUFS:
            return request_buffers(*c, static_cast<v4l2_requestbuffers*>(arg));
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF:
        case VIDIOC_DQBUF:
            return buffer_call(*c, request, static_cast<v4l2_buffer*>(arg));
        case VIDIOC_STREAMON:
            if (c->buffers.empty()) return fail(EINVAL);
            if (!c->streaming) {
                c->streaming = true;
                // The lock is held across the start, so produce gets going only after this call
                // returns, and the first frame comes one period later.
                c->producer = host::thread_start(produce, c.get());
                if (!c->producer.joinable()) {
                    c->streaming = false;
                    return fail(EAGAIN);
                }
            }
            return 0;
        case VIDIOC_STREAMOFF:
            stop_streaming(*c, hold);
            return 0;
        default:
            return fail(ENOTTY);
    }
}

void* fake_camera_mmap(int fd, size_t length, off_t offset) {
    std::shared_ptr<Camera> c = find(fd);
    if (!c) {
        errno = EBADF;
        return MAP_FAILED;
    }
    std::lock_guard<std::mutex> hold(c->lock);
    const off_t index = offset / kOffsetStep;
    // The offset must be one that describe gave out and the length exactly the buffer's. A buffer
    // can be mapped only once at a time, as it has room for one address.
    if (offset % kOffsetStep != 0 || index < 0 || size_t(index) >= c->buffers.size() ||
        length != c->buffers[size_t(index)].length || c->buffers[size_t(index)].mem) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // Anonymous memory is enough because the producer thread fills it from within the same
    // process.
    void* mem = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return MAP_FAILED;
    c->buffers[size_t(index)].mem = mem;
    return mem;
}

bool fake_camera_munmap(void* address, size_t length) {
    if (!address) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    // Only the address is given, so all cameras are searched, including closed ones under negative
    // keys.
    for (auto it = g_cameras.begin(); it != g_cameras.end(); ++it) {
        std::shared_ptr<Camera> c = it->second;
        bool found = false, mapped = false;
        {
            std::lock_guard<std::mutex> camera_hold(c->lock);
            for (FakeBuffer& b : c->buffers) {
                if (b.mem == address) {
                    ::munmap(address, length);
                    b.mem = nullptr;
                    found = true;
                }
                // The loop goes on after a match because this has to cover the whole list of
                // buffers.
                mapped = mapped || b.mem;
            }
        }
        if (!found) continue;
        // The erase invalidates the iterator, so the function must return and not loop again. The
        // local shared pointer still holds the Camera at this point.
        if (it->first < 0 && !mapped) g_cameras.erase(it);  // closed and now fully unmapped
        return true;
    }
    return false;
}

bool fake_camera_present(int fd) {
    std::shared_ptr<Camera> c = find(fd);
    return c && description_present(*c);
}
