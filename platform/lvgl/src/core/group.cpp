// Focus groups: an ordered list of objects of which one has the focus; navigation skips hidden
// (also through an ancestor) and disabled members and wraps around.
#include <algorithm>

#include "core/internal.h"

using lvgl_core::globals;

// The group does not own its members. Each member's data->group points back here, and the two
// sides must change together.
struct _lv_group_t {
    std::vector<lv_obj_t*> objs;
    lv_obj_t* focused = nullptr;
    lv_group_focus_cb_t focus_cb = nullptr;
    void* user_data = nullptr;
    bool frozen = false;
    bool editing = false;
    bool wrap = true;
};

namespace {

// A hidden ancestor rules the object out, but a disabled one does not: that state is tested on the
// object alone.
bool can_focus(const lv_obj_t* obj) {
    for (const lv_obj_t* o = obj; o; o = o->parent)
        if (o->flags & LV_OBJ_FLAG_HIDDEN) return false;
    return !(obj->state & LV_STATE_DISABLED);
}

// Moves the focus to `obj` (or nowhere): DEFOCUSED to the old, FOCUSED to the new one.
void move_focus(lv_group_t* g, lv_obj_t* obj) {
    if (g->focused == obj) return;
    lv_obj_t* old = g->focused;
    // Edit mode belongs to the focused object, so it ends when the focus moves.
    g->editing = false;
    if (old) {
        // Cleared before the event, so a focus set by the handler shows up as non-null in the test
        // below and is kept.
        g->focused = nullptr;
        lv_event_send(old, LV_EVENT_DEFOCUSED, g);
        // A DEFOCUSED handler may have moved the focus or deleted the target.
        if (g->focused) return;
    }
    g->focused = obj;
    if (obj) {
        lv_res_t res = lv_event_send(obj, LV_EVENT_FOCUSED, g);
        // The new object was deleted by its own handler, so neither it nor focus_cb is touched.
        if (res != LV_RES_OK) return;
        lv_obj_invalidate(obj);
    }
    if (g->focus_cb) g->focus_cb(g);
}

// Moves the focus one focusable member forward (dir 1) or back (dir -1). With 3 members and the
// focus at index 2, a step forward goes to 3 and wraps to 0. A frozen group does not move.
void focus_step(lv_group_t* g, int dir) {
    if (g->frozen || g->objs.empty()) return;
    int n = (int)g->objs.size();
    int start;
    if (g->focused) {
        start = (int)(std::find(g->objs.begin(), g->objs.end(), g->focused) - g->objs.begin());
    } else {
        // Starts just outside the list, so the first step lands on the first or the last member.
        start = dir > 0 ? -1 : n;
    }
    int i = start;
    for (int steps = 0; steps < n; ++steps) {
        i += dir;
        if (i >= n || i < 0) {
            if (!g->wrap && g->focused) return;
            i = dir > 0 ? 0 : n - 1;
        }
        lv_obj_t* cand = g->objs[(size_t)i];
        if (cand == g->focused) return;  // went round without finding another
        if (can_focus(cand)) {
            move_focus(g, cand);
            return;
        }
    }
}

}  // namespace

lv_group_t* lv_group_create(void) {
    auto* g = new _lv_group_t();
    globals().groups.push_back(g);
    return g;
}

// Members and devices are detached before the group is freed, so no pointer to it stays behind. No
// focus events are sent.
void lv_group_del(lv_group_t* group) {
    if (!group) return;
    for (lv_obj_t* o : group->objs)
        o->data->group = nullptr;
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
        if (i->group == group) i->group = nullptr;
    auto& v = globals().groups;
    v.erase(std::remove(v.begin(), v.end(), group), v.end());
    if (globals().default_group == group) globals().default_group = nullptr;
    delete group;
}

void lv_group_set_default(lv_group_t* group) {
    globals().default_group = group;
}
lv_group_t* lv_group_get_default(void) {
    return globals().default_group;
}

void lv_group_add_obj(lv_group_t* group, lv_obj_t* obj) {
    if (!group || !obj) return;
    if (obj->data->group == group) return;
    // An object belongs to one group at most, so joining another means leaving the first.
    if (obj->data->group) lv_group_remove_obj(obj);
    obj->data->group = group;
    group->objs.push_back(obj);
    // The first member gets the focus at once.
    if (group->objs.size() == 1) focus_step(group, 1);
}

void lv_group_swap_obj(lv_obj_t* obj1, lv_obj_t* obj2) {
    lv_group_t* g1 = obj1->data->group;
    lv_group_t* g2 = obj2->data->group;
    if (g1 != g2 || !g1) return;
    auto a = std::find(g1->objs.begin(), g1->objs.end(), obj1);
    auto b = std::find(g1->objs.begin(), g1->objs.end(), obj2);
    std::iter_swap(a, b);
    // Moving the focus to the other object keeps it at the same place in the order, with the usual
    // focus events.
    if (g1->focused == obj1)
        lv_group_focus_obj(obj2);
    else if (g1->focused == obj2)
        lv_group_focus_obj(obj1);
}

