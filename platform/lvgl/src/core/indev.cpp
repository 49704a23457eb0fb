// Input devices: reading them on their timer and turning what they report into events.
// Pointer: hit test, press/pressing/long press/repeat, release with clicks, click focus,
// dragging that scrolls, gestures. Encoder: focus navigation and edit mode in its group.
#include <algorithm>
#include <cstdlib>

#include "core/internal.h"

using lvgl_core::globals;

// What a device remembers between reads. The object pointers are not owned, so lv_indev_reset
// clears them when an object goes away.
struct lv_indev_proc {
    lv_point_t act_point{0, 0};
    lv_point_t last_point{0, 0};
    lv_point_t vect{0, 0};
    // Movement added up since the press, used to decide when a drag starts.
    lv_point_t scroll_sum{0, 0};
    // Movement of the current swipe, set back to zero when the pointer slows down.
    lv_point_t gesture_sum{0, 0};
    lv_obj_t* act_obj = nullptr;
    lv_obj_t* last_obj = nullptr;
    lv_obj_t* scroll_obj = nullptr;
    // The object that last took the click focus. It outlives the press, so the next press knows
    // whom to defocus.
    lv_obj_t* last_pressed = nullptr;
    lv_dir_t scroll_dir = LV_DIR_NONE;
    lv_dir_t gesture_dir = LV_DIR_NONE;
    // Limits a press to one gesture event.
    bool gesture_sent = false;
    lv_indev_state_t last_state = LV_INDEV_STATE_RELEASED;
    uint32_t last_key = 0;
    uint32_t pr_timestamp = 0;
    uint32_t longpr_rep_timestamp = 0;
    bool long_pr_sent = false;
    // Raised by lv_indev_reset and consumed by reset_check, which the handlers call after sending
    // an event.
    bool reset_query = false;
    // The rest of the current press is ignored until the device reports a release.
    bool wait_until_release = false;
};

