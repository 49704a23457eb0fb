// Objects: creation, deletion, the tree, flags and states.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/internal.h"

using lvgl_core::globals;

namespace {

void construct(const lv_obj_class_t* c, lv_obj_t* obj) {
    if (!c) return;
    // The base class is constructed first, so a derived constructor finds the base set up.
    // delete_core() runs the destructors the other way round.
    construct(c->base_class, obj);
    if (c->constructor_cb) c->constructor_cb(c, obj);
}

void attach_screen(lv_obj_t* obj) {
    lv_disp_t* d = lv_disp_get_default();
    obj->data->disp = d;
    // Without a display the screen exists but is in no list; its `disp` stays null, and disp_of()
    // falls back to the default display.
    if (!d) return;
    d->screens =
        static_cast<lv_obj_t**>(realloc(d->screens, sizeof(lv_obj_t*) * (d->screen_cnt + 1)));
    d->screens[d->screen_cnt++] = obj;
}

void delete_core(lv_obj_t* obj) {
    // Set before any handler runs, so that a handler calling lv_obj_del() on the same object
    // returns at once instead of freeing it twice.
    obj->data->deleting = true;
    // Sent while the object still has its children, styles and data, so handlers can use all of
    // them.
    lv_event_send(obj, LV_EVENT_DELETE, nullptr);
    // The loop advances because each child takes itself out of this list near the end of its own
    // delete_core().
    while (!obj->data->children.empty())
        delete_core(obj->data->children.front());

    // The group, the input devices and the animations must let go of the pointer before the memory
    // is freed, or they would use it later.
    lvgl_core::group_forget_obj(obj);
    lvgl_core::indev_forget_obj(obj);
    lv_anim_del(obj, nullptr);
    lvgl_core::event_mark_deleted(obj);

    for (const lv_obj_class_t* c = obj->class_p; c; c = c->base_class)
        if (c->destructor_cb) c->destructor_cb(c, obj);

    if (obj->parent) {
        auto& sib = obj->parent->data->children;
        sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
    } else {
        lvgl_core::disp_forget_screen(obj);
    }
    lvgl_core::styles_free(obj);
    // The data block is a C++ object made with `new`, while the object itself came from calloc()
    // with a size set by its class; each needs its matching release.
    delete obj->data;
    obj->data = nullptr;
    free(obj);
}

// Compares addresses and never reads through `obj`, so it can be asked about a pointer whose
// object is already gone.
bool contains(const lv_obj_t* root, const lv_obj_t* obj) {
    if (root == obj) return true;
    for (lv_obj_t* c : root->data->children)
        if (contains(c, obj)) return true;
    return false;
}

void async_delete_cb(void* obj) {
    // The object may have been deleted between the request and this call, so the pointer is looked
    // up in the trees before it is used.
    if (lv_obj_is_valid(static_cast<lv_obj_t*>(obj))) lv_obj_del(static_cast<lv_obj_t*>(obj));
}

}  // namespace

// First half of creation: memory and a place in the tree, no constructor yet.
// lv_obj_class_init_obj() must follow. The instance size leaves room for the fields of a derived
// widget after the common ones, all starting as zero.
lv_obj_t* lv_obj_class_create_obj(const lv_obj_class_t* class_p, lv_obj_t* parent) {
    uint32_t size = LV_MAX(class_p->instance_size, (uint32_t)sizeof(lv_obj_t));
    auto* obj = static_cast<lv_obj_t*>(calloc(1, size));
    obj->class_p = class_p;
    obj->data = new lv_obj_data();
    obj->parent = parent;
    if (parent)
        parent->data->children.push_back(obj);
    else
        attach_screen(obj);
    return obj;
}

void lv_obj_class_init_obj(lv_obj_t* obj) {
    lvgl_core::mark_layout_dirty(obj);
    // The theme comes after the constructors, so it meets a complete object, including parts they
    // created.
    construct(obj->class_p, obj);
    lvgl_core::theme_apply(obj);
    lv_obj_refresh_ext_draw_size(obj);
    if (lv_obj_is_group_def(obj)) {
        lv_group_t* g = lv_group_get_default();
        if (g) lv_group_add_obj(g, obj);
    }
    // The parent hears of the child last, when it is constructed, themed and in its group.
    if (obj->parent) {
        lv_event_send(obj->parent, LV_EVENT_CHILD_CHANGED, obj);
        lv_event_send(obj->parent, LV_EVENT_CHILD_CREATED, obj);
    }
}

