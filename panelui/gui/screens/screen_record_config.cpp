// Record configuration screen: three layers over the lower half, all shown at build (the page code
// sets them): the channel list, the channel pop-up above it and the recording notice on top.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// At build the Low bit-rate row, whose radio mark is on, has this shade, and the other five rates
// have kRowDark.
constexpr uint32_t kRowGrey = 0x292929;
constexpr uint32_t kRowDark = 0x232323;

// Begins at y = 540, the middle of the 1080-pixel screen. Layers share this rectangle and the same
// parent, so a later one covers an earlier one. Children are placed from the layer's corner and
// may lie below its 540 height; it then scrolls.
lv_obj_t* layer(lv_obj_t*& field, lv_obj_t* scr, lv_scrollbar_mode_t scrollbar,
                uint32_t bg = kPanelBg) {
    return panel(field, scr, 0, 540, 1920, 540, scrollbar, false, bg);
}

// List text: white, letter space 2, aligned left.
void list_text(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x, lv_coord_t y, lv_coord_t w,
               const char* text, const lv_font_t* font) {
    lv_obj_t* l = label(field, p, x, y, w, 40, text, kWhite, font);
    letter_space(l, 2);
    text_align(l, LV_TEXT_ALIGN_LEFT);
}

// One channel row's fields in creation order. Columns are written out per row where a row stands
// off its column (the IN 4 tick box, the IN 2 row, the IN 6 caption and chevron).
struct ChannelRow {
    // Filled by position from CHANNEL_ROW_FIELDS, so a field added or moved here must be added or
    // moved there as well. channel_row dereferences every pointer, so none may be null.
    lv_obj_t** check_btn;
    lv_obj_t** check_btn_label;
    lv_obj_t** row_btn;
    lv_obj_t** row_btn_label;
    lv_obj_t** name_label;
    lv_obj_t** format_caption_label;
    lv_obj_t** format_label;
    lv_obj_t** bitrate_caption_label;
    lv_obj_t** bitrate_label;
    lv_obj_t** imgbtn;
    lv_obj_t** imgbtn_label;
};

struct ChannelPlace {
    const char* name;
    const lv_img_dsc_t* tick;
    lv_coord_t check_x, check_y;
    lv_coord_t row_x, row_y;
    lv_coord_t text_y;  // name, captions and bit-rate value
    lv_coord_t bitrate_caption_x, bitrate_caption_y;
    const char* bitrate_caption;
    lv_coord_t format_y, format_w;
    lv_coord_t chevron_x, chevron_y;
};

// Entry i belongs to rows[i] in build_channel_list. IN 1 as an example: the row button spans y 269
// to 389, so its middle is 329, and text at 308 with height 40 has its middle at 328. The next
// button starts at 402.
const ChannelPlace kChannels[7] = {
    {"PGM", &img_record_config_check_on, 50, 151, 324, 134, 174, 1055, 175, "Bitrate\n\n", 174, 460,
     1745, 168},
    {"IN 1", &img_record_config_check_free, 50, 285, 324, 269, 308, 1055, 308, "Bitrate", 308, 350,
     1745, 301},
    {"IN 2", &img_record_config_check_off, 50, 418, 323, 402, 443, 1055, 443, "Bitrate", 442, 350,
     1745, 436},
    {"IN 3", &img_record_config_check_off, 50, 551, 324, 536, 577, 1055, 577, "Bitrate", 577, 350,
     1745, 570},
    {"IN 4", &img_record_config_check_off, 49, 683, 324, 670, 710, 1055, 710, "Bitrate", 710, 350,
     1745, 706},
    {"IN 5", &img_record_config_check_off, 50, 821, 324, 805, 844, 1055, 844, "Bitrate", 844, 350,
     1745, 840},
    {"IN 6", &img_record_config_check_off, 50, 956, 324, 938, 980, 1038, 980, "Bitrate", 980, 350,
     1743, 976},
};

