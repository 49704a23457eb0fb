// The SETTINGS screen's builder is split along its detail panels; setup_screen_setting calls
// these in creation order. The recipes shared by the panels are here too. Internal to the screen
// builders; GUI thread only.
#pragma once

#include "panelui/gui/screens/screen_set.h"

namespace setting_kit {

constexpr uint32_t kRow = 0x232323;
constexpr uint32_t kRowLight = 0x292929;
constexpr uint32_t kAccent = 0x2FDA64;
constexpr uint32_t kGreyButton = 0x9A9797;

// 960 x 540 at (960, 540) on the screen; the hidden flag comes right after the scrollbar mode.
lv_obj_t* detail_panel(lv_obj_t*& field, lv_obj_t* scr, lv_scrollbar_mode_t scrollbar, bool hidden);
// 872 x 140, radius 90, white font_ui_40 text aligned left; background 0x232323 unless given.
lv_obj_t* row(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
              lv_coord_t y, const char* text, uint32_t bg = kRow);
// A plain object with the panel recipe, no border, the given radius and background.
lv_obj_t* backdrop(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                   lv_coord_t h, lv_coord_t radius, uint32_t bg);
// Checkable image button marking a row: font_ui_12 texts, released and pressed pictures.
lv_obj_t* chevron(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                  lv_coord_t y, lv_coord_t w, lv_coord_t h, const lv_img_dsc_t* released,
                  const lv_img_dsc_t* pressed);
// Radius 60, white text, background and font given; 290 x 110 unless given.
lv_obj_t* pill(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
               lv_coord_t y, const char* text, uint32_t bg, const lv_font_t* font,
               lv_coord_t w = 290, lv_coord_t h = 110);
// Background 0x141414, radius 45, white font_ui_48 number.
lv_obj_t* value_box(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                    lv_coord_t y, lv_coord_t w, lv_coord_t h, const char* text);
// A white label aligned left.
lv_obj_t* left_label(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                     lv_coord_t h, const char* text, const lv_font_t* font);
// The minus and plus image buttons with checked pictures equal to the unchecked ones.
lv_obj_t* step_imgbtn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                      lv_coord_t y, const lv_img_dsc_t* released, const lv_img_dsc_t* pressed);
// An invisible button: background opacity 0, radius 5, white font_ui_40 text.
lv_obj_t* invisible_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                        lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_align_t label_align);

}  // namespace setting_kit

void setting_build_language_panel(ScreenSet* ui);
void setting_build_version_panel(ScreenSet* ui);
void setting_build_fan_panel(ScreenSet* ui);
void setting_build_tbar_panel(ScreenSet* ui);
void setting_build_button_test_panel(ScreenSet* ui);
void setting_build_reset_panel(ScreenSet* ui);
void setting_build_update_panel(ScreenSet* ui);
void setting_build_ip_panel(ScreenSet* ui);
void setting_build_time_panel(ScreenSet* ui);
void setting_build_time_zone_panel(ScreenSet* ui);
void setting_build_cloud_panel(ScreenSet* ui);