lv_obj_t* lv_obj_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_obj_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

// Deletes the object with its subtree. Null and an object already being deleted are ignored. Only
// the parent of the topmost object is told; the children inside go through delete_core() directly
// and send no child events.
void lv_obj_del(lv_obj_t* obj) {
    if (!obj || !obj->data || obj->data->deleting) return;
    // Has to come before the deletion, while the area to be redrawn is still known.
    lv_obj_invalidate(obj);
    // Saved now, because `obj` is freed by the time the parent is notified.
    lv_obj_t* parent = obj->parent;
    delete_core(obj);
    if (parent) {
        lvgl_core::mark_layout_dirty(parent);
        lv_event_send(parent, LV_EVENT_CHILD_CHANGED, nullptr);
        lv_event_send(parent, LV_EVENT_CHILD_DELETED, nullptr);
    }
}

void lv_obj_del_async(lv_obj_t* obj) {
    lv_async_call(async_delete_cb, obj);
}

void lv_obj_clean(lv_obj_t* obj) {
    if (!obj) return;
    lv_obj_invalidate(obj);
    // Goes through lv_obj_del(), so this object gets the child events once for each child removed.
    while (!obj->data->children.empty())
        lv_obj_del(obj->data->children.back());
}

// Searches the trees of all displays, so the cost grows with the number of objects.
bool lv_obj_is_valid(const lv_obj_t* obj) {
    if (!obj) return false;
    for (lv_disp_t* d : globals().displays) {
        for (uint32_t i = 0; i < d->screen_cnt; ++i)
            if (contains(d->screens[i], obj)) return true;
        if (d->top_layer && contains(d->top_layer, obj)) return true;
        if (d->sys_layer && contains(d->sys_layer, obj)) return true;
    }
    return false;
}

void lv_obj_set_parent(lv_obj_t* obj, lv_obj_t* parent) {
    // Screens can't be moved under a parent, nor can an object be turned into a screen here; both
    // calls are ignored.
    if (!obj->parent || !parent || obj->parent == parent) return;
    lv_obj_invalidate(obj);
    lv_obj_t* old = obj->parent;
    auto& sib = old->data->children;
    sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
    parent->data->children.push_back(obj);
    obj->parent = parent;
    // Both are marked because the new parent may be on another screen; `obj` now leads to the new
    // one.
    lvgl_core::mark_layout_dirty(old);
    lvgl_core::mark_layout_dirty(obj);
    lv_event_send(old, LV_EVENT_CHILD_CHANGED, obj);
    lv_event_send(parent, LV_EVENT_CHILD_CHANGED, obj);
    lv_obj_invalidate(obj);
}

lv_obj_t* lv_obj_get_parent(const lv_obj_t* obj) {
    return obj ? obj->parent : nullptr;
}

lv_obj_t* lv_obj_get_screen(const lv_obj_t* obj) {
    return lvgl_core::screen_of(obj);
}

lv_disp_t* lv_obj_get_disp(const lv_obj_t* obj) {
    return lvgl_core::disp_of(obj);
}

lv_obj_t* lv_obj_get_child(const lv_obj_t* obj, int32_t id) {
    const auto& c = obj->data->children;
    int32_t n = (int32_t)c.size();
    // Negative ids count from the end: with 3 children, -1 gives the last one, and -4 becomes -1
    // and returns null.
    if (id < 0) id = n + id;
    if (id < 0 || id >= n) return nullptr;
    return c[(size_t)id];
}

uint32_t lv_obj_get_child_cnt(const lv_obj_t* obj) {
    return (uint32_t)obj->data->children.size();
}

uint32_t lv_obj_get_index(const lv_obj_t* obj) {
    if (!obj->parent) return 0;
    const auto& c = obj->parent->data->children;
    return (uint32_t)(std::find(c.begin(), c.end(), obj) - c.begin());
}

void lv_obj_move_to_index(lv_obj_t* obj, int32_t index) {
    if (!obj->parent) return;
    auto& c = obj->parent->data->children;
    int32_t n = (int32_t)c.size();
    if (index < 0) index = n + index;
    // Indices out of range go to the nearest end. With 4 children, -1 becomes 3; once the object
    // is taken out 3 remain, so inserting at 3 appends it.
    index = LV_CLAMP(0, index, n - 1);
    c.erase(std::find(c.begin(), c.end(), obj));
    c.insert(c.begin() + index, obj);
    lv_event_send(obj->parent, LV_EVENT_CHILD_CHANGED, obj);
    // Positions don't depend on the order of children, only what covers what, so a redraw is
    // enough and no layout is asked for.
    lv_obj_invalidate(obj->parent);
}