namespace {

// True (and the press forgotten) when an object the device tracks was deleted meanwhile.
bool reset_check(lv_indev_proc* p) {
    if (!p->reset_query) return false;
    p->act_obj = nullptr;
    p->last_obj = nullptr;
    p->scroll_obj = nullptr;
    p->long_pr_sent = false;
    p->pr_timestamp = 0;
    p->longpr_rep_timestamp = 0;
    p->scroll_sum = {0, 0};
    p->gesture_sum = {0, 0};
    p->scroll_dir = LV_DIR_NONE;
    p->gesture_dir = LV_DIR_NONE;
    p->gesture_sent = false;
    // The flag is used up here, so a caller further up sees false for the same deletion. That is
    // why pointer_press also tests act_obj after its helpers return.
    p->reset_query = false;
    return true;
}

// Searches from the topmost layer down: system layer, top layer, active screen. A hit in a higher
// layer hides what lies below it.
lv_obj_t* search_display(lv_disp_t* d, lv_point_t* pt) {
    if (!d) return nullptr;
    lv_obj_t* found = nullptr;
    if (d->sys_layer) found = lv_indev_search_obj(d->sys_layer, pt);
    if (!found && d->top_layer) found = lv_indev_search_obj(d->top_layer, pt);
    if (!found && d->act_scr) found = lv_indev_search_obj(d->act_scr, pt);
    return found;
}

// Moves the focus to the pressed object. What is sent depends on the groups of this object and of
// the one focused by the previous press. Objects that are not click focusable leave last_pressed
// as it was.
void click_focus(lv_indev_proc* p) {
    lv_obj_t* obj = p->act_obj;
    if (!obj || !(obj->flags & LV_OBJ_FLAG_CLICK_FOCUSABLE)) return;
    lv_obj_t* last = p->last_pressed;
    lv_group_t* g_act = lv_obj_get_group(obj);
    lv_group_t* g_prev = last ? lv_obj_get_group(last) : nullptr;
    if (g_act == g_prev) {
        // Within one group the group sends the events. Two objects without a group get DEFOCUSED
        // and FOCUSED directly, and pressing the same one again sends nothing.
        if (g_act) {
            lv_group_focus_obj(obj);
            if (reset_check(p)) return;
        } else if (last != obj) {
            if (last) {
                lv_event_send(last, LV_EVENT_DEFOCUSED, nullptr);
                if (reset_check(p)) return;
            }
            lv_event_send(obj, LV_EVENT_FOCUSED, nullptr);
            if (reset_check(p)) return;
        }
    } else {
        // An old object without a group loses the focus. One in another group only gets LEAVE,
        // because it is still the focused member there.
        if (last && g_prev == nullptr) {
            lv_event_send(last, LV_EVENT_DEFOCUSED, nullptr);
            if (reset_check(p)) return;
        } else if (last) {
            lv_event_send(last, LV_EVENT_LEAVE, nullptr);
            if (reset_check(p)) return;
        }
        if (g_act)
            lv_group_focus_obj(obj);
        else
            lv_event_send(obj, LV_EVENT_FOCUSED, nullptr);
        if (reset_check(p)) return;
    }
    p->last_pressed = obj;
}

// Asks whether the axis is allowed and content is hidden on at least one side. It does not look at
// which way the pointer moves, so a panel already at its end still claims the drag.
bool can_scroll(lv_obj_t* obj, bool vertical) {
    if (!(obj->flags & LV_OBJ_FLAG_SCROLLABLE)) return false;
    lv_dir_t dir = lv_obj_get_scroll_dir(obj);
    if (vertical)
        return (dir & LV_DIR_VER) &&
               (lv_obj_get_scroll_top(obj) > 0 || lv_obj_get_scroll_bottom(obj) > 0);
    return (dir & LV_DIR_HOR) &&
           (lv_obj_get_scroll_left(obj) > 0 || lv_obj_get_scroll_right(obj) > 0);
}

// Until a drag has started, this adds up movement and looks for an object to scroll. Afterwards it
// scrolls that object by the movement of each read.
void scroll_handler(lv_indev_t* indev, lv_indev_proc* p) {
    if (!p->scroll_obj) {
        p->scroll_sum.x += p->vect.x;
        p->scroll_sum.y += p->vect.y;
        lv_coord_t limit = indev->driver->scroll_limit;
        // With a limit of 10, moves of 4, 4 and 3 add up to 11 and start the drag on the third
        // read.
        bool ver = LV_ABS(p->scroll_sum.y) >= limit;
        bool hor = LV_ABS(p->scroll_sum.x) >= limit;
        if (!ver && !hor) return;
        if (ver && hor) {
            // When both axes pass the limit in the same read, the longer one wins. A tie such as
            // 12 and 12 goes to vertical.
            ver = LV_ABS(p->scroll_sum.y) >= LV_ABS(p->scroll_sum.x);
            hor = !ver;
        }
        lv_obj_t* found = nullptr;
        // Climbs from the pressed object to the first one that can scroll on this axis. An object
        // without the matching chain flag stops the climb, so its parents do not scroll.
        for (lv_obj_t* o = p->act_obj; o; o = o->parent) {
            if (can_scroll(o, ver)) {
                found = o;
                break;
            }
            lv_obj_flag_t chain = ver ? LV_OBJ_FLAG_SCROLL_CHAIN_VER : LV_OBJ_FLAG_SCROLL_CHAIN_HOR;
            if (!(o->flags & chain)) break;
        }
        // The sums are kept, so the search is repeated on the next read.
        if (!found) return;
        // Set before SCROLL_BEGIN, so handlers can already ask the device for the scrolled object
        // and direction.
        p->scroll_obj = found;
        p->scroll_dir = ver ? LV_DIR_VER : LV_DIR_HOR;
        lv_event_send(found, LV_EVENT_SCROLL_BEGIN, nullptr);
        if (reset_check(p)) return;
        // The press turns into a drag: the pressed object loses it and will not be clicked.
        if (p->act_obj) {
            lv_event_send(p->act_obj, LV_EVENT_PRESS_LOST, indev);
            if (reset_check(p)) return;
        }
        if (!p->scroll_obj) return;
    }
    // The axis is fixed for the whole drag. Only this read's movement is applied, so the distance
    // used up in reaching the limit is not made up.
    lv_coord_t dx = p->scroll_dir == LV_DIR_HOR ? p->vect.x : 0;
    lv_coord_t dy = p->scroll_dir == LV_DIR_VER ? p->vect.y : 0;
    if (dx || dy) lv_obj_scroll_by_bounded(p->scroll_obj, dx, dy, LV_ANIM_OFF);
}

// Recognizes a swipe from movement that is fast enough and long enough. A running drag rules it
// out.
void gesture_handler(lv_indev_t* indev, lv_indev_proc* p) {
    if (p->scroll_obj || p->gesture_sent || !p->act_obj) return;
    lv_obj_t* target = p->act_obj;
    // The event goes to the nearest object without the bubble flag. If the whole chain has the
    // flag, there is no target.
    while (target && (target->flags & LV_OBJ_FLAG_GESTURE_BUBBLE))
        target = target->parent;
    if (!target) return;
    lv_coord_t min_v = indev->driver->gesture_min_velocity;
    // With a minimum of 3 and a limit of 50, reads of 20, 20 and 20 reach 60 and send the gesture,
    // while a read of 2 in between starts the sum again from zero.
    if (LV_ABS(p->vect.x) < min_v && LV_ABS(p->vect.y) < min_v) {
        p->gesture_sum = {0, 0};
        return;
    }
    p->gesture_sum.x += p->vect.x;
    p->gesture_sum.y += p->vect.y;
    lv_coord_t limit = indev->driver->gesture_limit;
    if (LV_ABS(p->gesture_sum.x) <= limit && LV_ABS(p->gesture_sum.y) <= limit) return;
    p->gesture_sent = true;
    // The longer axis decides the direction, and a tie counts as vertical. Since y grows downward,
    // a positive sum means a swipe to the bottom.
    if (LV_ABS(p->gesture_sum.x) > LV_ABS(p->gesture_sum.y))
        p->gesture_dir = p->gesture_sum.x > 0 ? LV_DIR_RIGHT : LV_DIR_LEFT;
    else
        p->gesture_dir = p->gesture_sum.y > 0 ? LV_DIR_BOTTOM : LV_DIR_TOP;
    lv_event_send(target, LV_EVENT_GESTURE, indev);
    reset_check(p);
}

// Handles one read with the pointer down: finds the object, reports a change of object, then runs
// scrolling, gestures and long press in that order. Any event may delete the object, so each one
// is followed by a check before the object is used again.
void pointer_press(lv_indev_t* indev, lv_indev_proc* p) {
    if (p->wait_until_release) return;
    lv_disp_t* d = indev->driver->disp ? indev->driver->disp : lv_disp_get_default();
    lv_obj_t* obj = p->act_obj;
    // The object is searched for again on each read, so sliding off it hands the press to its
    // neighbour. A press-locked object or a running drag keeps the press.
    if (!obj || (!p->scroll_obj && !(obj->flags & LV_OBJ_FLAG_PRESS_LOCK)))
        obj = search_display(d, &p->act_point);

    if (obj != p->act_obj) {
        // Makes the movement of this read zero, so the jump from where the pointer was before does
        // not count as dragging.
        p->last_point = p->act_point;
        if (p->act_obj) {
            lv_obj_t* lost = p->act_obj;
            lv_event_send(lost, LV_EVENT_PRESS_LOST, indev);
            if (reset_check(p)) return;
        }
        p->act_obj = obj;
        p->last_obj = obj;
        if (obj) {
            // A new object starts with fresh timing, scroll and gesture state, even if the pointer
            // was not lifted in between.
            p->pr_timestamp = lv_tick_get();
            p->long_pr_sent = false;
            p->scroll_sum = {0, 0};
            p->scroll_dir = LV_DIR_NONE;
            p->gesture_sum = {0, 0};
            p->gesture_dir = LV_DIR_NONE;
            p->gesture_sent = false;
            p->vect = {0, 0};
            lv_event_send(obj, LV_EVENT_PRESSED, indev);
            if (reset_check(p) || p->wait_until_release) return;
            click_focus(p);
            if (reset_check(p)) return;
        }
    }

    p->vect.x = (lv_coord_t)(p->act_point.x - p->last_point.x);
    p->vect.y = (lv_coord_t)(p->act_point.y - p->last_point.y);
    // Also reached when click_focus saw a deletion and used up the flag.
    if (!p->act_obj) return;

    // PRESSING is sent in the same read as PRESSED, and then on each further read while the press
    // lasts.
    lv_event_send(p->act_obj, LV_EVENT_PRESSING, indev);
    if (reset_check(p) || p->wait_until_release) return;
    scroll_handler(indev, p);
    if (reset_check(p) || !p->act_obj) return;
    gesture_handler(indev, p);
    if (reset_check(p) || p->wait_until_release || !p->act_obj) return;

    // A drag sends no long press events.
    if (p->scroll_obj) return;
    if (!p->long_pr_sent) {
        // With a long press time of 400 and a repeat time of 100, LONG_PRESSED comes at the first
        // read from 400 on and repeats follow at least 100 apart.
        if (lv_tick_elaps(p->pr_timestamp) >= indev->driver->long_press_time) {
            lv_event_send(p->act_obj, LV_EVENT_LONG_PRESSED, indev);
            if (reset_check(p)) return;
            p->long_pr_sent = true;
            p->longpr_rep_timestamp = lv_tick_get();
        }
    } else if (lv_tick_elaps(p->longpr_rep_timestamp) >= indev->driver->long_press_repeat_time) {
        lv_event_send(p->act_obj, LV_EVENT_LONG_PRESSED_REPEAT, indev);
        if (reset_check(p)) return;
        p->longpr_rep_timestamp = lv_tick_get();
    }
}

// Runs on each read with the pointer up. Without a pressed or scrolled object it does nothing, so
// the events go out once per press.
void pointer_release(lv_indev_t* indev, lv_indev_proc* p) {
    // The press was to be ignored, so it ends without RELEASED or a click, and the next press
    // works normally.
    if (p->wait_until_release) {
        p->act_obj = nullptr;
        p->last_obj = nullptr;
        p->scroll_obj = nullptr;
        p->pr_timestamp = 0;
        p->longpr_rep_timestamp = 0;
        p->long_pr_sent = false;
        p->wait_until_release = false;
        return;
    }
    lv_obj_t* obj = p->act_obj;
    if (obj) {
        lv_event_send(obj, LV_EVENT_RELEASED, indev);
        if (reset_check(p)) return;
        // The order is RELEASED, SHORT_CLICKED, CLICKED. A long press leaves out SHORT_CLICKED,
        // and a drag leaves out both clicks.
        if (!p->scroll_obj) {
            if (!p->long_pr_sent) {
                lv_event_send(obj, LV_EVENT_SHORT_CLICKED, indev);
                if (reset_check(p)) return;
            }
            lv_event_send(obj, LV_EVENT_CLICKED, indev);
            if (reset_check(p)) return;
        }
        p->act_obj = nullptr;
        p->pr_timestamp = 0;
        p->longpr_rep_timestamp = 0;
        p->long_pr_sent = false;
    }
    if (p->scroll_obj) {
        lv_obj_t* s = p->scroll_obj;
        // Cleared before SCROLL_END, so handlers see the device as no longer scrolling.
        p->scroll_obj = nullptr;
        p->scroll_dir = LV_DIR_NONE;
        lv_event_send(s, LV_EVENT_SCROLL_END, indev);
        if (reset_check(p)) return;
    }
}

void pointer_proc(lv_indev_t* indev, lv_indev_data_t* data) {
    lv_indev_proc* p = indev->proc;
    lv_disp_t* d = indev->driver->disp ? indev->driver->disp : lv_disp_get_default();
    if (d) {
        // Keeps the point on the display: with a width of 320, x = 325 becomes 319.
        data->point.x = LV_CLAMP(0, data->point.x, (lv_coord_t)(d->driver->hor_res - 1));
        data->point.y = LV_CLAMP(0, data->point.y, (lv_coord_t)(d->driver->ver_res - 1));
    }
    p->act_point = data->point;
    if (data->state == LV_INDEV_STATE_PRESSED)
        pointer_press(indev, p);
    else
        pointer_release(indev, p);
    // Updated after the handlers, which need the previous point to work out the movement.
    p->last_point = p->act_point;
    p->last_state = data->state;
}

// Sends the events for letting go of the push button in the same order as a pointer release,
// without SHORT_CLICKED after a long push.
void encoder_enter_events_released(lv_indev_t* indev, lv_indev_proc* p, lv_obj_t* obj) {
    lv_event_send(obj, LV_EVENT_RELEASED, indev);
    if (reset_check(p)) return;
    if (!p->long_pr_sent) {
        lv_event_send(obj, LV_EVENT_SHORT_CLICKED, indev);
        if (reset_check(p)) return;
    }
    lv_event_send(obj, LV_EVENT_CLICKED, indev);
    reset_check(p);
}

// Compares the new state with the last one to tell a push, a hold and a release apart, then
// handles the turning. In edit mode turns become left and right keys for the focused object,
// otherwise they move the focus.
void encoder_proc(lv_indev_t* indev, lv_indev_data_t* data) {
    lv_indev_proc* p = indev->proc;
    lv_indev_state_t last_state = p->last_state;
    // Stored before the early returns, so a push made while there is no group or focus is not
    // taken for a new one later.
    p->last_state = data->state;
    p->last_key = data->key;
    if (data->state == LV_INDEV_STATE_PRESSED && p->wait_until_release) return;
    // The first released read ends the waiting and is itself swallowed.
    if (p->wait_until_release) {
        p->wait_until_release = false;
        p->pr_timestamp = 0;
        p->long_pr_sent = false;
        return;
    }
    lv_group_t* g = indev->group;
    if (!g) return;
    lv_obj_t* obj = lv_group_get_focused(g);
    if (!obj) return;
    bool editable = lv_obj_is_editable(obj);

    if (data->state == LV_INDEV_STATE_PRESSED && last_state == LV_INDEV_STATE_RELEASED) {
        p->pr_timestamp = lv_tick_get();
        p->long_pr_sent = false;
        if (data->key == LV_KEY_ENTER) {
            // An editable object that is not being edited gets no press events, because the push
            // is there to enter edit mode, which happens on release.
            if (lv_group_get_editing(g) || !editable) {
                lv_event_send(obj, LV_EVENT_PRESSED, indev);
                if (reset_check(p)) return;
            }
        } else if (data->key == LV_KEY_LEFT) {
            // Left and right keys count as one turn step and are carried out at the end of this
            // function.
            data->enc_diff--;
        } else if (data->key == LV_KEY_RIGHT) {
            data->enc_diff++;
        } else if (data->key == LV_KEY_ESC) {
            lv_event_send(obj, LV_EVENT_CANCEL, indev);
            if (reset_check(p)) return;
        } else {
            lv_group_send_data(g, data->key);
            if (reset_check(p)) return;
        }
    } else if (data->state == LV_INDEV_STATE_PRESSED && last_state == LV_INDEV_STATE_PRESSED) {
        if (data->key == LV_KEY_ENTER && (lv_group_get_editing(g) || !editable)) {
            lv_event_send(obj, LV_EVENT_PRESSING, indev);
            if (reset_check(p)) return;
        }
        // A long push is acted on once. long_pr_sent then makes later reads go to the repeat
        // branch.
        if (!p->long_pr_sent && lv_tick_elaps(p->pr_timestamp) >= indev->driver->long_press_time) {
            if (editable) {
                // A long push switches between navigating and editing, unless there is nowhere
                // else to go.
                if (lv_group_get_obj_count(g) > 1)
                    lv_group_set_editing(g, !lv_group_get_editing(g));
            } else {
                lv_event_send(obj, LV_EVENT_LONG_PRESSED, indev);
                if (reset_check(p)) return;
            }
            p->long_pr_sent = true;
            p->longpr_rep_timestamp = lv_tick_get();
        } else if (p->long_pr_sent && lv_tick_elaps(p->longpr_rep_timestamp) >=
                                          indev->driver->long_press_repeat_time) {
            if (data->key == LV_KEY_ENTER) {
                lv_event_send(obj, LV_EVENT_LONG_PRESSED_REPEAT, indev);
                if (reset_check(p)) return;
            } else if (data->key == LV_KEY_LEFT) {
                // Holding a left or right key adds one step for each repeat period.
                data->enc_diff--;
            } else if (data->key == LV_KEY_RIGHT) {
                data->enc_diff++;
            }
            p->longpr_rep_timestamp = lv_tick_get();
        }
    } else if (data->state == LV_INDEV_STATE_RELEASED && last_state == LV_INDEV_STATE_PRESSED) {
        if (data->key == LV_KEY_ENTER) {
            if (!editable) {
                encoder_enter_events_released(indev, p, obj);
                if (p->reset_query) return;
            } else if (lv_group_get_editing(g)) {
                // The release of the long push that switched the mode does nothing more.
                if (!p->long_pr_sent || lv_group_get_obj_count(g) <= 1) {
                    encoder_enter_events_released(indev, p, obj);
                    if (p->reset_query) return;
                    lv_group_send_data(g, LV_KEY_ENTER);
                    if (reset_check(p)) return;
                } else {
                    // No RELEASED is sent on this path, so the pressed state is removed by hand.
                    lv_obj_clear_state(obj, LV_STATE_PRESSED);
                }
            } else if (!p->long_pr_sent) {
                lv_group_set_editing(g, true);
            }
        }
        p->pr_timestamp = 0;
        p->long_pr_sent = false;
    }

    if (data->enc_diff != 0) {
        // A difference of -3 gives three left keys in edit mode or three steps back otherwise. The
        // mode is asked for on each step, since a handler may change it.
        int n = LV_ABS(data->enc_diff);
        for (int i = 0; i < n; ++i) {
            if (lv_group_get_editing(g)) {
                lv_group_send_data(g, data->enc_diff < 0 ? LV_KEY_LEFT : LV_KEY_RIGHT);
            } else if (data->enc_diff < 0) {
                lv_group_focus_prev(g);
            } else {
                lv_group_focus_next(g);
            }
            if (reset_check(p)) return;
        }
    }
}

// Fills in defaults before the driver is called, so a driver may leave out what has not changed. A
// pointer keeps its last point and an encoder's button counts as ENTER.
void read_once(lv_indev_t* indev, lv_indev_data_t* data) {
    *data = lv_indev_data_t{};
    lv_indev_proc* p = indev->proc;
    if (indev->driver->type == LV_INDEV_TYPE_POINTER)
        data->point = p->act_point;
    else if (indev->driver->type == LV_INDEV_TYPE_KEYPAD)
        data->key = p->last_key;
    else if (indev->driver->type == LV_INDEV_TYPE_ENCODER)
        data->key = LV_KEY_ENTER;
    if (indev->driver->read_cb) indev->driver->read_cb(indev->driver, data);
}

}  // namespace

