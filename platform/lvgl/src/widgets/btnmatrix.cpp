// Button matrix: rows of buttons from a text map, drawn as ITEMS in each button's own state.
#include <cstdlib>
#include <cstring>

#include "core/internal.h"

namespace {

lv_btnmatrix_t* as_bm(const lv_obj_t* obj) {
    return reinterpret_cast<lv_btnmatrix_t*>(const_cast<lv_obj_t*>(obj));
}

// Only an entry that is exactly a newline breaks the row; a longer text containing one is still a
// button.
bool is_row_break(const char* s) {
    return strcmp(s, "\n") == 0;
}

// Width 0 counts as 1, so zeroed control bits give equal buttons and a row with buttons never has
// a unit sum of 0.
uint16_t unit_width(lv_btnmatrix_ctrl_t c) {
    uint16_t w = c & _LV_BTNMATRIX_WIDTH;
    return w == 0 ? 1 : w;
}

// Absolute areas of the buttons for the object's current place and size.
void compute_areas(lv_obj_t* obj) {
    lv_btnmatrix_t* b = as_bm(obj);
    if (!b->map_p || b->btn_cnt == 0) return;
    lv_area_t c;
    lv_obj_get_content_coords(obj, &c);
    lv_coord_t pad_row = lv_obj_get_style_pad_row(obj, LV_PART_MAIN);
    lv_coord_t pad_col = lv_obj_get_style_pad_column(obj, LV_PART_MAIN);
    int32_t rows = b->row_cnt;
    int32_t row_h_total = lv_area_get_height(&c) - (rows - 1) * pad_row;
    uint16_t btn = 0;
    // m walks the map entries including row breaks, while btn counts buttons only; the control
    // bits and areas are indexed by the latter.
    uint32_t m = 0;
    for (int32_t r = 0; r < rows; ++r) {
        // The buttons of this row and their width units.
        uint16_t first_btn = btn;
        uint32_t units = 0, n = 0;
        while (b->map_p[m][0] != '\0' && !is_row_break(b->map_p[m])) {
            units += unit_width(b->ctrl_bits[btn + n]);
            ++n;
            ++m;
        }
        // Both edges come from running totals, so rounding does not add up and the last row ends
        // on the content edge. With height 100, two rows and a gap of 10, 90 pixels are shared:
        // the rows are 0..44 and 55..99.
        lv_coord_t y1 = (lv_coord_t)(c.y1 + r * row_h_total / rows + r * pad_row);
        lv_coord_t y2 = (lv_coord_t)(c.y1 + (r + 1) * row_h_total / rows + r * pad_row - 1);
        // What is left for the buttons after the gaps. Width 320 with gaps of 10 and units 1, 2, 1
        // leaves 300, giving 0..74, 85..234 and 245..319. A row without buttons skips the loop, so
        // its unit sum of 0 is never a divisor.
        int32_t free_w = lv_area_get_width(&c) - ((int32_t)n - 1) * pad_col;
        uint32_t acc = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t u = unit_width(b->ctrl_bits[first_btn + i]);
            lv_area_t& a = b->button_areas[first_btn + i];
            a.x1 = (lv_coord_t)(c.x1 + (int32_t)(acc * free_w / units) + (int32_t)i * pad_col);
            acc += u;
            a.x2 = (lv_coord_t)(c.x1 + (int32_t)(acc * free_w / units) + (int32_t)i * pad_col - 1);
            a.y1 = y1;
            a.y2 = y2;
        }
        btn = (uint16_t)(btn + n);
        if (b->map_p[m][0] == '\0') break;
        ++m;  // past the row break
    }
}