void lv_obj_move_foreground(lv_obj_t* obj) {
    // Later children are drawn over earlier ones, so the last place is the front.
    lv_obj_move_to_index(obj, -1);
}
void lv_obj_move_background(lv_obj_t* obj) {
    lv_obj_move_to_index(obj, 0);
}

void lv_obj_swap(lv_obj_t* obj1, lv_obj_t* obj2) {
    if (!obj1->parent || !obj2->parent) return;
    auto& c1 = obj1->parent->data->children;
    auto& c2 = obj2->parent->data->children;
    auto i1 = std::find(c1.begin(), c1.end(), obj1);
    auto i2 = std::find(c2.begin(), c2.end(), obj2);
    // Exchanges both the places in the lists and the parent pointers, which have to stay in step.
    // It also works for two children of one parent, where the second swap changes nothing.
    std::swap(*i1, *i2);
    std::swap(obj1->parent, obj2->parent);
    lvgl_core::mark_layout_dirty(obj1);
    lvgl_core::mark_layout_dirty(obj2);
    lv_obj_invalidate(obj1->parent);
    lv_obj_invalidate(obj2->parent);
}

bool lv_obj_check_type(const lv_obj_t* obj, const lv_obj_class_t* class_p) {
    // Matches the exact class only; lv_obj_has_class() accepts base classes too.
    return obj && obj->class_p == class_p;
}

bool lv_obj_has_class(const lv_obj_t* obj, const lv_obj_class_t* class_p) {
    for (const lv_obj_class_t* c = obj->class_p; c; c = c->base_class)
        if (c == class_p) return true;
    return false;
}

const lv_obj_class_t* lv_obj_get_class(const lv_obj_t* obj) {
    return obj->class_p;
}

bool lv_obj_is_editable(lv_obj_t* obj) {
    // The nearest class that doesn't say "inherit" decides, so a derived class can switch off what
    // its base switched on. If all inherit, the answer is no.
    for (const lv_obj_class_t* c = obj->class_p; c; c = c->base_class)
        if (c->editable != LV_OBJ_CLASS_EDITABLE_INHERIT)
            return c->editable == LV_OBJ_CLASS_EDITABLE_TRUE;
    return false;
}

bool lv_obj_is_group_def(lv_obj_t* obj) {
    for (const lv_obj_class_t* c = obj->class_p; c; c = c->base_class)
        if (c->group_def != LV_OBJ_CLASS_GROUP_DEF_INHERIT)
            return c->group_def == LV_OBJ_CLASS_GROUP_DEF_TRUE;
    return false;
}

void lv_obj_add_flag(lv_obj_t* obj, lv_obj_flag_t f) {
    bool was_hidden = obj->flags & LV_OBJ_FLAG_HIDDEN;
    // Done before the flag is set, while the object still counts as visible and the area it leaves
    // can be redrawn.
    if (f & LV_OBJ_FLAG_HIDDEN) lv_obj_invalidate(obj);
    obj->flags |= f;
    // Only a real change from shown to hidden needs a layout; hiding again costs none.
    if ((f & LV_OBJ_FLAG_HIDDEN) && !was_hidden && obj->parent)
        lvgl_core::mark_layout_dirty(obj->parent);
    // A floating object no longer moves with its parent's scroll, nor counts for its content.
    if (f & LV_OBJ_FLAG_FLOATING) lvgl_core::mark_layout_dirty(obj);
    if (f & LV_OBJ_FLAG_SCROLLABLE) lv_obj_invalidate(obj);
}

void lv_obj_clear_flag(lv_obj_t* obj, lv_obj_flag_t f) {
    bool was_hidden = obj->flags & LV_OBJ_FLAG_HIDDEN;
    obj->flags &= ~f;
    if ((f & LV_OBJ_FLAG_HIDDEN) && was_hidden) {
        // Marked before open_at_top(), whose scrolling may lay out the screen and must then take
        // the object into account again.
        lvgl_core::mark_layout_dirty(obj);
        lv_obj_invalidate(obj);
        lvgl_core::open_at_top(obj);
    }
    if (f & LV_OBJ_FLAG_FLOATING) lvgl_core::mark_layout_dirty(obj);
    if (f & LV_OBJ_FLAG_SCROLLABLE) lv_obj_invalidate(obj);
}