// The parts are siblings in the panel, so creation order is stacking order: the row button comes
// before the texts and the chevron, which are drawn over it. Labels take no clicks by default, so
// a click on a text above the button reaches the button, while the chevron takes its own.
void channel_row(const ChannelRow& f, const ChannelPlace& c, lv_obj_t* p) {
    img_bg_btn(*f.check_btn, *f.check_btn_label, p, c.check_x, c.check_y, 88, 88, 5, c.tick,
               &font_ui_16);
    btn(*f.row_btn, *f.row_btn_label, p, c.row_x, c.row_y, 1509, 120, kRowGrey, 90, kWhite,
        &font_ui_16, "");
    list_text(*f.name_label, p, 164, c.text_y, 140, c.name, &font_ui_40);
    list_text(*f.format_caption_label, p, 376, c.text_y, 200, "Format\n", &font_ui_40);
    list_text(*f.format_label, p, 550, c.format_y, c.format_w, "3840x2160@30", &font_ui_32);
    list_text(*f.bitrate_caption_label, p, c.bitrate_caption_x, c.bitrate_caption_y, 180,
              c.bitrate_caption, &font_ui_40);
    list_text(*f.bitrate_label, p, 1228, c.text_y, 504, "Medium High (8Mbps)", &font_ui_32);
    chevron(*f.imgbtn, *f.imgbtn_label, p, c.chevron_x, c.chevron_y);
}

#define CHANNEL_ROW_FIELDS(ui, ch)                                                          \
    ChannelRow {                                                                            \
        &(ui)->record_config_##ch##_check_btn, &(ui)->record_config_##ch##_check_btn_label, \
            &(ui)->record_config_##ch##_btn, &(ui)->record_config_##ch##_btn_label,         \
            &(ui)->record_config_##ch##_name_label,                                         \
            &(ui)->record_config_##ch##_format_caption_label,                               \
            &(ui)->record_config_##ch##_format_label,                                       \
            &(ui)->record_config_##ch##_bitrate_caption_label,                              \
            &(ui)->record_config_##ch##_bitrate_label, &(ui)->record_config_##ch##_imgbtn,  \
            &(ui)->record_config_##ch##_imgbtn_label                                        \
    }

void build_channel_list(ScreenSet* ui) {
    lv_obj_t* p = layer(ui->record_config_main_cont, ui->record_config_scr, LV_SCROLLBAR_MODE_ON);
    // Same order as kChannels, PGM first; swapping two entries in one place only would put a
    // channel's name and position on another channel's fields.
    const ChannelRow rows[7] = {
        CHANNEL_ROW_FIELDS(ui, pgm), CHANNEL_ROW_FIELDS(ui, in1), CHANNEL_ROW_FIELDS(ui, in2),
        CHANNEL_ROW_FIELDS(ui, in3), CHANNEL_ROW_FIELDS(ui, in4), CHANNEL_ROW_FIELDS(ui, in5),
        CHANNEL_ROW_FIELDS(ui, in6),
    };
#undef CHANNEL_ROW_FIELDS
    for (int i = 0; i < 7; ++i)
        channel_row(rows[i], kChannels[i], p);
    // The back button and title are children of the same panel as the rows, so they move with the
    // list when it scrolls. The button ends at y = 17 + 95 = 112, above the first row at 134.
    back_btn(ui->record_config_back_btn, ui->record_config_back_btn_label, p, 24, 17);
    title_label(ui->record_config_title_label, p, 730, 24, 460, 48, "Record Config\n");
}