// The areas are recomputed first because the object may have moved or changed size since they were
// last used. Hidden and disabled buttons are passed over, and a point in a gap gives
// LV_BTNMATRIX_BTN_NONE.
uint16_t button_at(lv_obj_t* obj, const lv_point_t& p) {
    lv_btnmatrix_t* b = as_bm(obj);
    compute_areas(obj);
    for (uint16_t i = 0; i < b->btn_cnt; ++i) {
        if (b->ctrl_bits[i] & (LV_BTNMATRIX_CTRL_HIDDEN | LV_BTNMATRIX_CTRL_DISABLED)) continue;
        if (_lv_area_is_point_on(&b->button_areas[i], &p, 0)) return i;
    }
    return LV_BTNMATRIX_BTN_NONE;
}

// Scans the map from the front, as row breaks make button numbers differ from map positions: in
// "A", "\n", "B" button 1 is "B". The result points into the caller's map.
const char* text_of(const lv_btnmatrix_t* b, uint16_t id) {
    uint16_t btn = 0;
    for (uint32_t m = 0; b->map_p[m][0] != '\0'; ++m) {
        if (is_row_break(b->map_p[m])) continue;
        if (btn == id) return b->map_p[m];
        ++btn;
    }
    return nullptr;
}

// A click on a button: checkable buttons toggle (or become the one checked), then
// VALUE_CHANGED carries the button's number.
void trigger(lv_obj_t* obj, uint16_t id) {
    lv_btnmatrix_t* b = as_bm(obj);
    if (id >= b->btn_cnt) return;
    lv_btnmatrix_ctrl_t& c = b->ctrl_bits[id];
    // Checked again here because a selected button may have been hidden or disabled since, and
    // lv_btnmatrix_set_selected_btn accepts such buttons.
    if (c & (LV_BTNMATRIX_CTRL_DISABLED | LV_BTNMATRIX_CTRL_HIDDEN)) return;
    // With one_check the button becomes checked whether or not it is CHECKABLE, and clicking the
    // checked one leaves it checked.
    if (b->one_check) {
        lv_btnmatrix_clear_btn_ctrl_all(obj, LV_BTNMATRIX_CTRL_CHECKED);
        b->ctrl_bits[id] |= LV_BTNMATRIX_CTRL_CHECKED;
    } else if (c & LV_BTNMATRIX_CTRL_CHECKABLE) {
        c ^= LV_BTNMATRIX_CTRL_CHECKED;
    }
    lv_obj_invalidate(obj);
    // The event carries a pointer to this local, so it is valid only while the handlers run. The
    // checked bits are already updated by then.
    uint32_t v = id;
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, &v);
}

