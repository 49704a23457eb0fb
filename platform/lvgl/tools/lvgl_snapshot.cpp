// Renders a gallery screen to a PNG file so a person can look at the toolkit's output: a
// bordered, rounded, translucent panel on a transparent screen holding every widget kind.
//   lvgl_snapshot <out.png> [width height]
#include <cstdio>
#include <cstdlib>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

const char kLatinFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kCjkFont[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Leaves a sixteenth of the screen free at the left and top and takes seven eighths in both
// directions: at 960 x 540 the panel sits at 60, 33 and measures 840 x 472. The screen owns it as
// its parent, so nothing here frees it.
lv_obj_t* make_panel(lv_obj_t* scr, lv_coord_t w, lv_coord_t h) {
    lv_obj_t* panel = lv_obj_create(scr);
    lv_obj_set_pos(panel, w / 16, h / 16);
    lv_obj_set_size(panel, w * 7 / 8, h * 7 / 8);
    lv_obj_set_style_bg_color(panel, lv_color_hex(0x3F3F3F), 0);
    lv_obj_set_style_bg_opa(panel, LV_OPA_70, 0);
    lv_obj_set_style_border_width(panel, 6, 0);
    lv_obj_set_style_border_color(panel, lv_color_hex(0x2195F6), 0);
    lv_obj_set_style_radius(panel, 30, 0);
    lv_obj_set_scrollbar_mode(panel, LV_SCROLLBAR_MODE_OFF);
    return panel;
}

// Places the widgets at fixed pixel positions that do not scale with the panel: the tab view
// reaches x = 780 and the QR code 770, within the 840 px of the default size. Either font may be
// null: the texts then keep the font they inherit, and the cjk label is left out.
void add_widgets(lv_obj_t* panel, lv_font_t* font, lv_font_t* cjk) {
    lv_obj_t* btn = lv_btn_create(panel);
    lv_obj_set_pos(btn, 30, 30);
    lv_obj_set_size(btn, 200, 70);
    lv_obj_set_style_radius(btn, 15, 0);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x2FDA64), 0);
    lv_obj_set_style_shadow_width(btn, 20, 0);
    lv_obj_set_style_shadow_color(btn, lv_color_hex(0x000000), 0);
    lv_obj_set_style_shadow_ofs_y(btn, 6, 0);
    if (font) lv_obj_set_style_text_font(btn, font, 0);
    lv_obj_t* label = lv_label_create(btn);
    lv_label_set_text(label, "Record");
    lv_obj_align(label, LV_ALIGN_CENTER, 0, 0);

    lv_obj_t* off = lv_switch_create(panel);
    lv_obj_set_pos(off, 260, 40);
    lv_obj_set_size(off, 100, 50);
    lv_obj_t* on = lv_switch_create(panel);
    lv_obj_set_pos(on, 380, 40);
    lv_obj_set_size(on, 100, 50);
    lv_obj_add_state(on, LV_STATE_CHECKED);

    lv_obj_t* slider = lv_slider_create(panel);
    lv_obj_set_pos(slider, 40, 140);
    lv_obj_set_size(slider, 300, 14);
    // The range crosses zero: 60 lies 340 of 480 steps above -280, so the knob stands about 71 %
    // along.
    lv_slider_set_range(slider, -280, 200);
    lv_slider_set_value(slider, 60, LV_ANIM_OFF);

    lv_obj_t* bar = lv_bar_create(panel);
    lv_obj_set_pos(bar, 40, 185);
    lv_obj_set_size(bar, 300, 14);
    lv_obj_set_style_bg_color(bar, lv_color_hex(0x21CB7F), LV_PART_INDICATOR);
    lv_bar_set_value(bar, 35, LV_ANIM_OFF);

    lv_obj_t* arc = lv_arc_create(panel);
    lv_obj_set_pos(arc, 520, 20);
    lv_obj_set_size(arc, 110, 110);
    lv_arc_set_value(arc, 70);

    // One turn takes 1000 ms and the moving arc spans 60 degrees.
    lv_obj_t* spinner = lv_spinner_create(panel, 1000, 60);
    lv_obj_set_pos(spinner, 660, 35);
    lv_obj_set_size(spinner, 80, 80);

    // Static because the line widget keeps the pointer to the points.
    static const lv_point_t line_pts[] = {{0, 0}, {300, 0}};
    lv_obj_t* line = lv_line_create(panel);
    lv_line_set_points(line, line_pts, 2);
    lv_obj_set_pos(line, 40, 230);
    lv_obj_set_style_line_width(line, 8, 0);
    lv_obj_set_style_line_rounded(line, true, 0);
    lv_obj_set_style_line_color(line, lv_color_hex(0x808080), 0);

    // Bar and view are both 60 px high, so the picture shows the tab buttons and no page.
    lv_obj_t* tv = lv_tabview_create(panel, LV_DIR_TOP, 60);
    lv_obj_set_pos(tv, 380, 150);
    lv_obj_set_size(tv, 400, 60);
    if (font) lv_obj_set_style_text_font(lv_tabview_get_tab_btns(tv), font, LV_PART_ITEMS);
    lv_tabview_add_tab(tv, "Lang");
    lv_tabview_add_tab(tv, "Version");
    lv_tabview_add_tab(tv, "Cloud");
    lv_tabview_set_act(tv, 1, LV_ANIM_OFF);

    lv_obj_t* ta = lv_textarea_create(panel);
    lv_obj_set_pos(ta, 40, 270);
    lv_obj_set_size(ta, 300, 50);
    lv_obj_set_style_bg_color(ta, lv_color_white(), 0);
    lv_obj_set_style_bg_opa(ta, LV_OPA_COVER, 0);
    lv_obj_set_style_pad_all(ta, 6, 0);
    lv_obj_set_style_text_align(ta, LV_TEXT_ALIGN_RIGHT, 0);
    if (font) lv_obj_set_style_text_font(ta, font, 0);
    lv_textarea_set_one_line(ta, true);
    lv_textarea_set_text(ta, "192.168.1.10");
    lv_obj_add_state(ta, LV_STATE_FOCUSED);

    lv_obj_t* qr = lv_qrcode_create(panel, 150, lv_color_black(), lv_color_white());
    lv_obj_set_pos(qr, 620, 240);
    // An array, not a pointer, so that sizeof counts the characters; less the final zero it passes
    // 20.
    const char text[] = "https://example.com/";
    lv_qrcode_update(qr, text, sizeof(text) - 1);

    if (cjk) {
        lv_obj_t* zh = lv_label_create(panel);
        lv_obj_set_style_text_font(zh, cjk, 0);
        lv_obj_set_style_text_color(zh, lv_color_hex(0xBEAF14), 0);
        lv_label_set_text(zh, "设置 输出 录制");
        lv_obj_set_pos(zh, 380, 250);
    }
}

}  // namespace