// Overwrites the whole driver, so call it before setting the type or the callbacks.
void lv_indev_drv_init(lv_indev_drv_t* driver) {
    *driver = lv_indev_drv_t{};
    driver->type = LV_INDEV_TYPE_NONE;
    driver->scroll_limit = LV_INDEV_DEF_SCROLL_LIMIT;
    driver->scroll_throw = LV_INDEV_DEF_SCROLL_THROW;
    driver->long_press_time = LV_INDEV_DEF_LONG_PRESS_TIME;
    driver->long_press_repeat_time = LV_INDEV_DEF_LONG_PRESS_REP_TIME;
    driver->gesture_limit = LV_INDEV_DEF_GESTURE_LIMIT;
    driver->gesture_min_velocity = LV_INDEV_DEF_GESTURE_MIN_VELOCITY;
}

// Keeps the driver pointer, so the driver must outlive the device. A driver without a display gets
// the current default.
lv_indev_t* lv_indev_drv_register(lv_indev_drv_t* driver) {
    if (!driver->disp) driver->disp = lv_disp_get_default();
    auto* indev = static_cast<lv_indev_t*>(calloc(1, sizeof(lv_indev_t)));
    indev->driver = driver;
    // Created with new because its fields have initializers, while the device itself comes from
    // calloc. lv_indev_delete releases each in the matching way.
    indev->proc = new lv_indev_proc();
    driver->read_timer = lv_timer_create(lv_indev_read_timer_cb, LV_INDEV_DEF_READ_PERIOD, indev);
    globals().indevs.push_back(indev);
    return indev;
}

