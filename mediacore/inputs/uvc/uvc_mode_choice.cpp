// The choice of the mode a camera is captured in.
#include <cstdio>

#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"

namespace {

struct Size {
    uint32_t width, height;
};
// The size groups matter beyond the filter, because replaces applies a different rule to each.
constexpr Size kLarge[] = {{3840, 2160}, {1920, 1080}};
constexpr Size kMedium[] = {{1280, 720}, {960, 540}, {640, 480}};
constexpr Size kSmall = {640, 360};

template <size_t N>
bool is_one_of(const uvc_video_mode& m, const Size (&sizes)[N]) {
    for (const Size& s : sizes)
        if (m.width == s.width && m.height == s.height) return true;
    return false;
}

bool is_small(const uvc_video_mode& m) {
    return m.width == kSmall.width && m.height == kSmall.height;
}

// Admits a mode by rate and exact size. H264 and MJPG at the large sizes are also capped:
// 1920x1080 at 30 fps takes part and at 60 does not, while 1280x720 at 60 does. YUYV has no such
// cap.
bool takes_part(const uvc_video_mode& m) {
    if (m.fps < 15.0f) return false;
    if (!is_one_of(m, kLarge) && !is_one_of(m, kMedium) && !is_small(m)) return false;
    const bool compressed = m.fourcc == uvc_fourcc("H264") || m.fourcc == uvc_fourcc("MJPG");
    return !(compressed && is_one_of(m, kLarge) && m.fps > 31.0f);
}

// Whether B replaces the best A of its FourCC.
bool replaces(const uvc_video_mode* a, const uvc_video_mode& b) {
    if (!a) return true;
    if (is_one_of(b, kLarge)) return a->width < b.width || b.fps > a->fps;
    // Width comes before rate here: 640x480 at 60 does not replace 1280x720 at 30, but 1280x720 at
    // 60 does.
    if (is_one_of(b, kMedium)) return a->width < b.width || (a->width == b.width && b.fps > a->fps);
    // The smallest size replaces only a mode of its own size, and only with a higher rate.
    return a->height <= 360 && b.fps > a->fps;  // 640 by 360
}

}  // namespace

// Finds the best mode of each format in one pass, then chooses between the formats. The result is
// an index into slot.modes.
int uvc_camera_get_adjust_fmt_v2(const uvc_camera_slot& slot) {
    const uint32_t kinds[3] = {uvc_fourcc("H264"), uvc_fourcc("MJPG"), uvc_fourcc("YUYV")};
    int best[3] = {-1, -1, -1};
    const int count = slot.mode_count < kUvcMaxModes ? slot.mode_count : kUvcMaxModes;
    for (int i = 0; i < count; ++i) {
        const uvc_video_mode& m = slot.modes[i];
        if (!takes_part(m)) continue;
        for (int k = 0; k < 3; ++k) {
            if (m.fourcc != kinds[k]) continue;
            const uvc_video_mode* a = best[k] < 0 ? nullptr : &slot.modes[best[k]];
            if (!replaces(a, m)) continue;
            if (k == 0 && is_one_of(m, kLarge) && (!a || m.fps > a->fps))
                printf("==dbg %s,%d, h264,(1920x1080)@%0.2f\n", __func__, __LINE__, double(m.fps));
            best[k] = i;
        }
    }
    const char* names[3] = {"h264", "mjpeg", "yuyv"};
    for (int k = 0; k < 3; ++k)
        if (best[k] >= 0)
            printf("==dbg %s,%d, %s:(%dx%d@%0.2f) --\n", __func__, __LINE__, names[k],
                   int(slot.modes[best[k]].width), int(slot.modes[best[k]].height),
                   double(slot.modes[best[k]].fps));
    // H264 wins whatever its size, even 640x360 over MJPG at 1920x1080; it is also the one format
    // slot0_frame passes to the decoder.
    if (best[0] >= 0) return best[0];
    int choice = best[1];
    if (choice >= 0)
        printf("==dbg %s,%d,---- max_fps_res_mjpeg_index:%d \n", __func__, __LINE__, choice);
    // YUYV is taken only when there is no MJPG mode or when it is wider: 1920 beats 1280, but at
    // equal width MJPG stays.
    if (best[2] >= 0 && (choice < 0 || slot.modes[best[2]].width > slot.modes[choice].width))
        choice = best[2];
    return choice;
}