// Exits with 0 when the picture is written, 1 when it cannot be saved and 2 for bad arguments.
int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <out.png> [width height]\n", argv[0]);
        return 2;
    }
    lv_coord_t w = 960, h = 540;
    // A width without a height is ignored and the default size stays. atoi gives 0 for text that
    // is no number, which the range check refuses.
    if (argc >= 4) {
        w = (lv_coord_t)atoi(argv[2]);
        h = (lv_coord_t)atoi(argv[3]);
        if (w <= 0 || h <= 0 || w > 2047 || h > 2047) {
            fprintf(stderr, "bad size %s x %s\n", argv[2], argv[3]);
            return 2;
        }
    }
    lv_font_t* font = lv_ft_font_create(kLatinFont, 28, 0, 0);
    lv_font_t* cjk = lv_ft_font_create(kCjkFont, 32, 0, 0);
    int rc = 0;
    {
        // The inner block ends the harness before the fonts are destroyed below, as the widgets'
        // styles point to them.
        lvgl_testkit::Harness hx(w, h);
        lv_obj_t* scr = lv_obj_create(nullptr);
        lv_obj_set_scrollbar_mode(scr, LV_SCROLLBAR_MODE_OFF);
        add_widgets(make_panel(scr, w, h), font, cjk);
        // The widgets were built on a screen that is not the active one, so it has to be loaded
        // before the run and the capture.
        lv_disp_load_scr(scr);
        hx.run(300);
        if (!hx.save_png(argv[1])) {
            fprintf(stderr, "cannot write %s\n", argv[1]);
            rc = 1;
        } else {
            printf("wrote %s (%d x %d)\n", argv[1], w, h);
        }
    }
    lv_ft_font_destroy(font);
    lv_ft_font_destroy(cjk);
    return rc;
}
