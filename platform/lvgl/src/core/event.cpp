// Event dispatch. Events in flight form a stack so that deleting an object inside a callback
// marks every event that still refers to it; the dispatcher then stops touching the object.
#include <algorithm>

#include "core/internal.h"

using lvgl_core::globals;

namespace {

// Tells which codes may climb to the parent. Those listed concern one object alone. A code not
// listed here bubbles by default, though send_core still asks for LV_OBJ_FLAG_EVENT_BUBBLE on the
// object.
bool is_bubbling_code(lv_event_code_t code) {
    switch (code) {
        case LV_EVENT_HIT_TEST:
        case LV_EVENT_COVER_CHECK:
        case LV_EVENT_REFR_EXT_DRAW_SIZE:
        case LV_EVENT_DRAW_MAIN_BEGIN:
        case LV_EVENT_DRAW_MAIN:
        case LV_EVENT_DRAW_MAIN_END:
        case LV_EVENT_DRAW_POST_BEGIN:
        case LV_EVENT_DRAW_POST:
        case LV_EVENT_DRAW_POST_END:
        case LV_EVENT_DRAW_PART_BEGIN:
        case LV_EVENT_DRAW_PART_END:
        case LV_EVENT_REFRESH:
        case LV_EVENT_DELETE:
        case LV_EVENT_CHILD_CREATED:
        case LV_EVENT_CHILD_DELETED:
        case LV_EVENT_CHILD_CHANGED:
        case LV_EVENT_SIZE_CHANGED:
        case LV_EVENT_STYLE_CHANGED:
        case LV_EVENT_GET_SELF_SIZE:
        case LV_EVENT_GESTURE:  // goes straight to the object that takes gestures
            return false;
        default:
            return true;
    }
}

// Delivers the event to the current target and then, by recursion, to its parents. LV_RES_INV
// means an object the event refers to was deleted, so the caller must not touch it again.
lv_res_t send_core(lv_event_t* e) {
    lv_obj_t* cur = e->current_target;
    // The class handler (which chains to its base classes) runs before the user callbacks.
    lv_res_t res = lv_obj_event_base(nullptr, e);
    if (res != LV_RES_OK || e->deleted) return LV_RES_INV;
    // When the class handler stops processing, both the user callbacks and the bubbling are
    // skipped.
    if (e->stop_processing) return LV_RES_OK;

    auto& events = cur->data->events;
    // Goes by index and reads the size again on each round, because a callback may add others and
    // make the vector reallocate. The descriptor is not used after its callback returns, so a
    // callback can remove its own entry.
    for (size_t i = 0; i < events.size(); ++i) {
        lv_event_dsc_t* d = events[i].get();
        if (!d->cb) continue;
        if (d->filter != LV_EVENT_ALL && d->filter != e->code) continue;
        // One event object serves all callbacks, so the user data is swapped in before each call.
        e->user_data = d->user_data;
        d->cb(e);
        // The deleted flag must be tested before the loop condition, since events belongs to the
        // object that may just have gone.
        if (e->deleted) return LV_RES_INV;
        if (e->stop_processing) break;
    }

    if (!e->stop_bubbling && is_bubbling_code(e->code) && (cur->flags & LV_OBJ_FLAG_EVENT_BUBBLE) &&
        cur->parent) {
        // Only current_target moves up. The target stays the object the event was first sent to.
        e->current_target = cur->parent;
        return send_core(e);
    }
    return LV_RES_OK;
}

}  // namespace

// The event lives on this function's stack and is linked into the list of events in flight only
// while it is being sent, so callbacks must not keep the pointer. Nested sends push on top and are
// popped in reverse order.
lv_res_t lv_event_send(lv_obj_t* obj, lv_event_code_t event_code, void* param) {
    if (!obj || !obj->data) return LV_RES_INV;
    lv_event_t e{};
    e.target = obj;
    e.current_target = obj;
    e.code = event_code;
    e.param = param;
    auto& g = globals();
    e.prev = g.event_head;
    g.event_head = &e;
    lv_res_t res = send_core(&e);
    g.event_head = e.prev;
    return e.deleted ? (lv_res_t)LV_RES_INV : res;
}

// Calls the next event handler up the class chain. A null class_p starts at the object's own
// class, while a class handler passes its own class to reach its base. Classes without a handler
// are skipped, and running out of classes counts as success.
lv_res_t lv_obj_event_base(const lv_obj_class_t* class_p, lv_event_t* e) {
    const lv_obj_class_t* base = class_p ? class_p->base_class : e->current_target->class_p;
    while (base && base->event_cb == nullptr)
        base = base->base_class;
    if (!base) return LV_RES_OK;
    base->event_cb(base, e);
    return e->deleted ? LV_RES_INV : LV_RES_OK;
}

// Marks all events in flight that refer to the object as target or current target. If a click on a
// button has bubbled to its parent, deleting either one ends the dispatch.
void lvgl_core::event_mark_deleted(lv_obj_t* obj) {
    for (lv_event_t* e = globals().event_head; e; e = e->prev)
        if (e->current_target == obj || e->target == obj) e->deleted = 1;
}

// The object owns the descriptor. It is held by unique_ptr, so the returned pointer stays valid
// when the list grows, until the entry is removed. Adding the same callback twice makes it run
// twice.
lv_event_dsc_t* lv_obj_add_event_cb(lv_obj_t* obj, lv_event_cb_t event_cb, lv_event_code_t filter,
                                    void* user_data) {
    auto d = std::make_unique<lv_event_dsc_t>();
    d->cb = event_cb;
    d->filter = filter;
    d->user_data = user_data;
    lv_event_dsc_t* raw = d.get();
    obj->data->events.push_back(std::move(d));
    return raw;
}