void lv_group_remove_obj(lv_obj_t* obj) {
    lv_group_t* g = obj->data ? obj->data->group : nullptr;
    if (!g) return;
    bool was_focused = g->focused == obj;
    if (was_focused) {
        // The focus moves on to the next member without telling the removed one.
        g->frozen = false;
        // With nobody to hand the focus to, it is simply cleared.
        if (g->objs.size() == 1) {
            g->focused = nullptr;
        } else {
            // Must run while the object is still in the list, since focus_step counts from its
            // index.
            focus_step(g, 1);
            // The step left the focus in place, as no other member could take it.
            if (g->focused == obj) g->focused = nullptr;
        }
    }
    g->objs.erase(std::remove(g->objs.begin(), g->objs.end(), obj), g->objs.end());
    obj->data->group = nullptr;
}

// The focus is cleared before DEFOCUSED is sent, while the members are still listed. It is cleared
// again at the end because the handler may have set a new one.
void lv_group_remove_all_objs(lv_group_t* group) {
    if (!group) return;
    if (group->focused) {
        lv_obj_t* f = group->focused;
        group->focused = nullptr;
        group->editing = false;
        lv_event_send(f, LV_EVENT_DEFOCUSED, group);
    }
    for (lv_obj_t* o : group->objs)
        o->data->group = nullptr;
    group->objs.clear();
    group->focused = nullptr;
}

// Does nothing in a frozen group. Unlike focus_step it does not ask can_focus, so a hidden or
// disabled object is accepted.
void lv_group_focus_obj(lv_obj_t* obj) {
    if (!obj) return;
    lv_group_t* g = obj->data->group;
    if (!g || g->frozen) return;
    if (g->focused == obj) return;
    move_focus(g, obj);
}

void lv_group_focus_next(lv_group_t* group) {
    if (group) focus_step(group, 1);
}
void lv_group_focus_prev(lv_group_t* group) {
    if (group) focus_step(group, -1);
}
void lv_group_focus_freeze(lv_group_t* group, bool en) {
    group->frozen = en;
}

// Sends the address of the local argument, which is valid just for the duration of the event.
lv_res_t lv_group_send_data(lv_group_t* group, uint32_t c) {
    if (!group || !group->focused) return LV_RES_OK;
    return lv_event_send(group->focused, LV_EVENT_KEY, &c);
}

void lv_group_set_focus_cb(lv_group_t* group, lv_group_focus_cb_t focus_cb) {
    group->focus_cb = focus_cb;
}

void lv_group_set_editing(lv_group_t* group, bool edit) {
    if (!group || group->editing == edit) return;
    // Set before the event so that handlers already see the new mode.
    group->editing = edit;
    lv_obj_t* f = group->focused;
    if (!f) return;
    // Sending FOCUSED again refreshes the focus states for the new mode.
    lv_res_t res = lv_event_send(f, LV_EVENT_FOCUSED, group);
    // The handler deleted the object, so its state must not be touched.
    if (res != LV_RES_OK) return;
    if (!edit) lv_obj_clear_state(f, LV_STATE_EDITED);
    lv_obj_invalidate(f);
}

void lv_group_set_wrap(lv_group_t* group, bool en) {
    group->wrap = en;
}
lv_obj_t* lv_group_get_focused(const lv_group_t* group) {
    return group ? group->focused : nullptr;
}
bool lv_group_get_editing(const lv_group_t* group) {
    return group ? group->editing : false;
}
bool lv_group_get_wrap(lv_group_t* group) {
    return group->wrap;
}
uint32_t lv_group_get_obj_count(lv_group_t* group) {
    return group ? (uint32_t)group->objs.size() : 0;
}

// The focus is cleared before move_focus is called, so the object being deleted gets no DEFOCUSED.
void lvgl_core::group_forget_obj(lv_obj_t* obj) {
    lv_group_t* g = obj->data->group;
    if (!g) return;
    // A deleted object leaves quietly; the focus moves on as for a removal.
    if (g->focused == obj) {
        g->focused = nullptr;
        g->editing = false;
        auto it = std::find(g->objs.begin(), g->objs.end(), obj);
        // After the erase, this index names the member that followed. Deleting B from A, B, C
        // leaves A, C with idx 1, so C is tried first and then A. The search wraps whatever the
        // wrap setting.
        size_t idx = (size_t)(it - g->objs.begin());
        g->objs.erase(it);
        obj->data->group = nullptr;
        size_t n = g->objs.size();
        for (size_t k = 0; k < n; ++k) {
            lv_obj_t* cand = g->objs[(idx + k) % n];
            bool doomed = false;
            // Members whose ancestor is being deleted will go too, so they must not receive the
            // focus.
            for (lv_obj_t* o = cand; o; o = o->parent)
                if (o->data->deleting) doomed = true;
            if (doomed) continue;
            if (can_focus(cand)) {
                move_focus(g, cand);
                break;
            }
        }
        return;
    }
    g->objs.erase(std::remove(g->objs.begin(), g->objs.end(), obj), g->objs.end());
    obj->data->group = nullptr;
}
