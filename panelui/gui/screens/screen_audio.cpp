// Audio mixer screen: the channel selector on the lower left; the OUTPUT, MIC and IN channel panels
// at one place on the lower right (IN on top at build, MIC hidden) and the selected channel's name
// above them. The tab views only show a mode: transparent buttons created after them take the
// clicks, and clickable speaker icons lie over the low end of the level sliders.
#include "panelui/gui/screens/screen_audio.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_set.h"

using namespace screen_kit;

namespace {

constexpr uint32_t kTrack = 0x292929;
constexpr uint32_t kTabText = 0x4D4D4D;
constexpr uint32_t kTabChecked = 0x2FDA64;

// Kept in static storage and shared by every build of the screen; init_style empties them before
// a rebuild sets their properties again.
struct TabStyles {
    // The tab bar itself, its tabs, and the active tab. audio_tab_style numbers them 0, 1 and 2 in
    // this order.
    lv_style_t main, items, items_checked;
};
// Objects hold styles by pointer, so these must outlive the tab views. Each tab view has its own
// set because tab_button_styles resets the one it fills; with a shared set, building the IN panel
// would empty the styles the MIC panel already uses.
TabStyles g_mic_tab_styles;
TabStyles g_in_tab_styles;

// Builds a slider from 0 to 100 that looks like a plain filled bar and stores it in the ScreenSet
// member passed as field. The value 50 is only the starting position.
void level_slider(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                  lv_coord_t h) {
    lv_obj_t* s = lv_slider_create(parent);
    field = s;
    lv_obj_set_pos(s, x, y);
    lv_obj_set_size(s, w, h);
    lv_slider_set_range(s, 0, 100);
    lv_slider_set_mode(s, LV_BAR_MODE_NORMAL);
    lv_slider_set_value(s, 50, LV_ANIM_OFF);

    const lv_style_selector_t main = LV_PART_MAIN | LV_STATE_DEFAULT;
    lv_obj_set_style_bg_opa(s, 255, main);
    lv_obj_set_style_bg_color(s, lv_color_hex(kTrack), main);
    lv_obj_set_style_bg_grad_dir(s, LV_GRAD_DIR_NONE, main);
    lv_obj_set_style_radius(s, 50, main);
    lv_obj_set_style_outline_width(s, 0, main);
    lv_obj_set_style_shadow_width(s, 0, main);
    // A style set for a specific state outranks one for the default state, so the zero shadow is
    // repeated for the focused and disabled states.
    lv_obj_set_style_shadow_width(s, 0, LV_PART_MAIN | LV_STATE_FOCUSED);
    lv_obj_set_style_shadow_width(s, 0, LV_PART_MAIN | LV_STATE_DISABLED);
    for (lv_style_selector_t sel :
         {LV_PART_INDICATOR | LV_STATE_DEFAULT, LV_PART_INDICATOR | LV_STATE_FOCUSED}) {
        lv_obj_set_style_bg_opa(s, 255, sel);
        lv_obj_set_style_bg_color(s, lv_color_hex(kWhite), sel);
        lv_obj_set_style_bg_grad_dir(s, LV_GRAD_DIR_NONE, sel);
        lv_obj_set_style_radius(s, 50, sel);
    }
    for (lv_style_selector_t sel :
         {LV_PART_KNOB | LV_STATE_DEFAULT, LV_PART_KNOB | LV_STATE_FOCUSED}) {
        // The knob is fully transparent; the white indicator alone shows the level, and the slider
        // can still be dragged.
        lv_obj_set_style_bg_opa(s, 0, sel);
        lv_obj_set_style_radius(s, 50, sel);
    }
}

// Call this after the slider it belongs to: siblings created later lie on top, and an icon
// underneath would get no touches. The multi-view icon spans x 364 to 430, within its slider's 320
// to 920.
void speaker(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y) {
    img(field, parent, x, y, 66, 60, &img_audio_speaker, true);
}

void overlay_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                 lv_coord_t w) {
    // The y of 170 and height of 140 are those of the bar in mode_tabview, so the two have to be
    // moved together.
    transparent_btn(field, label_field, parent, x, 170, w, 140, 5, &font_ui_40);
}

