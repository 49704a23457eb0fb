// Scrolling: the content box moves against the object; the content's extent comes from the
// children. Scrolling is immediate (no scroll animation).
#include "core/internal.h"

using lvgl_core::globals;

using lvgl_core::border_width;
using lvgl_core::style_pad;

namespace {

// Bounds in screen coordinates with the last pixel included. `any` tells an object without counted
// children from one whose content happens to lie at zero.
struct Extent {
    lv_coord_t x1, y1, x2, y2;
    bool any;
};

Extent children_bounds(const lv_obj_t* obj) {
    Extent e{0, 0, 0, 0, false};
    for (lv_obj_t* c : obj->data->children) {
        if (c->flags & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING)) continue;
        // The first child sets the bounds outright; merging it with the zeros would pull the point
        // (0, 0) of the screen into the content.
        if (!e.any) {
            e = {c->coords.x1, c->coords.y1, c->coords.x2, c->coords.y2, true};
            continue;
        }
        e.x1 = LV_MIN(e.x1, c->coords.x1);
        e.y1 = LV_MIN(e.y1, c->coords.y1);
        e.x2 = LV_MAX(e.x2, c->coords.x2);
        e.y2 = LV_MAX(e.y2, c->coords.y2);
    }
    return e;
}

// The single place where the scroll offset changes. The offset is what place() subtracts from the
// children's positions, so a larger value moves the content up or left. It sets no limits; callers
// that want them clamp first.
void apply_scroll(lv_obj_t* obj, lv_coord_t sx, lv_coord_t sy) {
    if (sx == obj->data->scroll.x && sy == obj->data->scroll.y) return;
    obj->data->scroll.x = sx;
    obj->data->scroll.y = sy;
    lv_obj_invalidate(obj);
    lvgl_core::mark_layout_dirty(obj);
    // The children are moved at once, so handlers of the scroll event and the callers' next steps
    // see the new coordinates.
    lv_obj_update_layout(obj);
    lv_event_send(obj, LV_EVENT_SCROLL, nullptr);
}

}  // namespace

void lv_obj_set_scrollbar_mode(lv_obj_t* obj, lv_scrollbar_mode_t mode) {
    if (obj->data->scrollbar_mode == mode) return;
    obj->data->scrollbar_mode = mode;
    lv_obj_invalidate(obj);
}
lv_scrollbar_mode_t lv_obj_get_scrollbar_mode(const lv_obj_t* obj) {
    return obj->data->scrollbar_mode;
}
// Stored only: scroll_to_view and the scrollbars obey it, while lv_obj_scroll_by() and
// lv_obj_scroll_to() move along either axis regardless.
void lv_obj_set_scroll_dir(lv_obj_t* obj, lv_dir_t dir) {
    obj->data->scroll_dir = dir;
}
lv_dir_t lv_obj_get_scroll_dir(const lv_obj_t* obj) {
    return obj->data->scroll_dir;
}
lv_coord_t lv_obj_get_scroll_x(const lv_obj_t* obj) {
    return obj->data->scroll.x;
}
lv_coord_t lv_obj_get_scroll_y(const lv_obj_t* obj) {
    return obj->data->scroll.y;
}
// The distance hidden above is the offset itself; the distance below has to be computed from the
// children.
lv_coord_t lv_obj_get_scroll_top(lv_obj_t* obj) {
    return obj->data->scroll.y;
}
lv_coord_t lv_obj_get_scroll_left(lv_obj_t* obj) {
    return obj->data->scroll.x;
}

// How far the content, with the padding and border below it, reaches past the object's lower edge.
// With the edge at 99, padding 10, border 1 and the lowest child ending at 150, that is 161 - 99 =
// 62. Content that fits gives 0.
lv_coord_t lv_obj_get_scroll_bottom(lv_obj_t* obj) {
    Extent e = children_bounds(obj);
    if (!e.any) return 0;
    lv_coord_t content_bottom = e.y2 + style_pad(obj, LV_STYLE_PAD_BOTTOM) + border_width(obj);
    return (lv_coord_t)LV_MAX(0, content_bottom - obj->coords.y2);
}

lv_coord_t lv_obj_get_scroll_right(lv_obj_t* obj) {
    Extent e = children_bounds(obj);
    if (!e.any) return 0;
    lv_coord_t content_right = e.x2 + style_pad(obj, LV_STYLE_PAD_RIGHT) + border_width(obj);
    return (lv_coord_t)LV_MAX(0, content_right - obj->coords.x2);
}

void lv_obj_scroll_by(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy, lv_anim_enable_t anim_en) {
    LV_UNUSED(anim_en);
    // dx and dy move the content, the offset runs the other way: dy=-10 at an offset of 40 gives
    // 50 and shows what lies further down.
    apply_scroll(obj, (lv_coord_t)(obj->data->scroll.x - dx),
                 (lv_coord_t)(obj->data->scroll.y - dy));
}

