/*
 * Runs the stored-views screen, where a slot button saves or recalls a view according to the mode
 * in g_views. In load mode a press recalls at once; in save mode an empty slot is written at once,
 * while an occupied one waits as pending until the confirm panel is answered. A save key pressed
 * on another screen leaves its request in the same state and loads this screen, whose loaded
 * handler then opens the panel. The default input group follows along, holding the panel's two
 * buttons while it is open and the slots and mode buttons otherwise.
 */
#include "panelui/gui/pages/page_views.h"

#include <cstdio>

#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_panel_ops.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/stored_views.h"

namespace {

constexpr uint32_t kActive = 0x22B26D;
constexpr uint32_t kInactive = 0x292929;
constexpr int kSaveToViewText = 47;

// `pending` is the slot the confirm panel asks about. `confirm_requested` carries a save key's
// request across the screen load and is cleared when page_view_loaded uses it.
struct ViewsPage {
    int mode = 0;  // 1 save, 0 load
    int pending = 0;
    bool confirm_requested = false;
};
ViewsPage g_views;

// The stored-view picture of each slot.
const lv_img_dsc_t* const kStoredPictures[kViewButtons] = {
    &img_views_1_green, &img_views_2_green, &img_views_3_green, &img_views_4_green,
    &img_views_5_green, &img_views_6_green, &img_views_7_green, &img_views_8_green,
    &img_views_9_green, &img_views_10_green};

// Slots count from 0, so n = 0 is views_slot_1_imgbtn. The table is read from g_screen_set on each
// call and so follows a rebuilt screen. Null means out of range or not built.
lv_obj_t* button(int n) {
    ScreenSet& s = g_screen_set;
    lv_obj_t* const b[kViewButtons] = {
        s.views_slot_1_imgbtn, s.views_slot_2_imgbtn, s.views_slot_3_imgbtn, s.views_slot_4_imgbtn,
        s.views_slot_5_imgbtn, s.views_slot_6_imgbtn, s.views_slot_7_imgbtn, s.views_slot_8_imgbtn,
        s.views_slot_9_imgbtn, s.views_slot_10_imgbtn};
    return n >= 0 && n < kViewButtons ? b[n] : nullptr;
}

bool views_shown() {
    lv_disp_t* d = lv_disp_get_default();
    return d && g_screen_set.views_scr && lv_disp_get_scr_act(d) == g_screen_set.views_scr;
}

void mode_colours(lv_obj_t* b, bool active) {
    if (!b) return;
    const lv_color_t c = lv_color_hex(active ? kActive : kInactive);
    lv_obj_set_style_bg_color(b, c, LV_STATE_DEFAULT);
    // Focus gets the same background, so moving onto a button does not hide which mode is active.
    lv_obj_set_style_bg_color(b, c, LV_STATE_FOCUSED);
    lv_obj_set_style_text_color(b, lv_color_hex(0xFFFFFF), LV_STATE_FOCUSED);
}

void set_hidden(lv_obj_t* o, bool hidden) {
    if (!o) return;
    if (hidden)
        lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
}

}  // namespace

void page_view_reset() {
    g_views = ViewsPage{};
}

int page_view_mode_get() {
    return g_views.mode;
}

// Colours the two mode buttons only, any non-zero type meaning save; g_views.mode is set by the
// callers that change it.
void page_view_set_view_type(int type) {
    std::printf("--%s--type=%d\r\n", "page_view_set_view_type", type != 0 ? 1 : 0);
    mode_colours(g_screen_set.views_save_btn, type != 0);
    mode_colours(g_screen_set.views_load_btn, type == 0);
}

void page_view_mode_save() {
    g_views.mode = 1;
    page_view_set_view_type(g_views.mode);
}

void page_view_mode_load() {
    g_views.mode = 0;
    page_view_set_view_type(g_views.mode);
}

void page_view_highlight(int view) {
    // An invalid view leaves the present highlight alone instead of releasing every slot.
    if (view < 0 || view >= kViewButtons) return;
    for (int n = 0; n < kViewButtons; ++n)
        if (lv_obj_t* b = button(n))
            lv_imgbtn_set_state(b, n == view ? LV_IMGBTN_STATE_PRESSED : LV_IMGBTN_STATE_RELEASED);
}

void page_view_type_refresh_if_shown(int view) {
    page_calls_note("page_view_type_refresh_if_shown", view);
    if (views_shown()) page_view_highlight(view);
}

void page_view_save_view_event(int view) {
    std::printf("*****************dbg %s,%d ------\n", "page_view_save_view_event", __LINE__);
    if (view < 0) return;
    // button() returns null from kViewButtons upwards, which also keeps the picture index in
    // range.
    if (lv_obj_t* b = button(view))
        lv_imgbtn_set_src(b, LV_IMGBTN_STATE_RELEASED, nullptr, kStoredPictures[view], nullptr);
}

void page_view_focus_style_init() {
    ScreenSet& s = g_screen_set;
    for (int n = 0; n < kViewButtons; ++n)
        if (lv_obj_t* b = button(n)) gui_style_focus_ring(b);
    for (lv_obj_t* o : {s.views_load_btn, s.views_save_btn, s.views_back_btn,
                        s.views_save_cancel_btn, s.views_save_confirm_btn})
        if (o) gui_style_focus_ring(o);
}

