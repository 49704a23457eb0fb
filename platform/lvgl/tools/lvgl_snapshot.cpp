// Renders a demonstration screen to a PNG file so a person can look at the toolkit's output:
// a bordered, rounded, translucent panel with a title, a button and a switch on a transparent
// screen.
//   lvgl_snapshot <out.png> [width height]
#include <cstdio>
#include <cstdlib>

#include "platform/lvgl/testkit/lvgl_testkit.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <out.png> [width height]\n", argv[0]);
        return 2;
    }
    lv_coord_t w = 640, h = 360;
    if (argc >= 4) {
        w = (lv_coord_t)atoi(argv[2]);
        h = (lv_coord_t)atoi(argv[3]);
        if (w <= 0 || h <= 0 || w > 4096 || h > 4096) {
            fprintf(stderr, "bad size %s x %s\n", argv[2], argv[3]);
            return 2;
        }
    }
    lvgl_testkit::Harness hx(w, h);
    lv_obj_t* scr = lv_obj_create(nullptr);
    lv_obj_set_style_bg_opa(scr, LV_OPA_TRANSP, 0);

    lv_obj_t* panel = lv_obj_create(scr);
    lv_obj_set_pos(panel, w / 8, h / 8);
    lv_obj_set_size(panel, w * 3 / 4, h * 3 / 4);
    lv_obj_set_style_bg_color(panel, lv_color_hex(0x3F3F3F), 0);
    lv_obj_set_style_bg_opa(panel, LV_OPA_70, 0);
    lv_obj_set_style_border_width(panel, 6, 0);
    lv_obj_set_style_border_color(panel, lv_color_hex(0x2195F6), 0);
    lv_obj_set_style_radius(panel, 30, 0);

    lv_obj_t* btn = lv_btn_create(panel);
    lv_obj_set_size(btn, w / 4, h / 6);
    lv_obj_align(btn, LV_ALIGN_LEFT_MID, 20, 0);
    lv_obj_set_style_radius(btn, 15, 0);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x2FDA64), 0);

    lv_obj_t* sw = lv_switch_create(panel);
    lv_obj_set_size(sw, 100, 50);
    lv_obj_align(sw, LV_ALIGN_RIGHT_MID, -20, 0);
    lv_obj_add_state(sw, LV_STATE_CHECKED);

    lv_obj_t* slider = lv_slider_create(panel);
    lv_obj_set_size(slider, w / 3, 12);
    lv_obj_align(slider, LV_ALIGN_BOTTOM_LEFT, 30, -40);
    lv_slider_set_value(slider, 60, LV_ANIM_OFF);

    lv_obj_t* arc = lv_arc_create(panel);
    lv_obj_set_size(arc, 90, 90);
    lv_obj_align(arc, LV_ALIGN_BOTTOM_MID, 40, -15);
    lv_arc_set_value(arc, 70);

    lv_obj_t* spinner = lv_spinner_create(panel, 1000, 60);
    lv_obj_set_size(spinner, 60, 60);
    lv_obj_align(spinner, LV_ALIGN_BOTTOM_RIGHT, -30, -25);

    static const lv_point_t line_pts[] = {{0, 0}, {120, 30}};
    lv_obj_t* line = lv_line_create(panel);
    lv_line_set_points(line, line_pts, 2);
    lv_obj_set_pos(line, 20, 20);
    lv_obj_set_style_line_width(line, 6, 0);
    lv_obj_set_style_line_rounded(line, true, 0);
    lv_obj_set_style_line_color(line, lv_color_hex(0xFFFFFF), 0);

    // Text, when the Latin font of the system is there.
    lv_font_t* font =
        lv_ft_font_create("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 28, 0, 0);
    if (font) {
        lv_obj_set_style_text_font(btn, font, 0);
        lv_obj_t* label = lv_label_create(btn);
        lv_label_set_text(label, "Record");
        lv_obj_align(label, LV_ALIGN_CENTER, 0, 0);
        lv_obj_t* title = lv_label_create(panel);
        lv_obj_set_style_text_font(title, font, 0);
        lv_obj_set_style_text_color(title, lv_color_white(), 0);
        lv_label_set_text(title, "Output");
        lv_obj_align(title, LV_ALIGN_TOP_MID, 0, 16);
    }

    lv_disp_load_scr(scr);
    hx.run(20);
    if (!hx.save_png(argv[1])) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    printf("wrote %s (%d x %d)\n", argv[1], w, h);
    lv_obj_del(scr);
    lv_ft_font_destroy(font);
    return 0;
}
