// Tab view: the tab buttons (a one-checked button matrix) and the content with one page per
// tab, laid out side by side; the active page is scrolled into place.
#include <cstdlib>
#include <cstring>

#include "core/internal.h"

namespace {

// Joins a button matrix and a content object, so that choosing a button scrolls the matching page
// into view. The buttons are child 0 and the content is child 1, and the pages are children of the
// content in tab order. A tab's index therefore serves as button id, page index and map index
// alike. The tab view owns the map of names, which holds one closing entry after the tabs. Size
// and style events, as well as added tabs, lead to relayout, which places everything again.
lv_tabview_t* as_tv(const lv_obj_t* obj) {
    return reinterpret_cast<lv_tabview_t*>(const_cast<lv_obj_t*>(obj));
}

// Creation parameters handed to the constructor, whose signature has no room for them;
// lv_tabview_create sets them before it makes the object.
lv_dir_t g_next_pos = LV_DIR_TOP;
lv_coord_t g_next_size = 50;

lv_obj_t* btns_of(lv_obj_t* tv) {
    return lv_obj_get_child(tv, 0);
}
lv_obj_t* content_of(lv_obj_t* tv) {
    return lv_obj_get_child(tv, 1);
}

// Places the buttons and the content inside the tab view and sizes the pages.
void relayout(lv_obj_t* tv) {
    lv_tabview_t* t = as_tv(tv);
    lv_obj_t* btns = btns_of(tv);
    lv_obj_t* content = content_of(tv);
    // A size or style event may come before the constructor has made both children.
    if (!btns || !content) return;
    lv_coord_t w = lv_obj_get_content_width(tv), h = lv_obj_get_content_height(tv);
    lv_coord_t s = t->tab_size;
    bool ver = t->tab_pos == LV_DIR_TOP || t->tab_pos == LV_DIR_BOTTOM;
    // The tab bar takes its size from one direction only. In an area of 320 by 240 with s = 50,
    // tabs at the top leave 320 by 190 and tabs at the left leave 270 by 240. LV_MAX stops a bar
    // larger than the view from giving a negative size.
    lv_coord_t cw = ver ? w : (lv_coord_t)LV_MAX(0, w - s);
    lv_coord_t ch = ver ? (lv_coord_t)LV_MAX(0, h - s) : h;
    switch (t->tab_pos) {
        case LV_DIR_BOTTOM:
            lv_obj_set_pos(btns, 0, ch);
            lv_obj_set_size(btns, w, s);
            lv_obj_set_pos(content, 0, 0);
            break;
        case LV_DIR_LEFT:
            lv_obj_set_pos(btns, 0, 0);
            lv_obj_set_size(btns, s, h);
            lv_obj_set_pos(content, s, 0);
            break;
        case LV_DIR_RIGHT:
            lv_obj_set_pos(btns, cw, 0);
            lv_obj_set_size(btns, s, h);
            lv_obj_set_pos(content, 0, 0);
            break;
        default:
            lv_obj_set_pos(btns, 0, 0);
            lv_obj_set_size(btns, w, s);
            lv_obj_set_pos(content, 0, s);
            break;
    }
    lv_obj_set_size(content, cw, ch);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(content); ++i) {
        lv_obj_t* page = lv_obj_get_child(content, (int32_t)i);
        // Pages stand side by side one content width apart: with cw = 320, page 2 starts at 640.
        lv_obj_set_pos(page, (lv_coord_t)(i * cw), 0);
        lv_obj_set_size(page, cw, ch);
    }
    // The offset is in pixels, so a new cw would leave the active page out of place if it were not
    // set again.
    content->data->scroll.x = (lv_coord_t)(t->tab_cur * cw);
}

// Runs for a choice made on the buttons. The active tab is set before the event goes out, so
// handlers already read the new index. Choosing the current tab again is reported too, as nothing
// compares the two.
void btns_changed(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_VALUE_CHANGED) return;
    lv_obj_t* btns = lv_event_get_target(e);
    lv_obj_t* tv = lv_obj_get_parent(btns);
    uint16_t id = lv_btnmatrix_get_selected_btn(btns);
    if (id == LV_BTNMATRIX_BTN_NONE) return;
    lv_tabview_set_act(tv, id, LV_ANIM_OFF);
    lv_event_send(tv, LV_EVENT_VALUE_CHANGED, nullptr);
}