bool lv_obj_has_flag(const lv_obj_t* obj, lv_obj_flag_t f) {
    // True only if all the bits asked for are set; lv_obj_has_flag_any() is content with one.
    return (obj->flags & f) == f;
}
bool lv_obj_has_flag_any(const lv_obj_t* obj, lv_obj_flag_t f) {
    return (obj->flags & f) != 0;
}

// Whether a style of the states that change sets a property of sizes or positions.
static bool state_change_affects_layout(const lv_obj_t* obj, lv_state_t changed) {
    for (const StyleEntry& e : obj->data->styles)
        if ((lv_obj_style_get_selector_state(e.selector) & changed) &&
            lvgl_core::style_has_layout_prop(e.style))
            return true;
    return false;
}

// The old look is invalidated before the change and the new one after it, since the extra drawing
// area may differ between the states. An unchanged state returns early.
static void set_state(lv_obj_t* obj, lv_state_t new_state) {
    if (obj->state == new_state) return;
    // The bits that differ, gained or lost: going from 0x03 to 0x06 gives 0x05.
    lv_state_t changed = (lv_state_t)(obj->state ^ new_state);
    lv_obj_invalidate(obj);
    obj->state = new_state;
    // Styles of the new state may change sizes, paddings and fonts of the object and its
    // children, so the screen is laid out again.
    lvgl_core::mark_layout_dirty(obj);
    lv_obj_refresh_ext_draw_size(obj);
    lv_obj_invalidate(obj);
    // A widget that sizes its parts itself (a text area's label) hears of it as of any other
    // style change that moves things.
    if (state_change_affects_layout(obj, changed))
        lv_event_send(obj, LV_EVENT_STYLE_CHANGED, nullptr);
}

void lv_obj_add_state(lv_obj_t* obj, lv_state_t state) {
    set_state(obj, obj->state | state);
}
void lv_obj_clear_state(lv_obj_t* obj, lv_state_t state) {
    set_state(obj, (lv_state_t)(obj->state & ~state));
}
bool lv_obj_has_state(const lv_obj_t* obj, lv_state_t state) {
    // True if any of the given bits is set, unlike lv_obj_has_flag(), which wants them all.
    return (obj->state & state) != 0;
}
lv_state_t lv_obj_get_state(const lv_obj_t* obj) {
    return obj->state;
}

lv_group_t* lv_obj_get_group(const lv_obj_t* obj) {
    return obj->data->group;
}

bool lv_obj_is_visible(const lv_obj_t* obj) {
    for (const lv_obj_t* o = obj; o; o = o->parent)
        if (o->flags & LV_OBJ_FLAG_HIDDEN) return false;
    if (!lvgl_core::is_on_shown_screen(obj)) return false;
    // Cut down by each ancestor in turn, so an object scrolled out of its parent, or lying in a
    // parent that is itself out of view, isn't visible. It uses the coordinates of the last
    // layout.
    lv_area_t a = obj->coords;
    for (const lv_obj_t* p = obj->parent; p; p = p->parent)
        if (!_lv_area_intersect(&a, &a, &p->coords)) return false;
    return true;
}

// Follows the parents up to the root, which is the screen; a screen returns itself, null returns
// null.
lv_obj_t* lvgl_core::screen_of(const lv_obj_t* obj) {
    if (!obj) return nullptr;
    while (obj->parent)
        obj = obj->parent;
    return const_cast<lv_obj_t*>(obj);
}

lv_disp_t* lvgl_core::disp_of(const lv_obj_t* obj) {
    lv_obj_t* scr = screen_of(obj);
    if (scr && scr->data->disp) return scr->data->disp;
    return lv_disp_get_default();
}

bool lvgl_core::is_on_shown_screen(const lv_obj_t* obj) {
    lv_obj_t* scr = screen_of(obj);
    lv_disp_t* d = scr ? scr->data->disp : nullptr;
    // A screen attached to no display is not shown; unlike disp_of(), there is no fallback to the
    // default display here.
    if (!d) return false;
    return scr == d->act_scr || scr == d->prev_scr || scr == d->top_layer || scr == d->sys_layer;
}
