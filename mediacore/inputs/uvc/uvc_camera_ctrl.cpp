/*
 * Keeps up to two USB cameras captured and passes the H.264 of the first to a decoder. start
 * launches a thread that sleeps for the scan period and then runs camera_pass, which frees the
 * slots of cameras that are gone, gives new cameras a slot and a capture, and ends captures that
 * stopped. Frames come back through plain function callbacks; the slot-0 one finds its controller
 * in g_feeding and calls slot0_frame, which asks for a channel when an SPS arrives and pushes the
 * data through the decoder port. The port is guarded by port_lock_, while the flags and frame
 * rates used across threads are atomics.
 */
#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"

#include <pthread.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mediacore/inputs/uvc/uvc_video_dev.h"
#include "mediacore/runtime/logger.h"
#include "platform/thread_start.h"

namespace {

constexpr int kLogEveryFrames = 100;
// The level of the frame's SPS, or -1 when it has none. Cameras put an access unit delimiter (and
// sometimes SEI) before the parameter sets, so the NAL units up to the first slice are looked at;
// an SPS whose level byte lies beyond the frame's end counts as none.
int sps_level(const uint8_t* data, int length) {
    // The search is for 00 00 01, so a four-byte start code matches one byte later. The level is
    // the third byte after the NAL header: in 00 00 00 01 67 42 C0 1F the match is at 1, the
    // header at 4 (0x67 & 0x1F = 7, an SPS), and data[7] gives level 31.
    for (int i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const int header = i + 3;
        const int type = data[header] & 0x1F;
        if (type == 7) return header + 3 < length ? data[header + 3] : -1;
        if (type >= 1 && type <= 5) return -1;  // a slice: parameter sets come before it
        // Any other unit, such as a delimiter or SEI, is passed over; the search resumes behind
        // its header byte.
        i = header;
    }
    return -1;
}

// The controller whose slot 0 the slot-0 callback feeds (the last one that started a capture).
std::atomic<uvc_camera_ctrl*> g_feeding{nullptr};

// The first five bytes for the log, zero past a short frame's end.
void first_bytes(const uint8_t* data, int length, uint8_t out[5]) {
    memset(out, 0, 5);
    if (data && length > 0) memcpy(out, data, size_t(std::min(length, 5)));
}

// Byte 0 is the lowest one, as uvc_fourcc packs it, so i = 0 to 3 gives "H264" in reading order.
char fourcc_char(uint32_t fourcc, int i) {
    return char((fourcc >> (8 * i)) & 0xFF);
}

}  // namespace

uvc_camera_ctrl* uvc_camera_ctrl::instance() {
    static uvc_camera_ctrl* const object = new uvc_camera_ctrl();
    return object;
}

uvc_camera_ctrl::uvc_camera_ctrl() {
    slot_fps_[0] = 0;
    slot_fps_[1] = 0;
    // Until set_decoder_port replaces this port, no channel counts as allocated and push stays
    // empty, so frames are looked at for an SPS and then dropped.
    port_.allocated = [](int) { return false; };
    port_.alloc = [](int input, int width, int height, int fps, int level) {
        // Every SPS asks again while nothing is allocated: say it once.
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            LOG_I("uvc: no decoder to allocate channel %d (%dx%d@%d, level %d)", input, width,
                  height, fps, level);
    };
}

uvc_camera_ctrl::~uvc_camera_ctrl() {
    stop();
}

void uvc_camera_ctrl::set_decoder_port(const UvcDecoderPort& port) {
    std::lock_guard<std::mutex> hold(port_lock_);
    port_ = port;
}

int uvc_camera_ctrl::start() {
    // The exchange lets just one of two concurrent calls through. A failed thread start puts the
    // flag back, so that a later call can try again.
    if (running_.exchange(true)) return -1;
    thread_ = host::thread_start(&uvc_camera_ctrl::camera_thread, this);
    if (!thread_.joinable()) {
        running_ = false;
        return -1;
    }
    return 0;
}