void tab_button_styles(lv_obj_t* tabview, TabStyles& st) {
    // The tabs are drawn by a button matrix inside the tab view, so the styles go on that object;
    // on the tab view itself they would not reach the single tabs.
    lv_obj_t* btns = lv_tabview_get_tab_btns(tabview);

    init_style(&st.main);
    lv_style_set_bg_color(&st.main, lv_color_hex(kTrack));
    lv_style_set_bg_opa(&st.main, 255);
    lv_style_set_bg_grad_dir(&st.main, LV_GRAD_DIR_NONE);
    lv_style_set_border_width(&st.main, 0);
    lv_style_set_radius(&st.main, 90);
    lv_obj_add_style(btns, &st.main, LV_PART_MAIN | LV_STATE_DEFAULT);

    init_style(&st.items);
    lv_style_set_text_color(&st.items, lv_color_hex(kWhite));
    lv_style_set_text_font(&st.items, &font_ui_40);
    lv_style_set_text_opa(&st.items, 255);
    lv_obj_add_style(btns, &st.items, LV_PART_ITEMS | LV_STATE_DEFAULT);

    init_style(&st.items_checked);
    lv_style_set_text_color(&st.items_checked, lv_color_hex(kTabChecked));
    lv_style_set_text_font(&st.items_checked, &font_ui_40);
    lv_style_set_text_opa(&st.items_checked, 255);
    lv_style_set_border_width(&st.items_checked, 4);
    lv_style_set_border_opa(&st.items_checked, 255);
    lv_style_set_border_color(&st.items_checked, lv_color_hex(kWhite));
    lv_style_set_border_side(&st.items_checked, LV_BORDER_SIDE_FULL);
    lv_style_set_radius(&st.items_checked, 0);
    lv_style_set_bg_color(&st.items_checked, lv_color_hex(kWhite));
    lv_style_set_bg_opa(&st.items_checked, 255);
    lv_style_set_bg_grad_dir(&st.items_checked, LV_GRAD_DIR_NONE);
    // The button matrix marks the active tab as checked, so this green-on-white look follows
    // whichever tab is made active.
    lv_obj_add_style(btns, &st.items_checked, LV_PART_ITEMS | LV_STATE_CHECKED);
}

// The tab bar is as high as the tab view, so the pages have no visible area.
lv_obj_t* mode_tabview(lv_obj_t*& field, lv_obj_t* parent, TabStyles& st) {
    lv_obj_t* tv = lv_tabview_create(parent, LV_DIR_TOP, 140);
    field = tv;
    lv_obj_set_pos(tv, 42, 170);
    lv_obj_set_size(tv, 873, 140);
    lv_obj_set_scrollbar_mode(tv, LV_SCROLLBAR_MODE_OFF);
    const lv_style_selector_t main = LV_PART_MAIN | LV_STATE_DEFAULT;
    lv_obj_set_style_bg_color(tv, lv_color_hex(kPanelBg), main);
    lv_obj_set_style_bg_opa(tv, 255, main);
    lv_obj_set_style_bg_grad_dir(tv, LV_GRAD_DIR_NONE, main);
    lv_obj_set_style_text_color(tv, lv_color_hex(kTabText), main);
    lv_obj_set_style_text_font(tv, &font_ui_40, main);
    lv_obj_set_style_text_opa(tv, 255, main);
    lv_obj_set_style_text_letter_space(tv, 0, main);
    lv_obj_set_style_text_line_space(tv, 0, main);
    lv_obj_set_style_border_width(tv, 0, main);
    lv_obj_set_style_radius(tv, 0, main);
    lv_obj_set_style_shadow_width(tv, 0, main);
    tab_button_styles(tv, st);
    return tv;
}

// A tab with its one page label, which no code touches again.
void tab(lv_obj_t*& field, lv_obj_t* tabview, const char* name, const char* page_text) {
    // Tabs are numbered in the order of these calls: MIX 0 and OFF 1 in the MIC panel; MIX 0, AFV
    // 1 and OFF 2 in the IN panel. Another order would change what an index means to
    // lv_tabview_set_act.
    lv_obj_t* t = lv_tabview_add_tab(tabview, name);
    field = t;
    lv_obj_t* l = lv_label_create(t);
    lv_label_set_text(l, page_text);
}