void page_view_group_init() {
    lv_group_t* grp = lv_group_get_default();
    if (!grp) return;
    // Emptying the group drops the confirm panel's buttons. The order of adding is the order in
    // which focus moves: slots, load, save, back.
    lv_group_remove_all_objs(grp);
    for (int n = 0; n < kViewButtons; ++n)
        if (lv_obj_t* b = button(n)) lv_group_add_obj(grp, b);
    ScreenSet& s = g_screen_set;
    for (lv_obj_t* o : {s.views_load_btn, s.views_save_btn, s.views_back_btn})
        if (o) lv_group_add_obj(grp, o);
}

void page_view_save_confirm_open(int view) {
    ScreenSet& s = g_screen_set;
    g_views.pending = view;
    if (s.views_save_question_label) {
        char text[40];
        // The label counts from 1: slot index 3 is shown as 4.
        std::snprintf(text, sizeof text, "%s %d", lang_text(kSaveToViewText), view + 1);
        lv_label_set_text(s.views_save_question_label, text);
    }
    lv_obj_t* panel = s.views_save_confirm_cont;
    // If the panel is already open, only the question and the pending slot change; group and focus
    // stay as they are.
    if (panel && lv_obj_has_flag(panel, LV_OBJ_FLAG_HIDDEN)) {
        set_hidden(panel, false);
        page_view_confirm_group();
    }
}

void page_view_confirm_group() {
    ScreenSet& s = g_screen_set;
    lv_group_t* grp = lv_group_get_default();
    if (!grp) return;
    // With the slots out of the group, key navigation stays inside the panel until
    // page_view_confirm restores them.
    lv_group_remove_all_objs(grp);
    if (s.views_save_confirm_btn) lv_group_add_obj(grp, s.views_save_confirm_btn);
    if (s.views_save_cancel_btn) lv_group_add_obj(grp, s.views_save_cancel_btn);
    if (s.views_save_confirm_btn) lv_group_focus_obj(s.views_save_confirm_btn);
}

void page_view_query() {
    current_view_query();
}

void page_view_save_and_show(int view) {
    if (view < 0 || view >= kViewButtons) return;
    pst_view_save(view);
    page_view_save_view_event(view);
    // The highlight is read back after the save, so it marks the current view, which need not be
    // the slot just written.
    if (views_shown()) page_view_highlight(current_view_get());
}

bool page_view_confirm_is_shown() {
    lv_obj_t* panel = g_screen_set.views_save_confirm_cont;
    return panel && !lv_obj_has_flag(panel, LV_OBJ_FLAG_HIDDEN);
}

void page_view_confirm(int confirmed) {
    set_hidden(g_screen_set.views_save_confirm_cont, true);
    // The group is restored for either answer. A refusal writes nothing and only puts the
    // highlight back on the current view.
    page_view_group_init();
    if (confirmed)
        page_view_save_and_show(g_views.pending);
    else if (views_shown())
        page_view_highlight(current_view_get());
}

void page_view_btn_select(int view) {
    int highlight;
    if (g_views.mode == 1) {
        // An occupied slot is not written here; page_view_confirm does that once the user agrees.
        if (view_is_empty(view) == 0) {
            page_view_save_confirm_open(view);
            return;
        }
        page_view_group_init();
        pst_view_save(view);
        page_view_save_view_event(view);
        highlight = current_view_get();
    } else {
        page_panel_ops().view_key_recall(view);
        // A recall marks the pressed slot itself, while a save marks whatever current_view_get()
        // reports.
        highlight = view;
    }
    if (views_shown()) page_view_highlight(highlight);
}

void page_view_save_view_key(int view) {
    page_calls_note("page_view_save_view_key", view);
    if (views_shown()) {
        page_view_save_confirm_open(view);
        return;
    }
    // Set before the load, because page_view_loaded reads all three to open the panel for this
    // slot.
    g_views.mode = 1;
    g_views.pending = view;
    g_views.confirm_requested = true;
    ScreenSet* ui = &g_screen_set;
    // The key fires on any screen; the flag it passes is the home screen's, which stays 0 as
    // nothing is deleted.
    load_screen_animated(ui, &ui->views_scr, ui->views_scr_del, &ui->home_scr_del,
                         setup_screen_views, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
}

void page_view_pictures_refresh() {
    for (int n = 0; n < kViewButtons; ++n)
        if (view_is_empty(n) == 0) page_view_save_view_event(n);
    page_view_highlight(current_view_get());
}

void page_view_loaded() {
    if (!views_shown()) return;
    page_view_focus_style_init();
    page_view_query();
    page_view_set_view_type(g_views.mode);
    if (g_views.confirm_requested) {
        g_views.confirm_requested = false;
        // Hidden first because page_view_save_confirm_open sets up the panel's group and focus
        // only when it finds the panel hidden. A panel left open from an earlier visit would
        // otherwise keep the old group.
        set_hidden(g_screen_set.views_save_confirm_cont, true);
        page_view_save_confirm_open(g_views.pending);
    } else {
        // With no request waiting, a panel left open is closed and the slots are selectable again.
        page_view_group_init();
        set_hidden(g_screen_set.views_save_confirm_cont, true);
    }
    page_view_pictures_refresh();
}