void uvc_camera_ctrl::stop() {
    {
        // The flag changes under the lock that the waiting thread tests it with; otherwise the
        // thread could test it, miss the notify and sleep out a whole period.
        std::lock_guard<std::mutex> hold(lock_);
        running_ = false;
        wake_.notify_all();
    }
    // The join comes before the slots are freed, because camera_pass works on slots_ and devs_
    // without a lock.
    if (thread_.joinable()) thread_.join();
    for (int slot = 0; slot < 2; ++slot)
        if (slots_[slot].active) free_slot(slot, "stop");
    uvc_camera_ctrl* self = this;
    // The callback target is cleared only while it is still this object; a controller that has
    // started a slot-0 capture since then keeps its frames.
    g_feeding.compare_exchange_strong(self, nullptr);
}

int uvc_camera_ctrl::slot_device(int slot) const {
    return slot == 0 || slot == 1 ? (slots_[slot].active ? slots_[slot].number : -1) : -1;
}

bool uvc_camera_ctrl::slot_capturing(int slot) const {
    return (slot == 0 || slot == 1) && devs_[slot] != nullptr;
}

// Returns a slot to the free state. With active and number reset, camera_pass takes a camera that
// is still listed for a new one and starts it again.
void uvc_camera_ctrl::free_slot(int slot, const char* why) {
    LOG_I("free uvc slot %d video%d: %s", slot, int(slots_[slot].number), why);
    videoDev* dev = devs_[slot];
    devs_[slot] = nullptr;
    uvc_capture_destroy(dev);
    slots_[slot].number = -1;
    slots_[slot].active = 0;
    slots_[slot].mode_count = 0;
    if (slot == 0) streaming = 0;  // slot 0 no longer feeds the decoder
}

void uvc_camera_ctrl::camera_thread() {
    pthread_setname_np(pthread_self(), "uvc-camera");
    while (running_) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // The wait comes before the pass, so the first scan happens one period after start.
            // The predicate absorbs spurious wake-ups and ends the wait early on stop.
            wake_.wait_for(hold, period_, [this] { return !running_; });
        }
        if (!running_) break;
        camera_pass();
    }
}

void uvc_camera_ctrl::camera_pass() {
    std::vector<int> list = uvc_scan_video_devices();
    if (!enabled) {
        // With an empty list each active slot looks unplugged, so the loop below frees it by the
        // same path.
        list.clear();
        streaming = 0;
    }
    for (int slot = 0; slot < 2; ++slot)
        if (slots_[slot].active &&
            std::find(list.begin(), list.end(), slots_[slot].number) == list.end())
            free_slot(slot, enabled ? "unplugged" : "input disabled");
    // The list is logged when it changes, not at every pass.
    std::vector<std::pair<int, bool>> listed;
    // The flags are taken before new cameras get their slots. A camera that appears is therefore
    // logged with capture:0, and once more with capture:1 at the next pass if it still holds its
    // slot.
    for (int n : list) {
        bool known = false;
        for (const uvc_camera_slot& s : slots_)
            known = known || (s.active && s.number == n);
        listed.emplace_back(n, known);
    }
    if (listed != listed_) {
        LOG_I("find v4l2 device:%d", int(list.size()));
        for (const auto& [n, known] : listed)
            LOG_I("v4l2 device video%d, capture:%d", n, known ? 1 : 0);
        listed_ = listed;
    }
    for (const auto& [n, known] : listed) {
        if (known) continue;
        // Slot 0 is filled first, so the next new camera takes over the decoder once that slot is
        // free, while a camera in slot 1 stays where it is. With both slots taken, a further
        // camera is passed over until a later pass finds one free.
        const int slot = !slots_[0].active ? 0 : !slots_[1].active ? 1 : -1;
        if (slot < 0) continue;
        uvc_camera_slot& s = slots_[slot];
        s.number = n;
        s.active = 1;
        snprintf(s.path, sizeof s.path, "/dev/video%d", n);
        // A camera that cannot be probed, offers no usable mode or cannot start keeps its slot
        // without a capture until it leaves the list.
        if (!uvc_probe_device(&s) || s.mode_count < 1) continue;
        const int chosen = uvc_camera_get_adjust_fmt_v2(s);
        if (chosen < 0) continue;
        uvc_video_mode mode = s.modes[chosen];
        // The rate is cut to a whole number, 29.97 to 29, for the frame log; slot_fps_ holds the
        // same number for the decoder's allocation.
        mode.reserved0 = int(mode.fps);
        slot_fps_[slot] = int(mode.fps);
        // Set before the capture is created, so that its first frame already finds the controller;
        // uvc1_capture_cb drops frames while this is null.
        if (slot == 0) g_feeding = this;
        devs_[slot] = uvc_capture_create(s, mode, slot == 0 ? uvc1_capture_cb : uvc2_capture_cb);
        if (devs_[slot])
            LOG_I("v4l2 device start width:%d, height:%d, fps:%d", int(mode.width),
                  int(mode.height), int(slot_fps_[slot]));
    }
    // A capture that stopped on its own is ended here; the next pass starts it again.
    for (int slot = 0; slot < 2; ++slot) {
        // This runs after the slots were filled, so a camera whose capture fails at once is
        // retried a period later and not in a tight loop.
        if (!devs_[slot] || !devs_[slot]->stopped) continue;
        LOG_I("uvc capture video%d stopped, reason:%d", int(slots_[slot].number),
              int(devs_[slot]->stop_reason));
        free_slot(slot, "capture stopped");
    }
}

