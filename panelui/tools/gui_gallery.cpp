// Renders every screen font with a sample line to a PNG file so a person can look at them:
// ASCII (with the comma, which some fonts leave out), Chinese, the symbols and the extras.
//   gui_gallery <fonts.png>
#include <cstdio>
#include <string>

#include "panelui/gui/screens/fonts.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"
#include "platform/port_settings.h"

namespace {

constexpr lv_coord_t kWidth = 1920;
constexpr lv_coord_t kMargin = 20;

// A few of the toolkit's symbols: ok, close, settings, home, play, wifi, usb, trash, sd card.
const char kSymbols[] =
    "\xEF\x80\x8C \xEF\x80\x8D \xEF\x80\x93 \xEF\x80\x95 \xEF\x81\x8B \xEF\x87\xAB "
    "\xEF\x8A\x87 \xEF\x8B\xAD \xEF\x9F\x82";

std::string sample_line(const char* name) {
    return std::string(name) + "  AaBbQq 0123, Go! " +
           "\xE8\xBE\x93\xE5\x85\xA5\xE8\xAE\xBE"
           "\xE7\xBD\xAE\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87 " +
           kSymbols + " \xE2\x80\xA6\xEF\xBC\x9F\xEF\xBC\x81 25\xC2\xB0";
}

}  // namespace

int main(int argc, char** argv) {
    // The screens it draws read the port settings: a mistyped one is refused as every tool does.
    if (!host::port_settings_usable("gui_gallery")) return 2;
    if (argc != 2) {
        fprintf(stderr, "usage: %s <fonts.png>\n", argv[0]);
        return 2;
    }
    for (const std::string& m : gui::missing_font_files())
        fprintf(stderr, "missing font file: %s\n", m.c_str());

    lv_coord_t height = kMargin;
    for (const gui::NamedFont& f : gui::screen_fonts())
        height += f.font->line_height + 20;
    height += kMargin;

    int rc = 0;
    {
        lvgl_testkit::Harness hx(kWidth, height);
        lv_obj_t* scr = lv_obj_create(nullptr);
        lv_obj_set_scrollbar_mode(scr, LV_SCROLLBAR_MODE_OFF);
        lv_obj_set_style_bg_color(scr, lv_color_hex(0x3F3F3F), 0);
        lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);
        lv_coord_t y = kMargin;
        for (const gui::NamedFont& f : gui::screen_fonts()) {
            lv_obj_t* label = lv_label_create(scr);
            lv_label_set_long_mode(label, LV_LABEL_LONG_CLIP);
            lv_obj_set_style_text_font(label, f.font, 0);
            lv_obj_set_style_text_color(label, lv_color_hex(0xFFFFFF), 0);
            lv_obj_set_pos(label, kMargin, y);
            // Taller than the line so that descenders below the base line stay visible.
            lv_obj_set_size(label, kWidth - 2 * kMargin, f.font->line_height + 12);
            lv_label_set_text(label, sample_line(f.name).c_str());
            y += f.font->line_height + 20;
        }
        lv_disp_load_scr(scr);
        hx.run(100);
        if (!hx.save_png(argv[1])) {
            fprintf(stderr, "cannot write %s\n", argv[1]);
            rc = 1;
        } else {
            printf("wrote %s (%d x %d)\n", argv[1], kWidth, height);
        }
    }
    return rc;
}