void lv_indev_delete(lv_indev_t* indev) {
    auto& v = globals().indevs;
    // Taken off the list first. The read loop looks there after the callbacks to learn whether the
    // device still exists.
    v.erase(std::remove(v.begin(), v.end(), indev), v.end());
    if (globals().indev_act == indev) globals().indev_act = nullptr;
    lv_timer_del(indev->driver->read_timer);
    indev->driver->read_timer = nullptr;
    delete indev->proc;
    free(indev);
}

// Null gives the first device. The last device, or one that is not in the list, gives null, which
// ends the loops that walk all devices.
lv_indev_t* lv_indev_get_next(lv_indev_t* indev) {
    auto& v = globals().indevs;
    if (!indev) return v.empty() ? nullptr : v.front();
    auto it = std::find(v.begin(), v.end(), indev);
    if (it == v.end() || it + 1 == v.end()) return nullptr;
    return *(it + 1);
}

// Reads one device and handles the result, with the device set as active so that event handlers
// can ask for it. The previous active device is restored afterwards.
void lv_indev_read_timer_cb(lv_timer_t* timer) {
    auto* indev = static_cast<lv_indev_t*>(timer->user_data);
    auto& g = globals();
    lv_indev_t* prev_act = g.indev_act;
    g.indev_act = indev;
    lv_disp_t* d = indev->driver->disp ? indev->driver->disp : lv_disp_get_default();
    // The layout is brought up to date first, so that hit tests use current coordinates.
    if (d && d->act_scr) lvgl_core::layout_update_screen(d->act_scr);
    // Clears a reset requested between reads, so it does not cut short the handling of this one.
    reset_check(indev->proc);
    lv_indev_data_t data;
    // A driver with queued input sets continue_reading to have it all handled in one timer run.
    do {
        read_once(indev, &data);
        if (data.state == LV_INDEV_STATE_PRESSED && d) lv_disp_trig_activity(d);
        switch (indev->driver->type) {
            case LV_INDEV_TYPE_POINTER:
                pointer_proc(indev, &data);
                break;
            case LV_INDEV_TYPE_ENCODER:
                encoder_proc(indev, &data);
                break;
            default:
                break;
        }
        // Callbacks may have deleted the device.
        if (std::find(g.indevs.begin(), g.indevs.end(), indev) == g.indevs.end()) break;
    } while (data.continue_reading);
    g.indev_act = prev_act;
}