void lv_obj_scroll_by_bounded(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy,
                              lv_anim_enable_t anim_en) {
    LV_UNUSED(anim_en);
    // The current offset plus what is still hidden below is the largest useful offset. At 20 with
    // 30 hidden the limit is 50, so dy=-100 asks for 120 and gets 50. Both limits must be read
    // before the scroll changes.
    lv_coord_t max_y = obj->data->scroll.y + lv_obj_get_scroll_bottom(obj);
    lv_coord_t max_x = obj->data->scroll.x + lv_obj_get_scroll_right(obj);
    lv_coord_t sx = (lv_coord_t)LV_CLAMP(0, obj->data->scroll.x - dx, max_x);
    lv_coord_t sy = (lv_coord_t)LV_CLAMP(0, obj->data->scroll.y - dy, max_y);
    apply_scroll(obj, sx, sy);
}

void lv_obj_scroll_to(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_anim_enable_t anim_en) {
    LV_UNUSED(anim_en);
    apply_scroll(obj, x, y);
}
void lv_obj_scroll_to_x(lv_obj_t* obj, lv_coord_t x, lv_anim_enable_t anim_en) {
    lv_obj_scroll_to(obj, x, obj->data->scroll.y, anim_en);
}
void lv_obj_scroll_to_y(lv_obj_t* obj, lv_coord_t y, lv_anim_enable_t anim_en) {
    lv_obj_scroll_to(obj, obj->data->scroll.x, y, anim_en);
}

// Scrolls the parent just enough that the object's area lies inside its content box, below a
// header that stays there: a floating sibling across the whole width of the box at its top.
void lv_obj_scroll_to_view(lv_obj_t* obj, lv_anim_enable_t anim_en) {
    lv_obj_update_layout(obj);
    lv_obj_t* p = obj->parent;
    // A screen has no parent to scroll, and a parent that isn't scrollable is left alone.
    if (!p || !(p->flags & LV_OBJ_FLAG_SCROLLABLE)) return;
    lv_area_t view;
    lv_obj_get_content_coords(p, &view);
    for (lv_obj_t* c : p->data->children) {
        if (c == obj || (c->flags & LV_OBJ_FLAG_HIDDEN) || !(c->flags & LV_OBJ_FLAG_FLOATING))
            continue;
        const bool across = c->coords.x1 <= view.x1 && c->coords.x2 >= view.x2;
        // The header must cover the top row of the view and leave at least one row below it. One
        // ending at y=39 moves the top of the view to 40. A second header directly beneath also
        // counts if it comes later in the list, because the raised top is used for it.
        if (across && c->coords.y1 <= view.y1 && c->coords.y2 >= view.y1 && c->coords.y2 < view.y2)
            view.y1 = (lv_coord_t)(c->coords.y2 + 1);
    }
    lv_coord_t dy = 0, dx = 0;
    lv_dir_t dir = p->data->scroll_dir;
    if (dir & LV_DIR_VER) {
        // The top edge comes first, so an object reaching out on both sides is shown from its
        // start.
        if (obj->coords.y1 < view.y1)
            dy = view.y1 - obj->coords.y1;
        else if (obj->coords.y2 > view.y2)
            dy = -(lv_coord_t)LV_MIN(obj->coords.y2 - view.y2, obj->coords.y1 - view.y1);
    }
    if (dir & LV_DIR_HOR) {
        if (obj->coords.x1 < view.x1)
            dx = view.x1 - obj->coords.x1;
        else if (obj->coords.x2 > view.x2)
            dx = -(lv_coord_t)LV_MIN(obj->coords.x2 - view.x2, obj->coords.x1 - view.x1);
    }
    if (dx || dy) lv_obj_scroll_by(p, dx, dy, anim_en);
}

void lv_obj_scroll_to_view_recursive(lv_obj_t* obj, lv_anim_enable_t anim_en) {
    // Works from the inside out: first the object in its parent, then that parent in its own, and
    // so on. Each step lays out the screen first, so it sees where the previous one left things.
    for (lv_obj_t* o = obj; o && o->parent; o = o->parent)
        lv_obj_scroll_to_view(o, anim_en);
}

namespace {

// Resets the object and everything under it. Children are reached by index because apply_scroll()
// runs event handlers, which may change the list.
void scroll_home_below(lv_obj_t* obj) {
    if ((obj->flags & LV_OBJ_FLAG_SCROLLABLE) && (obj->data->scroll.x || obj->data->scroll.y))
        apply_scroll(obj, 0, 0);
    for (size_t i = 0; i < obj->data->children.size(); ++i)
        scroll_home_below(obj->data->children[i]);
}

// The object itself counts as below: the walk starts at `obj`.
bool below(const lv_obj_t* obj, const lv_obj_t* top) {
    for (const lv_obj_t* o = obj; o; o = o->parent)
        if (o == top) return true;
    return false;
}

// Looks at the flags only. An object scrolled out of its parent's area still counts, which is just
// the case that has to be brought into view, and so does one on a screen not shown yet.
bool shows(const lv_obj_t* obj) {
    for (const lv_obj_t* o = obj; o; o = o->parent)
        if (o->flags & LV_OBJ_FLAG_HIDDEN) return false;
    return true;
}

}  // namespace