// Like the MIC and IN panels, this one fills the lower right quarter of a 1920 x 1080 screen, so
// whichever of the three is uppermost covers the others.
void build_output_panel(ScreenSet* ui) {
    lv_obj_t* p = panel(ui->audio_output_cont, ui->audio_scr, 960, 540, 960, 540,
                        LV_SCROLLBAR_MODE_OFF, false);
    back_btn(ui->audio_output_back_btn, ui->audio_output_back_btn_label, p, 23, 30);
    level_slider(ui->audio_mv_level_slider, p, 320, 357, 600, 100);
    speaker(ui->audio_mv_speaker_img, p, 364, 376);
    level_slider(ui->audio_pgm_level_slider, p, 320, 174, 600, 100);
    speaker(ui->audio_pgm_speaker_img, p, 364, 194);
    text_align(
        label(ui->audio_mv_level_label, p, 50, 391, 300, 40, "MULTI-VIEW", kWhite, &font_ui_40),
        LV_TEXT_ALIGN_LEFT);
    text_align(
        label(ui->audio_pgm_level_label, p, 50, 201, 300, 40, "PROGRAM", kWhite, &font_ui_40),
        LV_TEXT_ALIGN_LEFT);
}

void build_mic_panel(ScreenSet* ui) {
    lv_obj_t* p =
        panel(ui->audio_mic_cont, ui->audio_scr, 960, 540, 960, 540, LV_SCROLLBAR_MODE_OFF, true);
    lv_obj_t* back = img_bg_btn(ui->audio_mic_back_btn, ui->audio_mic_back_btn_label, p, 22, 29, 95,
                                95, 22, &img_back, &font_ui_16);
    text_align(back, LV_TEXT_ALIGN_LEFT);
    lv_obj_align(ui->audio_mic_back_btn_label, LV_ALIGN_LEFT_MID, 0, 0);
    level_slider(ui->audio_mic_level_slider, p, 43, 364, 872, 120);
    speaker(ui->audio_mic_speaker_img, p, 93, 397);
    // The tab view has to exist before the overlay buttons below, which must lie above it to take
    // the touches. A tap therefore does not switch the tab by itself; code has to set the active
    // one.
    lv_obj_t* tv = mode_tabview(ui->audio_mic_mode_tabview, p, g_mic_tab_styles);
    tab(ui->audio_mic_mix_tab, tv, "MIX", "");
    tab(ui->audio_mic_off_tab, tv, "OFF", "con3");
    // The two buttons split the bar, which runs from x 42 to 915, near its middle at 478: MIX
    // covers 47 to 470 and OFF 484 to 908.
    overlay_btn(ui->audio_mic_off_btn, ui->audio_mic_off_btn_label, p, 484, 424);
    overlay_btn(ui->audio_mic_mix_btn, ui->audio_mic_mix_btn_label, p, 47, 423);
    img_bg_btn(ui->audio_mic_setting_btn, ui->audio_mic_setting_btn_label, p, 793, 31, 95, 95, 20,
               &img_settings_gear, &font_ui_40);
}

void build_in_panel(ScreenSet* ui) {
    lv_obj_t* p =
        panel(ui->audio_in_cont, ui->audio_scr, 960, 540, 960, 540, LV_SCROLLBAR_MODE_OFF, false);
    back_btn(ui->audio_in_back_btn, ui->audio_in_back_btn_label, p, 23, 30);
    level_slider(ui->audio_in_level_slider, p, 43, 365, 872, 120);
    speaker(ui->audio_in_speaker_img, p, 91, 401);
    lv_obj_t* tv = mode_tabview(ui->audio_in_mode_tabview, p, g_in_tab_styles);
    tab(ui->audio_in_mix_tab, tv, "MIX", "con1");
    tab(ui->audio_in_afv_tab, tv, "AFV", "con2");
    tab(ui->audio_in_off_tab, tv, "OFF", "con3");
    // Three tabs share the 873 pixels, 291 each, with borders near x 333 and 624. The buttons stay
    // inside their thirds: MIX 47 to 325, AFV 337 to 615, OFF 631 to 909.
    overlay_btn(ui->audio_in_off_btn, ui->audio_in_off_btn_label, p, 631, 278);
    overlay_btn(ui->audio_in_afv_btn, ui->audio_in_afv_btn_label, p, 337, 278);
    overlay_btn(ui->audio_in_mix_btn, ui->audio_in_mix_btn_label, p, 47, 278);
}

