// Media player screen: file list (with a hidden USB notice in its place) left of a divider, player
// (with a hidden time picker in its place) right of it, over the lower half. Built at start-up but
// never shown by the system; its only callback is the back button's (back to the input screen,
// deleting this screen).
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_set.h"

using namespace screen_kit;

namespace {

// Builds the media player screen, from the frame inwards. setup_screen_media creates the screen
// and header, then the main panel, whose pointer in the ScreenSet is the parent for the file side,
// the player and the time picker; the main panel must therefore come first. Small helpers hold the
// sizes and styles that repeated widgets share. Widgets get only their starting texts and values
// here, and events are bound after the last field is filled.
constexpr lv_style_selector_t kMain = LV_PART_MAIN | LV_STATE_DEFAULT;
constexpr uint32_t kInner = 0x292929;
constexpr uint32_t kTrack = 0x616161;
constexpr uint32_t kGreen = 0x21CB7F;

// Kept at file scope because the LVGL line stores the address of this array and reads it again on
// drawing; a local array would be gone by then.
lv_point_t g_divider_points[2] = {{0, 0}, {0, 540}};

// A panel in the inner grey without a border and with 40 px corners. The border and radius are set
// after panel() so that these values replace what the recipe may have set for them.
lv_obj_t* inner_panel(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                      lv_coord_t h, bool hidden) {
    lv_obj_t* p = panel(field, parent, x, y, w, h, LV_SCROLLBAR_MODE_OFF, hidden, kInner);
    lv_obj_set_style_border_width(p, 0, kMain);
    lv_obj_set_style_radius(p, 40, kMain);
    return p;
}

void file_row(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t y) {
    lv_obj_t* b =
        btn(field, label_field, parent, 28, y, 872, 110, kInner, 90, kWhite, &font_ui_32, "");
    // Moves the text from wherever btn() placed it to the left edge, at mid height.
    lv_obj_align(label_field, LV_ALIGN_LEFT_MID, 0, 0);
    // Set on the button, not the label: text alignment is an inherited style in LVGL, so the label
    // takes it over unless it has its own.
    text_align(b, LV_TEXT_ALIGN_LEFT);
}

void transport_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                   const lv_img_dsc_t* image) {
    img_bg_btn(field, label_field, parent, x, 364, 200, 110, 20, image, &font_ui_40);
}

void time_field(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                lv_coord_t y, const char* text) {
    btn(field, label_field, parent, x, y, 160, 140, kTrack, 20, kWhite, &font_ui_48, text);
}

void caption(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, const char* text) {
    label(field, parent, x, 64, 201, 40, text, kWhite, &font_ui_40);
}

// Serves both the bar and the slider, since an LVGL slider is built on the bar and has the same
// main and indicator parts. The main part is the grey track, the indicator the green filled
// length.
void track_and_indicator(lv_obj_t* obj, lv_coord_t radius) {
    lv_obj_set_style_bg_color(obj, lv_color_hex(kTrack), kMain);
    lv_obj_set_style_bg_opa(obj, 255, kMain);
    lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_NONE, kMain);
    lv_obj_set_style_radius(obj, radius, kMain);
    lv_obj_set_style_shadow_width(obj, 0, kMain);
    const lv_style_selector_t ind = LV_PART_INDICATOR | LV_STATE_DEFAULT;
    lv_obj_set_style_bg_color(obj, lv_color_hex(kGreen), ind);
    lv_obj_set_style_bg_opa(obj, 255, ind);
    lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_NONE, ind);
    lv_obj_set_style_radius(obj, radius, ind);
}

void progress_bar(lv_obj_t*& field, lv_obj_t* parent) {
    lv_obj_t* b = lv_bar_create(parent);
    field = b;
    // The 1000 ms apply only to value changes made with LV_ANIM_ON; the starting value below is
    // set with LV_ANIM_OFF and appears at once.
    lv_obj_set_style_anim_time(b, 1000, kMain);
    lv_bar_set_mode(b, LV_BAR_MODE_NORMAL);
    lv_bar_set_range(b, 0, 100);
    lv_bar_set_value(b, 50, LV_ANIM_OFF);
    lv_obj_set_pos(b, 56, 174);
    lv_obj_set_size(b, 800, 29);
    track_and_indicator(b, 10);
}

void volume_slider(lv_obj_t*& field, lv_obj_t* parent) {
    lv_obj_t* s = lv_slider_create(parent);
    field = s;
    lv_slider_set_range(s, 0, 100);
    lv_slider_set_mode(s, LV_BAR_MODE_NORMAL);
    lv_slider_set_value(s, 50, LV_ANIM_OFF);
    lv_obj_set_pos(s, 231, 270);
    lv_obj_set_size(s, 500, 29);
    // LVGL limits a radius to half the shorter side, so 50 on a 29 px high track simply gives
    // fully round ends, while the progress bar's 10 leaves a short straight edge.
    track_and_indicator(s, 50);
    lv_obj_set_style_outline_width(s, 0, kMain);
    const lv_style_selector_t knob = LV_PART_KNOB | LV_STATE_DEFAULT;
    lv_obj_set_style_bg_color(s, lv_color_hex(kWhite), knob);
    lv_obj_set_style_bg_opa(s, 255, knob);
    lv_obj_set_style_bg_grad_dir(s, LV_GRAD_DIR_NONE, knob);
    lv_obj_set_style_radius(s, 50, knob);
}