// A panel kept its scroll while hidden, and a screen while another was shown; shown again it would
// open where it was last left, its first rows and its header scrolled away.
void lvgl_core::open_at_top(lv_obj_t* obj) {
    // Comes first, since it would undo the scrolling to the focused object done afterwards.
    scroll_home_below(obj);
    for (lv_group_t* g : globals().groups) {
        lv_obj_t* f = lv_group_get_focused(g);
        // The focused object may lie further down than the first rows, so it is brought back into
        // view, provided it asks for that, belongs to the opened subtree and has no hidden
        // ancestor.
        if (f && (f->flags & LV_OBJ_FLAG_SCROLL_ON_FOCUS) && below(f, obj) && shows(f))
            lv_obj_scroll_to_view_recursive(f, LV_ANIM_OFF);
    }
}

bool lv_obj_is_scrolling(const lv_obj_t* obj) {
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
        if (lv_indev_get_scroll_obj(i) == obj) return true;
    return false;
}

void lv_obj_get_scrollbar_area(lv_obj_t* obj, lv_area_t* hor, lv_area_t* ver) {
    // An area ending at -1 has zero width and height and stands for "no bar"; each early return
    // leaves both that way.
    lv_area_set(hor, 0, 0, -1, -1);
    lv_area_set(ver, 0, 0, -1, -1);
    if (!(obj->flags & LV_OBJ_FLAG_SCROLLABLE)) return;
    lv_scrollbar_mode_t mode = obj->data->scrollbar_mode;
    if (mode == LV_SCROLLBAR_MODE_OFF) return;
    if (mode == LV_SCROLLBAR_MODE_ACTIVE && !lv_obj_is_scrolling(obj)) return;

    lv_coord_t top = lv_obj_get_scroll_top(obj), bottom = lv_obj_get_scroll_bottom(obj);
    lv_coord_t left = lv_obj_get_scroll_left(obj), right = lv_obj_get_scroll_right(obj);
    lv_dir_t dir = obj->data->scroll_dir;
    bool ver_on = (dir & LV_DIR_VER) && (mode == LV_SCROLLBAR_MODE_ON || top + bottom > 0);
    // With the mode ON, a horizontal bar without anything to scroll appears only if there is no
    // vertical one.
    bool hor_on = (dir & LV_DIR_HOR) &&
                  (mode == LV_SCROLLBAR_MODE_ON ? !ver_on || left + right > 0 : left + right > 0);
    lv_coord_t thick = lv_obj_get_style_width(obj, LV_PART_SCROLLBAR);
    // The bar's thickness is the width of the scrollbar part; a size from content has no meaning
    // for it, so no bar is given.
    if (thick <= 0 || thick == LV_SIZE_CONTENT) return;
    lv_coord_t side = lv_obj_get_style_pad_right(obj, LV_PART_SCROLLBAR);
    lv_coord_t inset = lv_obj_get_style_pad_top(obj, LV_PART_SCROLLBAR);
    lv_coord_t h = lv_obj_get_height(obj), w = lv_obj_get_width(obj);

    if (ver_on) {
        lv_coord_t track = h - 2 * inset;
        lv_coord_t content = h + top + bottom;
        // The bar takes the share of the track that the object takes of the content, but at least
        // twice its thickness. For h=100 with 50 hidden above and 50 below, inset 0 and thickness
        // 4, it is 100 * 100 / 200 = 50 long.
        lv_coord_t len = (lv_coord_t)LV_MAX(thick * 2, (int32_t)track * h / LV_MAX(1, content));
        // The minimum length could exceed a very short track; without this, track - len would turn
        // negative and push the bar out.
        len = LV_MIN(len, track);
        lv_coord_t range = top + bottom;
        // Spreads the free part of the track over the scroll range: 50 free pixels, 50 of 100
        // scrolled, give 25. The check avoids dividing by zero when the mode ON shows a bar with
        // nothing to scroll.
        lv_coord_t pos = range > 0 ? (lv_coord_t)((int32_t)(track - len) * top / range) : 0;
        ver->x2 = obj->coords.x2 - side;
        ver->x1 = ver->x2 - thick + 1;
        ver->y1 = obj->coords.y1 + inset + pos;
        ver->y2 = ver->y1 + len - 1;
    }
    if (hor_on) {
        lv_coord_t track = w - 2 * inset;
        lv_coord_t content = w + left + right;
        lv_coord_t len = (lv_coord_t)LV_MAX(thick * 2, (int32_t)track * w / LV_MAX(1, content));
        len = LV_MIN(len, track);
        lv_coord_t range = left + right;
        lv_coord_t pos = range > 0 ? (lv_coord_t)((int32_t)(track - len) * left / range) : 0;
        lv_coord_t bottom_pad = lv_obj_get_style_pad_bottom(obj, LV_PART_SCROLLBAR);
        hor->y2 = obj->coords.y2 - bottom_pad;
        hor->y1 = hor->y2 - thick + 1;
        hor->x1 = obj->coords.x1 + inset + pos;
        hor->x2 = hor->x1 + len - 1;
    }
}