void draw_items(lv_event_t* e, lv_obj_t* obj) {
    lv_btnmatrix_t* b = as_bm(obj);
    compute_areas(obj);
    lv_draw_ctx_t* ctx = lv_event_get_draw_ctx(e);
    lv_state_t saved_state = obj->state;
    // States that belong to single buttons. They are stripped from the object's state so that, for
    // example, focus on the matrix does not mark all buttons; the object's other states still
    // apply to each one.
    const lv_state_t own = LV_STATE_CHECKED | LV_STATE_PRESSED | LV_STATE_FOCUSED |
                           LV_STATE_FOCUS_KEY | LV_STATE_EDITED;
    for (uint16_t i = 0; i < b->btn_cnt; ++i) {
        lv_btnmatrix_ctrl_t c = b->ctrl_bits[i];
        if (c & LV_BTNMATRIX_CTRL_HIDDEN) continue;
        lv_state_t st = (lv_state_t)(saved_state & ~own);
        if (c & LV_BTNMATRIX_CTRL_CHECKED) st |= LV_STATE_CHECKED;
        if (c & LV_BTNMATRIX_CTRL_DISABLED) st |= LV_STATE_DISABLED;
        // Only the selected button shows the object's pressed and focus states.
        if (i == b->btn_id_sel) {
            st |= (lv_state_t)(saved_state & (LV_STATE_PRESSED | LV_STATE_FOCUSED |
                                              LV_STATE_FOCUS_KEY | LV_STATE_EDITED));
        }
        // Styles of the ITEMS part resolve against the button's state, not the object's.
        obj->state = st;
        lv_draw_rect_dsc_t rect;
        lvgl_core::init_draw_rect_dsc(obj, LV_PART_ITEMS, &rect);
        lv_draw_rect(ctx, &rect, &b->button_areas[i]);
        lv_draw_label_dsc_t label;
        lv_draw_label_dsc_init(&label);
        label.font = lv_obj_get_style_text_font(obj, LV_PART_ITEMS);
        label.color = lv_obj_get_style_text_color(obj, LV_PART_ITEMS);
        label.opa = lv_obj_get_style_text_opa(obj, LV_PART_ITEMS);
        label.letter_space = lv_obj_get_style_text_letter_space(obj, LV_PART_ITEMS);
        label.align = LV_TEXT_ALIGN_CENTER;
        label.flag = LV_TEXT_FLAG_EXPAND;
        // Style lookups for the ITEMS part have to stay above this line, since the object's real
        // state is back from here on.
        obj->state = saved_state;
        const char* txt = text_of(b, i);
        if (txt && label.font) {
            lv_area_t a = b->button_areas[i];
            lv_coord_t lh = label.font->line_height;
            // Centres one text line vertically: in a button 40 high with a line height of 16 it
            // starts 12 below the top. The bottom is then derived from the new top.
            a.y1 = (lv_coord_t)(a.y1 + (lv_area_get_height(&a) - lh) / 2);
            a.y2 = (lv_coord_t)(a.y1 + lh - 1);
            lv_area_t clip;
            // Text that is too long is cut at the button's edge. The clip is a local, so the
            // context's pointer must be put back before it goes out of scope.
            if (_lv_area_intersect(&clip, &b->button_areas[i], ctx->clip_area)) {
                const lv_area_t* saved_clip = ctx->clip_area;
                ctx->clip_area = &clip;
                lv_draw_label(ctx, &label, &a, txt, nullptr);
                ctx->clip_area = saved_clip;
            }
        }
    }
    obj->state = saved_state;
}

void bm_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_btnmatrix_t* b = as_bm(obj);
    b->btn_id_sel = LV_BTNMATRIX_BTN_NONE;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    // Static because set_map keeps the pointer. Setting even an empty map allocates the arrays the
    // other functions index.
    static const char* empty_map[] = {""};
    lv_btnmatrix_set_map(obj, empty_map);
}

// Frees only the two arrays allocated in set_map; the map belongs to the caller.
void bm_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_btnmatrix_t* b = as_bm(obj);
    free(b->button_areas);
    free(b->ctrl_bits);
    b->button_areas = nullptr;
    b->ctrl_bits = nullptr;
}

