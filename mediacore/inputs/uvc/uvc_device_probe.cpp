// Finding USB cameras below the device root and probing the modes they offer.
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"
#include "mediacore/runtime/logger.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/v4l2/v4l2_ops.h"

namespace {

// The bound also keeps the device path within the 16 bytes of uvc_camera_slot::path:
// "/dev/video127" needs 14 with its terminator.
constexpr int kMaxVideoNumber = 128;
// Bounds on what a driver may list, so a faulty one cannot keep the probe going for ever.
constexpr unsigned kMaxEnumerated = 256;

// Repeats a request that a signal interrupted, so callers see -1 only for real failures, with
// errno still set by the request.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ops().ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return host::device_stat(path, &st, true) == 0 && S_ISDIR(st.st_mode);
}

// N of "videoN" (digits to the end), or -1.
int video_number(const char* name) {
    // The prefix test comes first and guarantees that name[5] can be read; for a bare "video" it
    // is the terminator, which is no digit.
    if (strncmp(name, "video", 5) != 0 || !isdigit(static_cast<unsigned char>(name[5]))) return -1;
    long n = 0;
    for (const char* p = name + 5; *p; ++p) {
        if (!isdigit(static_cast<unsigned char>(*p))) return -1;
        // The value stops growing once it reaches 100000, so it stays at or below 999999 and a
        // long run of digits cannot overflow. Such a number is still far above kMaxVideoNumber,
        // and smallest_video rejects it.
        if (n < 100000) n = n * 10 + (*p - '0');
    }
    return int(n);
}

// Compares the numbers and not the names, so video2 wins over video10. A missing folder, or one
// without a usable entry, gives -1.
int smallest_video(const std::string& folder) {
    DIR* dir = host::device_opendir(folder, true);
    if (!dir) return -1;
    int best = -1;
    while (const dirent* e = readdir(dir)) {
        if (!strstr(e->d_name, "video")) continue;
        const int n = video_number(e->d_name);
        if (n >= 0 && n < kMaxVideoNumber && (best < 0 || n < best)) best = n;
    }
    closedir(dir);
    return best;
}

// Walks the sizes of one format and, for each size, its frame intervals, appending what passes the
// filter to the slot's table. The index counts up until the driver refuses it, which is how V4L2
// marks the end of a list.
void add_modes(int fd, uvc_camera_slot* slot, uint32_t fourcc) {
    for (unsigned s = 0; s < kMaxEnumerated; ++s) {
        v4l2_frmsizeenum size{};
        size.index = s;
        size.pixel_format = fourcc;
        if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == -1) break;
        // A stepwise or continuous range has no list of single sizes to walk, so it adds no modes.
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
        for (unsigned i = 0; i < kMaxEnumerated; ++i) {
            v4l2_frmivalenum iv{};
            iv.index = i;
            iv.pixel_format = fourcc;
            iv.width = size.discrete.width;
            iv.height = size.discrete.height;
            if (xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == -1) break;
            // The zero test protects the division below.
            if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE || iv.discrete.numerator == 0) continue;
            // The driver gives the time per frame in seconds, so the rate is its inverse: 1/30
            // gives 30, and 1001/30000 gives about 29.97.
            const float fps = float(iv.discrete.denominator) / float(iv.discrete.numerator);
            // A full table drops further modes instead of writing past its end. The size test
            // drops square and upright pictures: 640x480 stays, 480x640 does not.
            if (slot->mode_count >= kUvcMaxModes || fps < 10.0f ||
                size.discrete.height >= size.discrete.width)
                continue;
            uvc_video_mode& m = slot->modes[slot->mode_count++];
            // Slots are probed again and again, so the entry may still hold values from an earlier
            // camera.
            m = uvc_video_mode();
            m.fourcc = fourcc;
            m.width = size.discrete.width;
            m.height = size.discrete.height;
            m.fps = fps;
            LOG_I("res:%dx%d@%0.2f,%d,%d, format=%d", int(m.width), int(m.height), double(fps),
                  int(iv.discrete.denominator), int(iv.discrete.numerator), int(fourcc));
        }
    }
}

}  // namespace

std::vector<UvcFoundDevice> uvc_scan_usb_video() {
    std::vector<UvcFoundDevice> found;
    const std::string top = host::device_path("/sys/bus/usb/devices");
    DIR* dir = host::device_opendir(top, true);
    if (!dir) return found;
    while (const dirent* e = readdir(dir)) {
        // Devices are named by bus and port and start with a digit; root hubs such as "usb1" do
        // not and are passed over.
        if (!isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        const std::string device = top + "/" + e->d_name;
        if (!is_directory(device)) continue;
        const int n = smallest_video(device + "/video4linux");
        if (n >= 0) found.push_back({n, e->d_name});
    }
    closedir(dir);
    return found;
}

std::vector<int> uvc_scan_video_devices() {
    std::vector<int> numbers;
    for (const UvcFoundDevice& d : uvc_scan_usb_video())
        numbers.push_back(d.number);
    return numbers;
}

bool uvc_probe_device(uvc_camera_slot* slot) {
    // Reset first, so that a probe that fails at any step leaves no modes of an earlier one
    // behind.
    slot->mode_count = 0;
    struct stat st {};
    if (v4l2_ops().stat(slot->path, &st) == -1) {
        fprintf(stderr, "Cannot identify '%s': %d, %s\n", slot->path, errno, strerror(errno));
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        fprintf(stderr, "%s is no device\n", slot->path);
        return false;
    }
    const int fd = v4l2_ops().open(slot->path, O_RDWR | O_NONBLOCK);
    if (fd == -1) {
        fprintf(stderr, "Cannot open '%s': %d, %s\n", slot->path, errno, strerror(errno));
        return false;
    }
    v4l2_capability cap{};
    bool ok = false;
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) == -1) {
        if (errno == EINVAL)
            fprintf(stderr, "%s is no V4L2 device\n", slot->path);
        else
            fprintf(stderr, "VIDIOC_QUERYCAP, %d, %s\n", errno, strerror(errno));
    } else {
        // The version packs three numbers into one word: 0x050A03 prints as 5.10.3.
        printf("Driver Name:%s\nCard Name:%s\nBus info:%s\nDriver Version:%u.%u.%u\n", cap.driver,
               cap.card, cap.bus_info, (cap.version >> 16) & 0xFF, (cap.version >> 8) & 0xFF,
               cap.version & 0xFF);
        if (!(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
            fprintf(stderr, "%s is no video capture device\n", slot->path);
        } else {
            snprintf(slot->card, sizeof slot->card, "%s", reinterpret_cast<const char*>(cap.card));
            printf("cardname:%s\n", slot->card);
            for (unsigned i = 0; i < kMaxEnumerated; ++i) {
                v4l2_fmtdesc f{};
                f.index = i;
                f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                if (xioctl(fd, VIDIOC_ENUM_FMT, &f) == -1) break;
                if (f.pixelformat == uvc_fourcc("MJPG") || f.pixelformat == uvc_fourcc("YUYV") ||
                    f.pixelformat == uvc_fourcc("H264"))
                    add_modes(fd, slot, f.pixelformat);
            }
            // Success means that a capture device answered, even when no mode was added, so a
            // caller that wants to capture must check mode_count too.
            ok = true;
        }
    }
    v4l2_ops().close(fd);
    return ok;
}