void tv_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_tabview_t* t = as_tv(obj);
    t->tab_pos = g_next_pos;
    t->tab_size = g_next_size;
    // The map starts with just its closing entry, which gives the button matrix a valid map before
    // the first tab.
    t->map = static_cast<char**>(calloc(1, sizeof(char*)));
    t->map[0] = strdup("");
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    // The order of creation matters: btns_of and content_of find these two by child index.
    lv_obj_t* btns = lv_btnmatrix_create(obj);
    lv_btnmatrix_set_one_checked(btns, true);
    lv_btnmatrix_set_map(btns, const_cast<const char**>(t->map));
    lv_obj_add_event_cb(btns, btns_changed, LV_EVENT_VALUE_CHANGED, nullptr);
    lv_obj_t* content = lv_obj_create(obj);
    // The user cannot drag the content; pages change through lv_tabview_set_act.
    lv_obj_clear_flag(content, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_scrollbar_mode(content, LV_SCROLLBAR_MODE_OFF);
    if (obj->parent) {
        // The parent's layout is brought up to date first, or the content size read next could be
        // stale.
        lv_obj_update_layout(obj->parent);
        lv_obj_set_size(obj, lv_obj_get_content_width(obj->parent),
                        lv_obj_get_content_height(obj->parent));
    }
}

void tv_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_tabview_t* t = as_tv(obj);
    // The bound is inclusive because the closing entry is an allocated string as well: three tabs
    // mean four strings.
    for (uint16_t i = 0; i <= t->tab_cnt; ++i)
        free(t->map[i]);
    free(t->map);
    t->map = nullptr;
}

void tv_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (e->target != obj) return;
    if (e->code == LV_EVENT_SIZE_CHANGED || e->code == LV_EVENT_STYLE_CHANGED) relayout(obj);
}

}  // namespace

const lv_obj_class_t lv_tabview_class = {
    &lv_obj_class,
    tv_constructor,
    tv_destructor,
    tv_event,
    0,
    0,
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    sizeof(lv_tabview_t),
};

// The two globals must be set before the object is created and initialised, since the constructor
// reads them.
lv_obj_t* lv_tabview_create(lv_obj_t* parent, lv_dir_t tab_pos, lv_coord_t tab_size) {
    g_next_pos = tab_pos;
    g_next_size = tab_size;
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_tabview_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

lv_obj_t* lv_tabview_add_tab(lv_obj_t* tv, const char* name) {
    lv_tabview_t* t = as_tv(tv);
    lv_obj_t* page = lv_obj_create(content_of(tv));
    lv_obj_set_scrollbar_mode(page, LV_SCROLLBAR_MODE_AUTO);
    // Room for the old names, the new one and the closing entry. With two tabs the array grows
    // from 3 to 4 entries, the closing one moves from index 2 to 3 and the new name takes 2.
    char** map = static_cast<char**>(realloc(t->map, sizeof(char*) * (t->tab_cnt + 2)));
    t->map = map;
    map[t->tab_cnt + 1] = map[t->tab_cnt];  // the closing ""
    map[t->tab_cnt] = strdup(name ? name : "");
    t->tab_cnt++;
    lv_obj_t* btns = btns_of(tv);
    // realloc may have moved the array, so the button matrix needs the new address.
    lv_btnmatrix_set_map(btns, const_cast<const char**>(t->map));
    // The first tab becomes active at once. For later ones the current tab is marked as checked
    // again after the new map is set.
    if (t->tab_cnt == 1)
        lv_tabview_set_act(tv, 0, LV_ANIM_OFF);
    else
        lv_btnmatrix_set_btn_ctrl(btns, t->tab_cur, LV_BTNMATRIX_CTRL_CHECKED);
    relayout(tv);
    return page;
}

void lv_tabview_rename_tab(lv_obj_t* obj, uint32_t tab_id, const char* new_name) {
    lv_tabview_t* t = as_tv(obj);
    if (tab_id >= t->tab_cnt) return;
    // The copy is made before the old name is freed, so new_name may point to the old name itself.
    char* copy = strdup(new_name ? new_name : "");
    free(t->map[tab_id]);
    t->map[tab_id] = copy;
    lv_obj_t* btns = btns_of(obj);
    lv_btnmatrix_set_map(btns, const_cast<const char**>(t->map));
    lv_obj_invalidate(btns);
}

// The change is immediate whatever anim_en says. An id out of range leaves the tab as it is, and
// no change event is sent from here.
void lv_tabview_set_act(lv_obj_t* obj, uint32_t id, lv_anim_enable_t anim_en) {
    LV_UNUSED(anim_en);
    lv_tabview_t* t = as_tv(obj);
    if (id >= t->tab_cnt) return;
    t->tab_cur = (uint16_t)id;
    lv_obj_t* btns = btns_of(obj);
    // The matrix is in one-checked mode, so checking this button takes the mark from the previous
    // one.
    lv_btnmatrix_set_btn_ctrl(btns, (uint16_t)id, LV_BTNMATRIX_CTRL_CHECKED);
    lv_obj_t* content = content_of(obj);
    lv_obj_scroll_to_x(content, (lv_coord_t)(id * lv_obj_get_width(content)), LV_ANIM_OFF);
}

uint16_t lv_tabview_get_tab_act(lv_obj_t* tv) {
    return as_tv(tv)->tab_cur;
}
lv_obj_t* lv_tabview_get_content(lv_obj_t* tv) {
    return content_of(tv);
}
lv_obj_t* lv_tabview_get_tab_btns(lv_obj_t* tv) {
    return btns_of(tv);
}
