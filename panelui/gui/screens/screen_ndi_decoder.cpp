// NDI source list screen: the Enable row, the search and page buttons on the left of the panel;
// on the right either the list of four source rows or, during a search, the spinner (hidden at
// build). The two trailing spaces of "Page 1 " and "Search NDI sources " are part of the texts.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

constexpr uint32_t kRowGrey = 0x292929;

// A plain container with no frame, background or padding of its own.
lv_obj_t* bare_cont(lv_obj_t*& field, lv_obj_t* parent, bool hidden) {
    lv_obj_t* c = lv_obj_create(parent);
    field = c;
    lv_obj_set_pos(c, 972, 12);
    lv_obj_set_size(c, 931, 511);
    lv_obj_set_scrollbar_mode(c, LV_SCROLLBAR_MODE_OFF);
    if (hidden) lv_obj_add_flag(c, LV_OBJ_FLAG_HIDDEN);
    lv_obj_set_style_border_width(c, 0, LV_PART_MAIN);
    lv_obj_set_style_bg_opa(c, 0, LV_PART_MAIN);
    lv_obj_set_style_radius(c, 0, LV_PART_MAIN);
    lv_obj_set_style_pad_top(c, 0, LV_PART_MAIN);
    lv_obj_set_style_pad_right(c, 0, LV_PART_MAIN);
    lv_obj_set_style_pad_bottom(c, 0, LV_PART_MAIN);
    lv_obj_set_style_pad_left(c, 0, LV_PART_MAIN);
    lv_obj_set_style_shadow_width(c, 0, LV_PART_MAIN);
    return c;
}

void spinner(lv_obj_t*& field, lv_obj_t* parent) {
    lv_obj_t* s = lv_spinner_create(parent, 1000, 60);
    field = s;
    lv_obj_set_pos(s, 350, 120);
    lv_obj_set_size(s, 240, 240);
    const lv_style_selector_t track = LV_PART_MAIN | LV_STATE_DEFAULT;
    lv_obj_set_style_pad_top(s, 5, track);
    lv_obj_set_style_pad_right(s, 5, track);
    lv_obj_set_style_pad_bottom(s, 5, track);
    lv_obj_set_style_pad_left(s, 5, track);
    lv_obj_set_style_bg_opa(s, 0, track);
    lv_obj_set_style_arc_width(s, 20, track);
    lv_obj_set_style_arc_opa(s, 255, track);
    lv_obj_set_style_arc_color(s, lv_color_hex(0xD5D6DE), track);
    lv_obj_set_style_shadow_width(s, 0, track);
    const lv_style_selector_t indicator = LV_PART_INDICATOR | LV_STATE_DEFAULT;
    lv_obj_set_style_arc_width(s, 20, indicator);
    lv_obj_set_style_arc_opa(s, 255, indicator);
    lv_obj_set_style_arc_color(s, lv_color_hex(0x00FF86), indicator);
}

// A source row: dark, white font_ui_32, empty until the page fills it.
void source_row(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* list, lv_coord_t y) {
    lv_obj_t* b = row_btn(field, label_field, list, 28, y, 872, 110, kRowGrey, "");
    lv_obj_set_style_text_font(b, &font_ui_32, LV_PART_MAIN);
}

}  // namespace

void setup_screen_ndi_decoder(ScreenSet* ui) {
    static HeaderPoints points;
    static lv_point_t divider[2] = {{0, 0}, {0, 540}};
    lv_obj_t* scr = screen(ui->ndi_decoder_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, ndi_decoder), scr, points);
    lv_obj_t* p =
        panel(ui->ndi_decoder_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    // The line's points reach y 540, past its 520 px object: the end is cut off.
    lv_obj_t* line = lv_line_create(p);
    ui->ndi_decoder_divider_line = line;
    lv_line_set_points(line, divider, 2);
    lv_obj_set_pos(line, 958, 6);
    lv_obj_set_size(line, 10, 520);
    base_style_line(line, 0x757575);
    lv_obj_set_style_line_width(line, 2, LV_PART_MAIN);
    lv_obj_set_style_line_rounded(line, true, LV_PART_MAIN);
    btn(ui->ndi_decoder_page_btn, ui->ndi_decoder_page_btn_label, p, 642, 350, 260, 120, kWhite, 45,
        kBlack, &font_ui_40, "Page 1 ");
    btn(ui->ndi_decoder_search_btn, ui->ndi_decoder_search_btn_label, p, 42, 350, 540, 120,
        0x00BF64, 45, kWhite, &font_ui_40, "Search NDI sources ");
    row_btn(ui->ndi_decoder_enable_btn, ui->ndi_decoder_enable_btn_label, p, 42, 155, 872, 120,
            kRowGrey, "  Enable");
    switch_(ui->ndi_decoder_enable_sw, p, 666, 175);
    back_btn(ui->ndi_decoder_back_btn, ui->ndi_decoder_back_btn_label, p, 24, 20);
    title_label(ui->ndi_decoder_title_label, p, 240, 43, 460, 48, "NDI Decoder");
    lv_obj_t* search = bare_cont(ui->ndi_decoder_search_cont, p, true);
    spinner(ui->ndi_decoder_search_spinner, search);
    lv_obj_t* list = bare_cont(ui->ndi_decoder_list_cont, p, false);
    source_row(ui->ndi_decoder_row_1_btn, ui->ndi_decoder_row_1_btn_label, list, 13);
    source_row(ui->ndi_decoder_row_2_btn, ui->ndi_decoder_row_2_btn_label, list, 141);
    source_row(ui->ndi_decoder_row_3_btn, ui->ndi_decoder_row_3_btn_label, list, 271);
    source_row(ui->ndi_decoder_row_4_btn, ui->ndi_decoder_row_4_btn_label, list, 398);
    lv_obj_update_layout(scr);
    bind_events_ndi_decoder(ui);
}