void build_main_panel(ScreenSet* ui) {
    lv_obj_t* m =
        panel(ui->media_main_cont, ui->media_scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    lv_obj_t* line = lv_line_create(m);
    ui->media_divider_line = line;
    // The points run to y 540 but the object is 520 px high, so the lower end of the line is cut
    // off.
    lv_line_set_points(line, g_divider_points, 2);
    lv_obj_set_pos(line, 958, 6);
    lv_obj_set_size(line, 10, 520);
    base_style_line(line, 0x757575);
    lv_obj_set_style_line_width(line, 2, kMain);
    lv_obj_set_style_line_rounded(line, true, kMain);
    back_btn(ui->media_back_btn, ui->media_back_btn_label, m, 24, 20);
    title_label(ui->media_title_label, m, 239, 42, 460, 48, "Media Files");
}

void build_file_side(ScreenSet* ui) {
    // The notice and the file list overlap almost completely, and the list is created later, so
    // its rows would be drawn over the notice. Showing the notice therefore means hiding the list
    // as well.
    lv_obj_t* notice =
        inner_panel(ui->media_usb_notice_cont, ui->media_main_cont, 44, 134, 872, 382, true);
    label(ui->media_usb_notice_label, notice, 36, 97, 800, 48, "Please insert the USB flash drive",
          kWhite, &font_ui_40);
    btn(ui->media_usb_ok_btn, ui->media_usb_ok_btn_label, notice, 252, 207, 368, 125, kWhite, 90,
        kBlack, &font_latin_48, "OK");

    lv_obj_t* list = panel(ui->media_file_list_cont, ui->media_main_cont, 13, 130, 930, 390,
                           LV_SCROLLBAR_MODE_OFF, false);
    lv_obj_set_style_border_width(list, 0, kMain);
    // With no background of its own, the list lets the main panel show between the rows.
    lv_obj_set_style_bg_opa(list, 0, kMain);
    // Rows of 110 px at 13, 141 and 271 end at 381, just inside the list's height of 390.
    file_row(ui->media_file_1_btn, ui->media_file_1_btn_label, list, 13);
    file_row(ui->media_file_2_btn, ui->media_file_2_btn_label, list, 141);
    file_row(ui->media_file_3_btn, ui->media_file_3_btn_label, list, 271);
}

// The play/pause button shows the pause picture only while pressed, checked or not.
void build_player(ScreenSet* ui) {
    lv_obj_t* p = inner_panel(ui->media_player_cont, ui->media_main_cont, 981, 21, 912, 496, false);
    label(ui->media_file_name_label, p, 32, 22, 850, 40, "1.mp4", kWhite, &font_ui_40);
    text_align(
        label(ui->media_time_left_label, p, 56, 100, 201, 40, "00:00:00", kWhite, &font_ui_40),
        LV_TEXT_ALIGN_LEFT);
    text_align(
        label(ui->media_time_right_label, p, 651, 100, 201, 40, "00:00:00", kWhite, &font_ui_40),
        LV_TEXT_ALIGN_RIGHT);
    progress_bar(ui->media_progress_bar, p);
    volume_slider(ui->media_volume_slider, p);
    img(ui->media_loop_img, p, 56, 240, 140, 88, &img_media_loop_one, true);
    img(ui->media_volume_img, p, 762, 240, 88, 88, &img_media_volume, true);
    // The button has no picture itself; it lies over the loop picture (x 64 to 192 within 56 to
    // 196) and is created after it so that it is on top.
    transparent_btn(ui->media_loop_btn, ui->media_loop_btn_label, p, 64, 246, 128, 76, 20,
                    &font_ui_40);
    transport_btn(ui->media_prev_btn, ui->media_prev_btn_label, p, 59, &img_media_prev);
    transport_btn(ui->media_next_btn, ui->media_next_btn_label, p, 653, &img_media_next);
    imgbtn(ui->media_play_pause_imgbtn, ui->media_play_pause_imgbtn_label, p, 360, 364, 200, 110,
           &img_media_play, &img_media_pause, &font_latin_12, true);
}

// Captions over their fields, the seconds caption created second; the seconds field 3 px lower.
void build_time_picker(ScreenSet* ui) {
    // Same rectangle as the player and created after it, so once its hidden flag is cleared it is
    // drawn above the player.
    lv_obj_t* p =
        inner_panel(ui->media_time_picker_cont, ui->media_main_cont, 981, 21, 912, 496, true);
    caption(ui->media_hour_label, p, 94, "Hour\n");
    caption(ui->media_seconds_label, p, 641, "Seconds\n");
    // Fields start about 21 px right of their captions to share a centre: the caption is 201 px
    // wide from 94, middle 194, and the field 160 px wide from 116, middle 196.
    time_field(ui->media_hour_btn, ui->media_hour_btn_label, p, 116, 124, "00");
    caption(ui->media_minute_label, p, 379, "Minute\n");
    // The line break is part of the minute and seconds texts but not of the hour text, which
    // matters to code that reads them back.
    time_field(ui->media_minute_btn, ui->media_minute_btn_label, p, 400, 124, "00\n");
    time_field(ui->media_seconds_btn, ui->media_seconds_btn_label, p, 663, 127, "00\n");
    btn(ui->media_time_play_btn, ui->media_time_play_btn_label, p, 296, 336, 384, 126, kGreen, 90,
        kWhite, &font_ui_48, "Play");
}

}  // namespace

// Runs from the start-up table and can run again when load_screen_animated rebuilds a screen
// flagged as deleted. A new run overwrites the ScreenSet fields with the new widgets, so pointers
// copied from them earlier must not be kept.
void setup_screen_media(ScreenSet* ui) {
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->media_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, media), scr, points);
    build_main_panel(ui);
    build_file_side(ui);
    build_player(ui);
    build_time_picker(ui);
    lv_obj_update_layout(scr);
    bind_events_media(ui);
}
