// Button matrix, tab view, text area and QR code.
#pragma once

#include "lv_img.h"
#include "lv_indev.h"
#include "lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LV_BTNMATRIX_BTN_NONE 0xFFFF

typedef uint16_t lv_btnmatrix_ctrl_t;
enum {
    _LV_BTNMATRIX_WIDTH = 0x000F,
    LV_BTNMATRIX_CTRL_HIDDEN = 0x0010,
    LV_BTNMATRIX_CTRL_NO_REPEAT = 0x0020,
    LV_BTNMATRIX_CTRL_DISABLED = 0x0040,
    LV_BTNMATRIX_CTRL_CHECKABLE = 0x0080,
    LV_BTNMATRIX_CTRL_CHECKED = 0x0100,
    LV_BTNMATRIX_CTRL_CLICK_TRIG = 0x0200,
    LV_BTNMATRIX_CTRL_POPOVER = 0x0400,
    LV_BTNMATRIX_CTRL_RECOLOR = 0x0800,
};

// Buttons laid out from a map of texts: "\n" starts a new row, "" ends the map (kept by
// pointer). Items are drawn with the ITEMS part in their own state (CHECKED, PRESSED, ...).
typedef struct {
    lv_obj_t obj;
    const char** map_p;
    lv_area_t* button_areas;
    lv_btnmatrix_ctrl_t* ctrl_bits;
    uint16_t btn_cnt;
    uint16_t row_cnt;
    uint16_t btn_id_sel;
    uint8_t one_check : 1;
} lv_btnmatrix_t;
extern const lv_obj_class_t lv_btnmatrix_class;
lv_obj_t* lv_btnmatrix_create(lv_obj_t* parent);
void lv_btnmatrix_set_map(lv_obj_t* obj, const char* map[]);
void lv_btnmatrix_set_ctrl_map(lv_obj_t* obj, const lv_btnmatrix_ctrl_t ctrl_map[]);
void lv_btnmatrix_set_selected_btn(lv_obj_t* obj, uint16_t btn_id);
void lv_btnmatrix_set_btn_ctrl(lv_obj_t* obj, uint16_t btn_id, lv_btnmatrix_ctrl_t ctrl);
void lv_btnmatrix_clear_btn_ctrl(lv_obj_t* obj, uint16_t btn_id, lv_btnmatrix_ctrl_t ctrl);
void lv_btnmatrix_set_btn_ctrl_all(lv_obj_t* obj, lv_btnmatrix_ctrl_t ctrl);
void lv_btnmatrix_clear_btn_ctrl_all(lv_obj_t* obj, lv_btnmatrix_ctrl_t ctrl);
void lv_btnmatrix_set_one_checked(lv_obj_t* obj, bool en);
const char** lv_btnmatrix_get_map(const lv_obj_t* obj);
uint16_t lv_btnmatrix_get_selected_btn(const lv_obj_t* obj);
const char* lv_btnmatrix_get_btn_text(const lv_obj_t* obj, uint16_t btn_id);
bool lv_btnmatrix_has_btn_ctrl(lv_obj_t* obj, uint16_t btn_id, lv_btnmatrix_ctrl_t ctrl);
bool lv_btnmatrix_get_one_checked(const lv_obj_t* obj);

// Tab view: a row of tab buttons (a button matrix) and below it the content, one page per tab.
typedef struct {
    lv_obj_t obj;
    char** map;
    uint16_t tab_cnt;
    uint16_t tab_cur;
    lv_dir_t tab_pos;
    lv_coord_t tab_size;
} lv_tabview_t;
extern const lv_obj_class_t lv_tabview_class;
lv_obj_t* lv_tabview_create(lv_obj_t* parent, lv_dir_t tab_pos, lv_coord_t tab_size);
lv_obj_t* lv_tabview_add_tab(lv_obj_t* tv, const char* name);
void lv_tabview_rename_tab(lv_obj_t* obj, uint32_t tab_id, const char* new_name);
void lv_tabview_set_act(lv_obj_t* obj, uint32_t id, lv_anim_enable_t anim_en);
uint16_t lv_tabview_get_tab_act(lv_obj_t* tv);
lv_obj_t* lv_tabview_get_content(lv_obj_t* tv);
lv_obj_t* lv_tabview_get_tab_btns(lv_obj_t* tv);

// Text area: editable text shown by a label inside, with a cursor while focused.
typedef struct {
    lv_obj_t obj;
    lv_obj_t* label;
    char* placeholder_txt;
    char* pwd_tmp;  // the real text while the label shows bullets
    char* pwd_bullet;
    char* accepted_chars;
    uint32_t max_length;
    uint32_t cursor_pos;  // in characters
    uint8_t pwd_mode : 1;
    uint8_t one_line : 1;
    uint8_t cursor_click_pos : 1;
} lv_textarea_t;
extern const lv_obj_class_t lv_textarea_class;
#define LV_PART_TEXTAREA_PLACEHOLDER LV_PART_CUSTOM_FIRST
#define LV_TEXTAREA_CURSOR_LAST (0x7FFF)
lv_obj_t* lv_textarea_create(lv_obj_t* parent);
void lv_textarea_add_char(lv_obj_t* obj, uint32_t c);
void lv_textarea_add_text(lv_obj_t* obj, const char* txt);
void lv_textarea_del_char(lv_obj_t* obj);
void lv_textarea_del_char_forward(lv_obj_t* obj);
void lv_textarea_set_text(lv_obj_t* obj, const char* txt);
void lv_textarea_set_placeholder_text(lv_obj_t* obj, const char* txt);
void lv_textarea_set_cursor_pos(lv_obj_t* obj, int32_t pos);
void lv_textarea_set_cursor_click_pos(lv_obj_t* obj, bool en);
void lv_textarea_set_password_mode(lv_obj_t* obj, bool en);
void lv_textarea_set_password_bullet(lv_obj_t* obj, const char* bullet);
void lv_textarea_set_one_line(lv_obj_t* obj, bool en);
void lv_textarea_set_accepted_chars(lv_obj_t* obj, const char* list);
void lv_textarea_set_max_length(lv_obj_t* obj, uint32_t num);
const char* lv_textarea_get_text(const lv_obj_t* obj);
const char* lv_textarea_get_placeholder_text(lv_obj_t* obj);
lv_obj_t* lv_textarea_get_label(const lv_obj_t* obj);
uint32_t lv_textarea_get_cursor_pos(const lv_obj_t* obj);
bool lv_textarea_get_password_mode(const lv_obj_t* obj);
bool lv_textarea_get_one_line(const lv_obj_t* obj);
const char* lv_textarea_get_accepted_chars(lv_obj_t* obj);
uint32_t lv_textarea_get_max_length(lv_obj_t* obj);
void lv_textarea_cursor_right(lv_obj_t* obj);
void lv_textarea_cursor_left(lv_obj_t* obj);

// QR code (the 8.x form): a size x size picture of the code's modules, scaled by a whole
// factor and centred, in the dark and light colours.
extern const lv_obj_class_t lv_qrcode_class;
lv_obj_t* lv_qrcode_create(lv_obj_t* parent, lv_coord_t size, lv_color_t dark_color,
                           lv_color_t light_color);
lv_res_t lv_qrcode_update(lv_obj_t* qrcode, const void* data, uint32_t data_len);
void lv_qrcode_delete(lv_obj_t* qrcode);

#ifdef __cplusplus
}
#endif