// Removes and frees at most one entry, the earliest registered that matches, and returns false if
// there is none.
template <typename Pred>
static bool remove_first(lv_obj_t* obj, Pred pred) {
    auto& v = obj->data->events;
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return pred(*p); });
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

// A null event_cb matches any entry, so it removes the oldest one.
bool lv_obj_remove_event_cb(lv_obj_t* obj, lv_event_cb_t event_cb) {
    return remove_first(
        obj, [&](const lv_event_dsc_t& d) { return event_cb == nullptr || d.cb == event_cb; });
}

bool lv_obj_remove_event_cb_with_user_data(lv_obj_t* obj, lv_event_cb_t event_cb,
                                           const void* user_data) {
    return remove_first(obj, [&](const lv_event_dsc_t& d) {
        return (event_cb == nullptr || d.cb == event_cb) && d.user_data == user_data;
    });
}

// Compares addresses, which picks out one registration even when the same callback was added
// several times.
bool lv_obj_remove_event_dsc(lv_obj_t* obj, lv_event_dsc_t* event_dsc) {
    return remove_first(obj, [&](const lv_event_dsc_t& d) { return &d == event_dsc; });
}

void* lv_obj_get_event_user_data(lv_obj_t* obj, lv_event_cb_t event_cb) {
    for (auto& d : obj->data->events)
        if (d->cb == event_cb) return d->user_data;
    return nullptr;
}

lv_obj_t* lv_event_get_target(lv_event_t* e) {
    return e->target;
}
lv_obj_t* lv_event_get_current_target(lv_event_t* e) {
    return e->current_target;
}
// Strips the preprocess bit so that callers can compare with the plain codes.
lv_event_code_t lv_event_get_code(lv_event_t* e) {
    return (lv_event_code_t)(e->code & ~LV_EVENT_PREPROCESS);
}
void* lv_event_get_param(lv_event_t* e) {
    return e->param;
}
void* lv_event_get_user_data(lv_event_t* e) {
    return e->user_data;
}
void lv_event_stop_bubbling(lv_event_t* e) {
    e->stop_bubbling = 1;
}
void lv_event_stop_processing(lv_event_t* e) {
    e->stop_processing = 1;
}

// Returns the device being read now instead of the event parameter, because FOCUSED, for one, is
// sent with a group or null as its parameter. Outside a device read the result is null.
lv_indev_t* lv_event_get_indev(lv_event_t* e) {
    switch (e->code) {
        case LV_EVENT_PRESSED:
        case LV_EVENT_PRESSING:
        case LV_EVENT_PRESS_LOST:
        case LV_EVENT_SHORT_CLICKED:
        case LV_EVENT_LONG_PRESSED:
        case LV_EVENT_LONG_PRESSED_REPEAT:
        case LV_EVENT_CLICKED:
        case LV_EVENT_RELEASED:
        case LV_EVENT_SCROLL_BEGIN:
        case LV_EVENT_SCROLL_END:
        case LV_EVENT_SCROLL:
        case LV_EVENT_GESTURE:
        case LV_EVENT_KEY:
        case LV_EVENT_FOCUSED:
        case LV_EVENT_DEFOCUSED:
        case LV_EVENT_LEAVE:
            return lv_indev_get_act();
        default:
            return nullptr;
    }
}

// The parameter is cast only for the codes listed. Others, the DRAW_PART events included, give
// null.
lv_draw_ctx_t* lv_event_get_draw_ctx(lv_event_t* e) {
    switch (e->code) {
        case LV_EVENT_DRAW_MAIN_BEGIN:
        case LV_EVENT_DRAW_MAIN:
        case LV_EVENT_DRAW_MAIN_END:
        case LV_EVENT_DRAW_POST_BEGIN:
        case LV_EVENT_DRAW_POST:
        case LV_EVENT_DRAW_POST_END:
            return static_cast<lv_draw_ctx_t*>(e->param);
        default:
            return nullptr;
    }
}

// The parameter points at the key. lv_group_send_data passes the address of its own argument, so
// the value must be read during the event.
uint32_t lv_event_get_key(lv_event_t* e) {
    if (e->code != LV_EVENT_KEY || !e->param) return 0;
    return *static_cast<const uint32_t*>(e->param);
}

// Keeps the largest request, so several handlers can ask in any order: 5 and then 3 leaves 5.
void lv_event_set_ext_draw_size(lv_event_t* e, lv_coord_t size) {
    if (e->code != LV_EVENT_REFR_EXT_DRAW_SIZE) return;
    auto* cur = static_cast<lv_coord_t*>(e->param);
    *cur = LV_MAX(*cur, size);
}

// Handlers write their answer through the returned pointer, here and in the hit test getter below.
lv_point_t* lv_event_get_self_size_info(lv_event_t* e) {
    return e->code == LV_EVENT_GET_SELF_SIZE ? static_cast<lv_point_t*>(e->param) : nullptr;
}

lv_hit_test_info_t* lv_event_get_hit_test_info(lv_event_t* e) {
    return e->code == LV_EVENT_HIT_TEST ? static_cast<lv_hit_test_info_t*>(e->param) : nullptr;
}