void bm_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (e->target != obj) return;
    lv_btnmatrix_t* b = as_bm(obj);
    lv_indev_t* indev = lv_indev_get_act();
    // Without an active input device, as when an event is sent from code, this is false and the
    // press cases do nothing.
    bool pointer = indev && lv_indev_get_type(indev) == LV_INDEV_TYPE_POINTER;
    switch (e->code) {
        case LV_EVENT_PRESSED:
        case LV_EVENT_PRESSING:
            if (pointer) {
                lv_point_t p;
                lv_indev_get_point(indev, &p);
                uint16_t id = button_at(obj, p);
                // Sliding moves the selection along with the pointer, and sliding into a gap
                // clears it, so a release there triggers nothing.
                if (id != b->btn_id_sel) {
                    b->btn_id_sel = id;
                    lv_obj_invalidate(obj);
                }
            }
            break;
        case LV_EVENT_RELEASED:
            // A press that turned into scrolling is not a click. The selection is kept on release,
            // so VALUE_CHANGED handlers can still ask for it.
            if (pointer && b->btn_id_sel != LV_BTNMATRIX_BTN_NONE &&
                !(indev && lv_indev_get_scroll_obj(indev)))
                trigger(obj, b->btn_id_sel);
            break;
        case LV_EVENT_PRESS_LOST:
            b->btn_id_sel = LV_BTNMATRIX_BTN_NONE;
            lv_obj_invalidate(obj);
            break;
        case LV_EVENT_KEY: {
            uint32_t key = lv_event_get_key(e);
            if (key == LV_KEY_RIGHT || key == LV_KEY_DOWN || key == LV_KEY_LEFT ||
                key == LV_KEY_UP) {
                int dir = (key == LV_KEY_RIGHT || key == LV_KEY_DOWN) ? 1 : -1;
                // With nothing selected, the walk starts one place outside the list: -1 makes the
                // first step forward land on button 0, btn_cnt makes the first step back land on
                // the last one.
                int id = b->btn_id_sel == LV_BTNMATRIX_BTN_NONE ? (dir > 0 ? -1 : b->btn_cnt)
                                                                : b->btn_id_sel;
                // Steps over hidden and disabled buttons in map order, so up and down move like
                // left and right rather than by row. At either end it stops without wrapping and
                // the old selection stays.
                for (int k = 0; k < b->btn_cnt; ++k) {
                    id += dir;
                    if (id < 0 || id >= b->btn_cnt) break;
                    if (!(b->ctrl_bits[id] &
                          (LV_BTNMATRIX_CTRL_HIDDEN | LV_BTNMATRIX_CTRL_DISABLED))) {
                        b->btn_id_sel = (uint16_t)id;
                        break;
                    }
                }
                lv_obj_invalidate(obj);
            } else if (key == LV_KEY_ENTER && b->btn_id_sel != LV_BTNMATRIX_BTN_NONE) {
                trigger(obj, b->btn_id_sel);
            }
            break;
        }
        case LV_EVENT_DRAW_MAIN:
            draw_items(e, obj);
            break;
        default:
            break;
    }
}

}  // namespace

const lv_obj_class_t lv_btnmatrix_class = {
    &lv_obj_class,
    bm_constructor,
    bm_destructor,
    bm_event,
    LV_DPI_DEF * 2,
    LV_DPI_DEF,
    LV_OBJ_CLASS_EDITABLE_TRUE,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    sizeof(lv_btnmatrix_t),
};

lv_obj_t* lv_btnmatrix_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_btnmatrix_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

