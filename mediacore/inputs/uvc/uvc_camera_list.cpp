/*
 * Keeps a current list of the USB cameras by scanning and probing them on a background thread.
 * Each pass of list_loop builds a whole new list with uvc_camera_list_scan and swaps it into
 * g_list, from which uvc_camera_list answers a copy under g_lock. g_run carries the running state
 * between start, stop and the loop.
 */
#include "mediacore/inputs/uvc/uvc_camera_list.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"
#include "mediacore/runtime/stop_signal.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

constexpr auto kPass = std::chrono::milliseconds(500);

std::mutex g_lock;
std::vector<UvcCameraRecord> g_list;
StopSignal g_run;
std::thread g_thread;

std::string read_line(const std::string& path) {
    FILE* f = host::device_fopen(path, "r", true);
    if (!f) return "";
    // A line is cut at 127 characters; a file that cannot be opened or is empty gives an empty
    // string.
    char text[128] = {};
    const bool got = fgets(text, sizeof text, f) != nullptr;
    fclose(f);
    std::string line = got ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

void list_loop() {
    pthread_setname_np(pthread_self(), "uvc-list");
    while (g_run.running()) {
        // The slow scan runs without the lock, so readers wait only for the swap. The old records
        // end up in list and are destroyed after the lock is released.
        std::vector<UvcCameraRecord> list = uvc_camera_list_scan();
        {
            std::lock_guard<std::mutex> hold(g_lock);
            g_list.swap(list);
        }
        g_run.wait_for(kPass);  // a stop ends the pause at once
    }
}

}  // namespace

std::vector<UvcCameraRecord> uvc_camera_list_scan() {
    std::vector<UvcCameraRecord> list;
    for (const UvcFoundDevice& found : uvc_scan_usb_video()) {
        uvc_camera_slot slot;
        slot.number = found.number;
        snprintf(slot.path, sizeof slot.path, "/dev/video%d", found.number);
        // A device that fails the probe is left out, while one that passes it without a usable
        // mode is listed with empty modes.
        if (!uvc_probe_device(&slot)) continue;
        UvcCameraRecord record;
        record.number = found.number;
        record.card = slot.card;
        // The maker is named by the root hub of the camera's bus ("usb<bus>").
        if (!found.usb_name.empty()) {
            char path[512];
            snprintf(path, sizeof path, "%s/usb%c/manufacturer",
                     host::device_path("/sys/bus/usb/devices").c_str(), found.usb_name[0]);
            record.manufacturer = read_line(path);
        }
        for (int i = 0; i < slot.mode_count; ++i) {
            const uvc_video_mode& m = slot.modes[i];
            printf("res:%dx%d@%0.2f,%d,%d\n", int(m.width), int(m.height), double(m.fps),
                   int(m.fourcc), i);
            record.modes.push_back(m);
        }
        list.push_back(record);
    }
    return list;
}

int uvc_camera_list_start() {
    if (!g_run.start()) return -1;
    g_thread = host::thread_start(list_loop);
    if (!g_thread.joinable()) {
        // Takes the running state back, so that a later start is not refused.
        g_run.stop();
        return -1;
    }
    return 0;
}

void uvc_camera_list_stop() {
    g_run.stop();
    // g_list is left as it is, so the getter goes on answering the last scan.
    if (g_thread.joinable()) g_thread.join();
}

std::vector<UvcCameraRecord> uvc_camera_list() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_list;
}

int uvc_camera_stub() {
    return -1;
}