lv_indev_t* lv_indev_get_act(void) {
    return globals().indev_act;
}
lv_indev_type_t lv_indev_get_type(const lv_indev_t* indev) {
    return indev ? indev->driver->type : (lv_indev_type_t)LV_INDEV_TYPE_NONE;
}

// Makes devices forget an object. A null indev means all devices, and a null obj means whatever
// they track.
void lv_indev_reset(lv_indev_t* indev, lv_obj_t* obj) {
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i)) {
        if (indev && i != indev) continue;
        lv_indev_proc* p = i->proc;
        if (!obj || p->act_obj == obj || p->last_obj == obj || p->scroll_obj == obj)
            p->reset_query = true;
        // Cleared without asking for a reset, because an object that merely had the click focus is
        // not part of the current press.
        if (!obj || p->last_pressed == obj) p->last_pressed = nullptr;
        if (p->reset_query) {
            // The pointers go at once, so nobody can read them before reset_check clears the rest.
            p->act_obj = nullptr;
            p->last_obj = nullptr;
            p->scroll_obj = nullptr;
        }
    }
}

void lvgl_core::indev_forget_obj(lv_obj_t* obj) {
    lv_indev_reset(nullptr, obj);
}

void lv_indev_set_group(lv_indev_t* indev, lv_group_t* group) {
    // Other device types have no use for a group, so the call is ignored for them.
    if (indev->driver->type == LV_INDEV_TYPE_KEYPAD || indev->driver->type == LV_INDEV_TYPE_ENCODER)
        indev->group = group;
}