// The map must end with an empty string. Only the pointer is kept, so the array and its strings
// have to outlive the object or the next set_map.
void lv_btnmatrix_set_map(lv_obj_t* obj, const char* map[]) {
    lv_btnmatrix_t* b = as_bm(obj);
    // Breaks separate rows, so counting starts at 1: "A", "B", "\n", "C", "" is 3 buttons in 2
    // rows.
    uint16_t btns = 0, rows = 1;
    for (uint32_t m = 0; map[m][0] != '\0'; ++m) {
        if (is_row_break(map[m]))
            ++rows;
        else
            ++btns;
    }
    // A new map with the same number of buttons keeps the control bits and the selection, so
    // relabelling does not lose checked states. Another count resets both, with zeroed bits
    // meaning width 1 and no flags. At least one element is requested, as calloc may return null
    // for zero.
    if (btns != b->btn_cnt || !b->ctrl_bits) {
        free(b->button_areas);
        free(b->ctrl_bits);
        b->button_areas = static_cast<lv_area_t*>(calloc(LV_MAX(btns, 1), sizeof(lv_area_t)));
        b->ctrl_bits =
            static_cast<lv_btnmatrix_ctrl_t*>(calloc(LV_MAX(btns, 1), sizeof(lv_btnmatrix_ctrl_t)));
        b->btn_id_sel = LV_BTNMATRIX_BTN_NONE;
    }
    b->map_p = map;
    b->btn_cnt = btns;
    b->row_cnt = rows;
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_ctrl_map(lv_obj_t* obj, const lv_btnmatrix_ctrl_t ctrl_map[]) {
    lv_btnmatrix_t* b = as_bm(obj);
    // Copies one entry per button, row breaks not counted, so ctrl_map needs at least btn_cnt
    // entries and the text map must be set first.
    memcpy(b->ctrl_bits, ctrl_map, sizeof(lv_btnmatrix_ctrl_t) * b->btn_cnt);
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_selected_btn(lv_obj_t* obj, uint16_t btn_id) {
    lv_btnmatrix_t* b = as_bm(obj);
    // An unknown number clears the selection instead of being ignored.
    b->btn_id_sel = btn_id < b->btn_cnt ? btn_id : LV_BTNMATRIX_BTN_NONE;
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_btn_ctrl(lv_obj_t* obj, uint16_t btn_id, lv_btnmatrix_ctrl_t ctrl) {
    lv_btnmatrix_t* b = as_bm(obj);
    if (btn_id >= b->btn_cnt) return;
    // The others are cleared before the bit is set below; the reverse order would clear the new
    // one too.
    if (b->one_check && (ctrl & LV_BTNMATRIX_CTRL_CHECKED))
        lv_btnmatrix_clear_btn_ctrl_all(obj, LV_BTNMATRIX_CTRL_CHECKED);
    // Bits are added, not replaced, and that includes the width bits: width 2 on top of 1 gives 3
    // unless the old width is cleared first.
    b->ctrl_bits[btn_id] |= ctrl;
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_clear_btn_ctrl(lv_obj_t* obj, uint16_t btn_id, lv_btnmatrix_ctrl_t ctrl) {
    lv_btnmatrix_t* b = as_bm(obj);
    if (btn_id >= b->btn_cnt) return;
    b->ctrl_bits[btn_id] &= (lv_btnmatrix_ctrl_t)~ctrl;
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_btn_ctrl_all(lv_obj_t* obj, lv_btnmatrix_ctrl_t ctrl) {
    lv_btnmatrix_t* b = as_bm(obj);
    for (uint16_t i = 0; i < b->btn_cnt; ++i)
        b->ctrl_bits[i] |= ctrl;
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_clear_btn_ctrl_all(lv_obj_t* obj, lv_btnmatrix_ctrl_t ctrl) {
    lv_btnmatrix_t* b = as_bm(obj);
    for (uint16_t i = 0; i < b->btn_cnt; ++i)
        b->ctrl_bits[i] &= (lv_btnmatrix_ctrl_t)~ctrl;
    lv_obj_invalidate(obj);
}

// Affects later checks only; buttons that are already checked stay so until the next one is
// checked.
void lv_btnmatrix_set_one_checked(lv_obj_t* obj, bool en) {
    as_bm(obj)->one_check = en;
    lv_obj_invalidate(obj);
}

const char** lv_btnmatrix_get_map(const lv_obj_t* obj) {
    return as_bm(obj)->map_p;
}
uint16_t lv_btnmatrix_get_selected_btn(const lv_obj_t* obj) {
    return as_bm(obj)->btn_id_sel;
}
const char* lv_btnmatrix_get_btn_text(const lv_obj_t* obj, uint16_t btn_id) {
    const lv_btnmatrix_t* b = as_bm(obj);
    return btn_id < b->btn_cnt ? text_of(b, btn_id) : nullptr;
}
bool lv_btnmatrix_has_btn_ctrl(lv_obj_t* obj, uint16_t btn_id, lv_btnmatrix_ctrl_t ctrl) {
    lv_btnmatrix_t* b = as_bm(obj);
    // True only when all bits of ctrl are set, not just some of them.
    return btn_id < b->btn_cnt && (b->ctrl_bits[btn_id] & ctrl) == ctrl;
}
bool lv_btnmatrix_get_one_checked(const lv_obj_t* obj) {
    return as_bm(obj)->one_check;
}