// Channel buttons on columns x = 42 + 184 c, rows y = 170 (IN 1-5) and 360, created last first.
void build_main_panel(ScreenSet* ui) {
    lv_obj_t* p =
        panel(ui->audio_main_cont, ui->audio_scr, 0, 540, 960, 540, LV_SCROLLBAR_MODE_OFF, false);
    // Child order in the toolkit is creation order, so lv_obj_get_child on this panel returns the
    // OUTPUT button first and the title last.
    menu_btn(ui->audio_output_btn, ui->audio_output_btn_label, p, 778, 360, &font_ui_32, "OUTPUT");
    menu_btn(ui->audio_line_in_btn, ui->audio_line_in_btn_label, p, 594, 360, &font_ui_32,
             "LINE IN");
    menu_btn(ui->audio_mic2_btn, ui->audio_mic2_btn_label, p, 410, 360, &font_ui_40, "MIC 2");
    menu_btn(ui->audio_mic1_btn, ui->audio_mic1_btn_label, p, 226, 360, &font_ui_40, "MIC 1");
    menu_btn(ui->audio_in6_btn, ui->audio_in6_btn_label, p, 42, 360, &font_ui_40, "IN 6");
    menu_btn(ui->audio_in5_btn, ui->audio_in5_btn_label, p, 778, 170, &font_ui_40, "IN 5");
    menu_btn(ui->audio_in4_btn, ui->audio_in4_btn_label, p, 594, 170, &font_ui_40, "IN 4");
    menu_btn(ui->audio_in3_btn, ui->audio_in3_btn_label, p, 410, 170, &font_ui_40, "IN 3");
    menu_btn(ui->audio_in2_btn, ui->audio_in2_btn_label, p, 226, 170, &font_ui_40, "IN 2");
    menu_btn(ui->audio_in1_btn, ui->audio_in1_btn_label, p, 42, 170, &font_ui_40, "IN 1");
    img_bg_btn(ui->audio_back_btn, ui->audio_back_btn_label, p, 23, 29, 95, 95, 22, &img_back,
               &font_ui_16);
    title_label(ui->audio_title_label, p, 361, 46, 203, 50, "AUDIO");
}

}  // namespace

// tabview 0 selects the MIC styles and any other value the IN styles; record must be 0 to 2. The
// returned pointer refers to static storage and stays valid across rebuilds, but the styles have
// their properties only once setup_screen_audio has run.
const lv_style_t* audio_tab_style(int tabview, int record) {
    TabStyles& st = tabview == 0 ? g_mic_tab_styles : g_in_tab_styles;
    const lv_style_t* records[] = {&st.main, &st.items, &st.items_checked};
    return records[record];
}

void setup_screen_audio(ScreenSet* ui) {
    // Static, so the points outlive this call; every build of the screen passes the same storage.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->audio_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, audio), scr, points);
    // The order of the builders sets the stacking: IN comes after OUTPUT and MIC in the same place
    // and so covers them. The main panel occupies the other half and overlaps none of them.
    build_output_panel(ui);
    build_mic_panel(ui);
    build_in_panel(ui);
    build_main_panel(ui);
    // A child of the screen, not of a panel, so one label serves all three channel panels. Created
    // after them, it stays above whichever is shown; its y of 590 is 50 below their top edge. The
    // text matches the IN panel that is on top at build.
    title_label(ui->audio_channel_label, scr, 1250, 590, 360, 50, "IN 1");
    // Computes positions and sizes now instead of at the next refresh, so code that reads
    // coordinates right after the build gets the final values.
    lv_obj_update_layout(scr);
    // Comes last, when the builders above have filled their fields in ui.
    bind_events_audio(ui);
}
