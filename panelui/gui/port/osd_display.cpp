/*
 * Registers a single-buffered display and copies what the toolkit renders into 32-bit overlay
 * words. The toolkit draws an area into the buffer, calls the flush with it, and the flush looks
 * up its target afresh each time, so a target given later takes effect at the next flush.
 */
#include "panelui/gui/port/osd_display.h"

#include <cstdio>
#include <memory>
#include <new>

#include "panelui/devices/logic_regs.h"

namespace {
volatile uint32_t* g_target = nullptr;
// Tells a target given as nullptr, which drops the pixels, from none given, which means the
// overlay.
bool g_target_given = false;
uint8_t g_update_enabled = 1;
lv_disp_draw_buf_t g_draw_buf;
lv_disp_drv_t g_driver;
// Made by the first start and kept: a later start (after ui_stop) draws into the same buffer.
std::unique_ptr<lv_color_t[]> g_buffer;
}  // namespace

void osd_draw_target_set(volatile uint32_t* target) {
    g_target = target;
    g_target_given = true;
}

volatile uint32_t* osd_draw_target() {
    return g_target_given ? g_target : overlay_base();
}

bool osd_display_init() {
    // The buffer lives for the whole run, like the display that renders into it.
    if (!g_buffer) g_buffer.reset(new (std::nothrow) lv_color_t[kOsdPixels]);
    lv_color_t* buffer = g_buffer.get();
    if (!buffer) {
        std::fprintf(stderr,
                     "osd: no memory for the %u-pixel draw buffer; running without display\n",
                     kOsdPixels);
        return false;
    }
    lv_disp_draw_buf_init(&g_draw_buf, buffer, nullptr, kOsdPixels);
    lv_disp_drv_init(&g_driver);
    g_driver.hor_res = kOsdWidth;
    g_driver.ver_res = kOsdHeight;
    g_driver.draw_buf = &g_draw_buf;
    g_driver.direct_mode = 0;
    g_driver.full_refresh = 0;
    g_driver.sw_rotate = 0;
    g_driver.rotated = LV_DISP_ROT_NONE;
    // Keeps the screen's alpha in the pixels, so that the layer below can show through.
    g_driver.screen_transp = 1;
    g_driver.flush_cb = osd_flush;
    lv_disp_drv_register(&g_driver);
    return true;
}

void osd_flush(lv_disp_drv_t* driver, const lv_area_t* area, lv_color_t* pixels) {
    volatile uint32_t* target = osd_draw_target();
    if (target) {
        const lv_coord_t width = area->x2 - area->x1 + 1;
        const lv_color_t* row = pixels;
        // The row pointer advances even for skipped lines, because the source holds the whole
        // unclipped area.
        for (lv_coord_t y = area->y1; y <= area->y2; ++y, row += width) {
            if (y < 0 || y >= kOsdHeight) continue;
            const lv_coord_t x_first = area->x1 < 0 ? 0 : area->x1;
            const lv_coord_t x_last = area->x2 >= kOsdWidth ? kOsdWidth - 1 : area->x2;
            volatile uint32_t* out = target + static_cast<size_t>(y) * kOsdWidth;
            // Indexing from area->x1 keeps source and target aligned after clipping: with x1 = -3,
            // column 0 reads row[3].
            for (lv_coord_t x = x_first; x <= x_last; ++x)
                out[x] = row[x - area->x1].full;
        }
    }
    // Reported even without a target; otherwise the toolkit would wait for this flush for ever.
    lv_disp_flush_ready(driver);
}

void osd_update_enable() {
    g_update_enabled = 1;
}

void osd_update_disable() {
    g_update_enabled = 0;
}

uint8_t osd_update_enabled() {
    return g_update_enabled;
}

void osd_display_hook() {}