// Preset rows are created Low, Medium, Medium Low, Medium High, High, Ultra (not their order on
// screen), their marks in screen order; format rows bottom up, their marks top down.
void build_channel_popup(ScreenSet* ui) {
    // The panel is opaque and has the list's rectangle, so while shown it covers the list. Its
    // lowest rows end at y = 812 + 118 = 930, which takes scrolling to reach.
    lv_obj_t* p = layer(ui->record_config_menu_cont, ui->record_config_scr, LV_SCROLLBAR_MODE_ON);
    row_btn(ui->record_config_rate_low_btn, ui->record_config_rate_low_btn_label, p, 998, 132, 868,
            118, kRowGrey, "Low (2Mbps)");
    row_btn(ui->record_config_rate_medium_btn, ui->record_config_rate_medium_btn_label, p, 998, 404,
            868, 118, kRowDark, "Medium (6Mbps)");
    row_btn(ui->record_config_rate_medium_low_btn, ui->record_config_rate_medium_low_btn_label, p,
            998, 269, 868, 118, kRowDark, "Medium Low (4Mbps)");
    row_btn(ui->record_config_rate_medium_high_btn, ui->record_config_rate_medium_high_btn_label, p,
            998, 540, 868, 118, kRowDark, "Medium High (8Mbps)");
    row_btn(ui->record_config_rate_high_btn, ui->record_config_rate_high_btn_label, p, 998, 676,
            868, 118, kRowDark, "High (16Mbps)");
    row_btn(ui->record_config_rate_ultra_btn, ui->record_config_rate_ultra_btn_label, p, 998, 812,
            868, 118, kRowDark, "Ultra (32Mbps)");
    // Marks are created after the rows, so they lie on top and, being clickable, take a click
    // themselves instead of the row. For Low, the row at y 132 with height 118 has its middle at
    // 191, and the 80-pixel mark at 152 has its middle at 192.
    radio_img(ui->record_config_rate_low_radio_img, p, 1738, 152, &img_radio_on);
    radio_img(ui->record_config_rate_medium_low_radio_img, p, 1738, 287, &img_radio_off);
    radio_img(ui->record_config_rate_medium_radio_img, p, 1738, 423, &img_radio_off);
    radio_img(ui->record_config_rate_medium_high_radio_img, p, 1738, 559, &img_radio_off);
    radio_img(ui->record_config_rate_high_radio_img, p, 1738, 696, &img_radio_off);
    radio_img(ui->record_config_rate_ultra_radio_img, p, 1738, 830, &img_radio_off);
    // Format numbers count from the top: 6 is at y 812, 1 at 132. The column reaches x = 45 + 872
    // = 917 at most, before the rates at 998.
    row_btn(ui->record_config_format_6_btn, ui->record_config_format_6_btn_label, p, 39, 812, 872,
            118, kRowGrey, "  1920 x 1080 @ 50");
    row_btn(ui->record_config_format_5_btn, ui->record_config_format_5_btn_label, p, 39, 676, 872,
            118, kRowGrey, "  1920 x 1080 @ 50");
    row_btn(ui->record_config_format_4_btn, ui->record_config_format_4_btn_label, p, 39, 540, 872,
            118, kRowGrey, "  1920 x 1080 @ 60");
    row_btn(ui->record_config_format_3_btn, ui->record_config_format_3_btn_label, p, 45, 404, 872,
            118, kRowGrey, "  3840 x 2160 @ 30");
    row_btn(ui->record_config_format_2_btn, ui->record_config_format_2_btn_label, p, 41, 269, 872,
            118, kRowGrey, "  3840 x 2160 @ 50");
    row_btn(ui->record_config_format_1_btn, ui->record_config_format_1_btn_label, p, 42, 132, 872,
            118, kRowGrey, "  3840 x 2160 @ 60");
    radio_img(ui->record_config_format_1_radio_img, p, 782, 152, &img_radio_on);
    radio_img(ui->record_config_format_2_radio_img, p, 782, 287, &img_radio_off);
    radio_img(ui->record_config_format_3_radio_img, p, 782, 423, &img_radio_off);
    radio_img(ui->record_config_format_4_radio_img, p, 782, 559, &img_radio_off);
    radio_img(ui->record_config_format_5_radio_img, p, 782, 695, &img_radio_off);
    radio_img(ui->record_config_format_6_radio_img, p, 782, 830, &img_radio_off);
    back_btn(ui->record_config_menu_back_btn, ui->record_config_menu_back_btn_label, p, 23, 16);
    title_label(ui->record_config_menu_title_label, p, 730, 24, 460, 48, "Record Config\n");
}

// A plain LVGL object takes clicks, so while this layer is visible the buttons beneath it can't be
// reached.
void build_rec_notice(ScreenSet* ui) {
    lv_obj_t* p = layer(ui->record_config_rec_notice_cont, ui->record_config_scr,
                        LV_SCROLLBAR_MODE_OFF, kBlack);
    // panel() has set opacity 255, so this must follow it. 192 of 255 is about 75 %, which lets
    // the layers below show through darkened.
    lv_obj_set_style_bg_opa(p, 192, LV_PART_MAIN);
    lv_obj_t* l = label(ui->record_config_rec_notice_label, p, 560, 240, 800, 48,
                        "Recording active! Stop first.", 0xFF0000, &font_ui_48);
    letter_space(l, 2);
}

}  // namespace

void setup_screen_record_config(ScreenSet* ui) {
    // LVGL keeps the pointer to these points, so they must outlive this function. Another call
    // writes the same values, so lines made earlier are unaffected.
    static HeaderPoints points;
    // Has to come first: the builders below read ui->record_config_scr as their parent.
    lv_obj_t* scr = screen(ui->record_config_scr);
    // The header is created before the layers, so they cover its lower half, IN 5 and IN 6 labels
    // included.
    common_header(SCREEN_HEADER_FIELDS(ui, record_config), scr, points);
    build_channel_list(ui);
    build_channel_popup(ui);
    build_rec_notice(ui);
    // LVGL works out coordinates lazily; this forces it now, so sizes and positions are settled
    // before the events are bound. Binding comes last, when the calls above have filled the
    // screen's fields.
    lv_obj_update_layout(scr);
    bind_events_record_config(ui);
}