void uvc_camera_ctrl::slot0_frame(const uint8_t* data, int length, const uvc_video_mode* mode) {
    static std::atomic<unsigned> frames{0};
    uint8_t b[5];
    first_bytes(data, length, b);
    const uint32_t f = mode->fourcc;
    // The counter is static and so shared by all controllers; frames 100, 200 and so on are
    // logged.
    if (++frames % kLogEveryFrames == 0)
        LOG_I(
            "uvc1 capture data_len:%d, width:%d, height:%d, fps:%d, format:%c%c%c%c, "
            "data:%02x %02x %02x %02x %02x",
            length, int(mode->width), int(mode->height), int(mode->reserved0), fourcc_char(f, 0),
            fourcc_char(f, 1), fourcc_char(f, 2), fourcc_char(f, 3), b[0], b[1], b[2], b[3], b[4]);
    if (logger_level() == 0)
        LOG_D(
            "uvc1 capture data_len:%d, width:%d, height:%d, format:%c%c%c%c, "
            "data:%02x %02x %02x %02x %02x",
            length, int(mode->width), int(mode->height), fourcc_char(f, 0), fourcc_char(f, 1),
            fourcc_char(f, 2), fourcc_char(f, 3), b[0], b[1], b[2], b[3], b[4]);
    // Other formats end here, after the logging. enabled is tested for each frame because the
    // camera thread frees a disabled input's slot only at its next pass.
    if (f != uvc_fourcc("H264") || !enabled || !data || length <= 0) return;
    UvcDecoderPort port;
    {
        // The port is copied so that its functions run without the lock, and a slow push does not
        // hold up set_decoder_port.
        std::lock_guard<std::mutex> hold(port_lock_);
        port = port_;
    }
    const int input = input_index ? 1 : 0;
    const int level = sps_level(data, length);
    if (level >= 0) {
        streaming = 1;
        // The request is repeated at each SPS until allocated reports a channel. The data is
        // pushed below in either case.
        if (!port.allocated || !port.allocated(input)) {
            if (port.alloc)
                port.alloc(input, int(mode->width), int(mode->height), int(slot_fps_[0]), level);
        }
    }
    if (port.push) port.push(input, data, length);
}

void uvc1_capture_cb(const uint8_t* data, int length, const uvc_video_mode* mode) {
    uvc_camera_ctrl* ctrl = g_feeding.load();
    if (ctrl && mode) ctrl->slot0_frame(data, length, mode);
}

void uvc2_capture_cb(const uint8_t* data, int length, const uvc_video_mode* mode) {
    if (!mode) return;
    uint8_t b[5];
    first_bytes(data, length, b);
    const uint32_t f = mode->fourcc;
    LOG_I(
        "uvc2 capture data_len:%d, width:%d, height:%d, format:%c%c%c%c, "
        "data:%02x %02x %02x %02x %02x",
        length, int(mode->width), int(mode->height), fourcc_char(f, 0), fourcc_char(f, 1),
        fourcc_char(f, 2), fourcc_char(f, 3), b[0], b[1], b[2], b[3], b[4]);
}

void uvc_camera_video_found_err(const videoDev* dev) {
    if (dev && dev->stop_reason > 0)
        printf("===dbg %s,%d,%s have err:%d -----\n", __func__, __LINE__, dev->slot.path,
               int(dev->stop_reason));
}