// Devices other than pointers have no position and report -1, -1.
void lv_indev_get_point(const lv_indev_t* indev, lv_point_t* point) {
    if (indev->driver->type == LV_INDEV_TYPE_POINTER)
        *point = indev->proc->act_point;
    else
        *point = {-1, -1};
}

// The direction stays readable after the gesture until a new object is pressed or the device is
// reset.
lv_dir_t lv_indev_get_gesture_dir(const lv_indev_t* indev) {
    return indev->proc->gesture_dir;
}
uint32_t lv_indev_get_key(const lv_indev_t* indev) {
    return indev->proc->last_key;
}
lv_dir_t lv_indev_get_scroll_dir(const lv_indev_t* indev) {
    return indev->proc->scroll_dir;
}
lv_obj_t* lv_indev_get_scroll_obj(const lv_indev_t* indev) {
    return indev->proc->scroll_obj;
}
void lv_indev_get_vect(const lv_indev_t* indev, lv_point_t* point) {
    *point = indev->proc->vect;
}
// Takes effect on the current press, or on the next read if nothing is pressed. The next release
// clears it.
void lv_indev_wait_release(lv_indev_t* indev) {
    indev->proc->wait_until_release = true;
}
// Null outside a device read, because no device is active then.
lv_obj_t* lv_indev_get_obj_act(void) {
    lv_indev_t* i = lv_indev_get_act();
    return i ? i->proc->act_obj : nullptr;
}
lv_timer_t* lv_indev_get_read_timer(lv_indev_t* indev) {
    return indev->driver->read_timer;
}

// Finds the deepest object under the point. Hidden objects are skipped with all their children.
lv_obj_t* lv_indev_search_obj(lv_obj_t* obj, lv_point_t* point) {
    if (obj->flags & LV_OBJ_FLAG_HIDDEN) return nullptr;
    bool inside = _lv_area_is_point_on(&obj->coords, point, 0);
    // Children are also searched when the point is outside an object whose overflow is visible,
    // since they may stick out of it.
    if (inside || (obj->flags & LV_OBJ_FLAG_OVERFLOW_VISIBLE)) {
        auto& ch = obj->data->children;
        // Goes from the last child to the first, because later children lie on top. Three children
        // are visited as 2, 1, 0.
        for (size_t i = ch.size(); i-- > 0;) {
            lv_obj_t* found = lv_indev_search_obj(ch[i], point);
            if (found) return found;
        }
    }
    // The object itself is considered only after its children have all failed.
    return lv_obj_hit_test(obj, point) ? obj : nullptr;
}
