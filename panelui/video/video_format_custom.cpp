// The custom output format: a reduced-blanking timing with at least 460 us of vertical blanking.
#include <cstdio>

#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

namespace {
// An hstart of 112 is 32 of sync and 80 of back porch, which leaves 48 of the 160 blanking pixels
// as front porch when the width is a multiple of 8.
constexpr int kHBlank = 160;
constexpr int kHStart = 112;
constexpr int kHSync = 32;
constexpr int kVSync = 4;
constexpr double kMinVBlankUs = 460.0;
}  // namespace

// For 1920 x 1080 at 60, p is about 15.006 us and lines about 31.59, so n is 31: vtotal 1111,
// vstart 28 and htotal 2080.
bool custom_timing_compute(int w, int h, int rate, CustomTiming* t) {
    bool usable = w > 0 && w <= kCustomMaxWidth && h > 0 && h <= kCustomMaxHeight && rate > 0 &&
                  rate <= kCustomMaxRate;
    // Line period in microseconds; the frame must leave room for the blanking.
    float p = usable ? static_cast<float>((1000000.0 / rate - kMinVBlankUs) / h) : 0.0f;
    // Catches the 0 set for unusable input. Within the limits p is positive, since even a frame at
    // 240 Hz lasts over 4166 us.
    if (!(p > 0.0f)) return false;
    float lines = (p + static_cast<float>(kMinVBlankUs) - 1.0f) / p;
    int n = static_cast<int>(lines);
    // The vertical start is n - 3, so fewer lines cannot form a timing.
    if (n < 3 || h + n > 0xFFFF) return false;

    // Only the total is rounded down to a multiple of 8; the active width stays exact. Width 1366
    // gives 1360 + 160 = 1520.
    t->htotal = static_cast<uint16_t>(w - (w % 8) + kHBlank);
    t->hstart = kHStart;
    t->hsync = kHSync;
    t->vsync = kVSync;
    t->polarity = 0;
    t->width = static_cast<uint16_t>(w);
    t->height = static_cast<uint16_t>(h);
    t->vstart = static_cast<uint16_t>(n - 3);
    t->vtotal = static_cast<uint16_t>(h + n);
    return true;
}

// Runs the real computation for the verdict and for the search, so the text cannot disagree with
// it. For 1280 x 100 at 25 the search starts at 102 and stops at 174.
std::string custom_format_problem(int w, int h, int rate) {
    CustomTiming timing;
    if (custom_timing_compute(w, h, rate, &timing)) return "";
    char text[128];
    if (w < 1 || w > kCustomMaxWidth || h < 1 || h > kCustomMaxHeight || rate < 1 ||
        rate > kCustomMaxRate) {
        std::snprintf(text, sizeof text,
                      "a custom format takes up to %d x %d at 1 to %d pictures/s", kCustomMaxWidth,
                      kCustomMaxHeight, kCustomMaxRate);
        return text;
    }
    // More lines make each line shorter: the first even height above this one whose blanking
    // holds 3 lines is the least.
    for (int least = h + 1 + (h + 1) % 2; least <= kCustomMaxHeight; least += 2)
        if (custom_timing_compute(w, least, rate, &timing)) {
            std::snprintf(text, sizeof text,
                          "at %d picture%s/s the height must be at least %d (the output timing "
                          "needs 3 blanking lines)",
                          rate, rate == 1 ? "" : "s", least);
            return text;
        }
    return "no output timing can be formed for this size and rate";
}

// Works on a local timing first, so a refusal leaves both the record and the settings words as
// they were. The format_class word is not touched.
int custom_format_compute(int w, int h, int rate) {
    CustomTiming timing;
    if (!custom_timing_compute(w, h, rate, &timing)) {
        std::printf("custom format %dx%dx%d refused\n", w, h, rate);
        return 0;
    }
    *custom_timing_get() = timing;
    CustomFormatWords* words = custom_format_get();
    words->width = static_cast<uint32_t>(w);
    words->height = static_cast<uint32_t>(h);
    words->rate = static_cast<uint32_t>(rate);
    return 1;
}

uint32_t custom_format_width_get() {
    return custom_format_get()->width;
}
uint32_t custom_format_height_get() {
    return custom_format_get()->height;
}
uint32_t custom_format_rate_get() {
    return custom_format_get()->rate;
}
// Changes the settings word alone, like the two setters below: video_format_width and the totals
// keep the last computed timing until custom_format_compute runs again.
void custom_format_width_set(uint32_t width) {
    custom_format_get()->width = width;
}
void custom_format_height_set(uint32_t height) {
    custom_format_get()->height = height;
}
void custom_format_rate_set(uint32_t rate) {
    custom_format_get()->rate = rate;
}
