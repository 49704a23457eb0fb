// Probes /dev/videoN (below the device root) as the camera input does and prints the mode it
// would capture; with --capture it captures that many seconds and prints the frames delivered.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"
#include "mediacore/inputs/uvc/uvc_probe_options.h"
#include "mediacore/inputs/uvc/uvc_video_dev.h"
#include "platform/device_root.h"

namespace {

std::atomic<long> g_frames{0};
void count_frame(const uint8_t*, int, const uvc_video_mode*) {
    ++g_frames;
}

}  // namespace

int main(int argc, char** argv) {
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("uvc_probe")) return 2;
    UvcProbeOptions options;
    std::string reason;
    if (!ParseUvcProbeOptions(std::vector<std::string>(argv, argv + argc), &options, &reason)) {
        fprintf(stderr, "%s\n", reason.c_str());
        return 2;
    }
    uvc_camera_slot slot;
    slot.number = options.device;
    slot.active = 1;
    snprintf(slot.path, sizeof slot.path, "/dev/video%d", options.device);
    const int chosen =
        uvc_probe_device(&slot) && slot.mode_count > 0 ? uvc_camera_get_adjust_fmt_v2(slot) : -1;
    if (chosen < 0) {
        printf("no mode\n");
        return 1;
    }
    uvc_video_mode mode = slot.modes[chosen];
    mode.reserved0 = int(mode.fps);
    const uint32_t f = mode.fourcc;
    printf("chosen %c%c%c%c %ux%u@%.2f\n", char(f), char(f >> 8), char(f >> 16), char(f >> 24),
           mode.width, mode.height, double(mode.fps));
    if (options.capture_seconds == 0) return 0;
    videoDev* dev = uvc_capture_create(slot, mode, count_frame);
    if (!dev) {
        printf("capture failed\n");
        return 1;
    }
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.capture_seconds);
    while (std::chrono::steady_clock::now() < until && !dev->stopped)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool stopped = dev->stopped;
    uvc_capture_destroy(dev);
    printf("frames %ld\n", g_frames.load());
    if (stopped) printf("capture stopped early\n");
    return stopped ? 1 : 0;
}
