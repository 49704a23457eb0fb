// Geometry: sizes (fixed or from content), positions inside the parent's content box, alignment.
// A screen is laid out as a whole when something marked it dirty: sizes bottom-up, then
// positions top-down; objects whose area changed are redrawn at the old and the new place.
#include "core/internal.h"

using lvgl_core::border_width;
using lvgl_core::style_pad;

namespace {

struct Size {
    lv_coord_t w;
    lv_coord_t h;
};

lv_coord_t pad_l(const lv_obj_t* o) {
    return style_pad(o, LV_STYLE_PAD_LEFT);
}
lv_coord_t pad_r(const lv_obj_t* o) {
    return style_pad(o, LV_STYLE_PAD_RIGHT);
}
lv_coord_t pad_t(const lv_obj_t* o) {
    return style_pad(o, LV_STYLE_PAD_TOP);
}
lv_coord_t pad_b(const lv_obj_t* o) {
    return style_pad(o, LV_STYLE_PAD_BOTTOM);
}

// Hidden and floating children add nothing to a size taken from content, so hiding the largest
// child lets such a parent shrink at the next layout.
bool counts_for_content(const lv_obj_t* c) {
    return !(c->flags & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING));
}

// The lower limit is applied last and so wins when the two conflict: v=50 with lo=80 and hi=60
// gives 80.
lv_coord_t clamp_size(lv_coord_t v, lv_coord_t lo, lv_coord_t hi) {
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

// Sizes of the children (already measured) reach the parent through their right and bottom
// edges; aligned children count only with their size, as their place depends on the parent.
void children_extent(const lv_obj_t* obj, lv_coord_t* ext_w, lv_coord_t* ext_h) {
    // Starting from zero means a parent without counted children, or with children lying wholly at
    // negative positions, gets an extent of 0 and never a negative one.
    lv_coord_t w = 0, h = 0;
    for (lv_obj_t* c : obj->data->children) {
        if (!counts_for_content(c)) continue;
        lv_coord_t cw = c->data->measured_w;
        lv_coord_t ch = c->data->measured_h;
        lv_align_t al = lv_obj_get_style_align(c, LV_PART_MAIN);
        lv_coord_t x = lv_obj_get_style_x(c, LV_PART_MAIN);
        lv_coord_t y = lv_obj_get_style_y(c, LV_PART_MAIN);
        // For these alignments x is the distance from the left edge of the content box, so x +
        // width is the space needed: x=10 with a width of 50 needs 60. For the others only the
        // bare width counts, and only without an offset; with one, the child is left out on this
        // axis. The vertical axis follows the same rule with its own set of alignments.
        bool left = al == LV_ALIGN_DEFAULT || al == LV_ALIGN_TOP_LEFT ||
                    al == LV_ALIGN_BOTTOM_LEFT || al == LV_ALIGN_LEFT_MID;
        bool top = al == LV_ALIGN_DEFAULT || al == LV_ALIGN_TOP_LEFT || al == LV_ALIGN_TOP_MID ||
                   al == LV_ALIGN_TOP_RIGHT;
        if (left)
            w = LV_MAX(w, x + cw);
        else if (x == 0)
            w = LV_MAX(w, cw);
        if (top)
            h = LV_MAX(h, y + ch);
        else if (y == 0)
            h = LV_MAX(h, ch);
    }
    *ext_w = w;
    *ext_h = h;
}

// Measures the subtree bottom-up; the result is kept as the size of `coords` until placing.
void measure(lv_obj_t* obj) {
    // By index: size events of a child may add objects to this one.
    for (size_t i = 0; i < obj->data->children.size(); ++i)
        measure(obj->data->children[i]);

    // The border lies inside the object, so both of its sides are taken from the content along
    // with the padding. With paddings of 10 and a border of 2, hpad is 24, and an extent of 100
    // gives a width of 124.
    lv_coord_t bw = border_width(obj);
    lv_coord_t hpad = pad_l(obj) + pad_r(obj) + 2 * bw;
    lv_coord_t vpad = pad_t(obj) + pad_b(obj) + 2 * bw;
    lv_coord_t w = lv_obj_get_style_width(obj, LV_PART_MAIN);
    lv_coord_t h = lv_obj_get_style_height(obj, LV_PART_MAIN);
    bool w_content = w == LV_SIZE_CONTENT;
    bool h_content = h == LV_SIZE_CONTENT;
    lv_coord_t min_w = lv_obj_get_style_min_width(obj, LV_PART_MAIN);
    lv_coord_t max_w = lv_obj_get_style_max_width(obj, LV_PART_MAIN);
    lv_coord_t min_h = lv_obj_get_style_min_height(obj, LV_PART_MAIN);
    lv_coord_t max_h = lv_obj_get_style_max_height(obj, LV_PART_MAIN);

    // A fixed width is limited before the content is asked for its size, since the height of
    // wrapping content depends on the width that is really left.
    if (!w_content) w = clamp_size(w, min_w, max_w);
    if (w_content || h_content) {
        // The object tells its own content size for the width it may use.
        lv_point_t self;
        // With a width from content, the widest box allowed is offered: max_w=200 and hpad=24
        // offer 176. The lower bound of 0 covers padding larger than the object.
        self.x = w_content ? (lv_coord_t)LV_MAX(0, max_w - hpad) : (lv_coord_t)LV_MAX(0, w - hpad);
        self.y = -1;  // asks for the size, with `x` as the width available
        lv_event_send(obj, LV_EVENT_GET_SELF_SIZE, &self);
        // A y that is still negative means no handler answered. The x then still holds the width
        // offered, so it must be cleared or it would pass for a real content width.
        if (self.y < 0) {
            self.x = 0;
            self.y = 0;
        }
        lv_coord_t ext_w, ext_h;
        children_extent(obj, &ext_w, &ext_h);
        // The object's own content and its children share the same box, so the larger of the two
        // decides, not their sum.
        if (w_content) w = clamp_size(LV_MAX(self.x, ext_w) + hpad, min_w, max_w);
        if (h_content) h = LV_MAX(self.y, ext_h) + vpad;
    }
    // Limits the height for both cases, fixed and from content; the width was already limited on
    // its own path above.
    h = clamp_size(h, min_h, max_h);
    // Only the size matters here; the position is set when placing.
    obj->data->measured_w = w;
    // Kept apart from `coords`, so that apply_coords() can still compare with the old area, and so
    // that the parent's children_extent() can read it when the recursion returns.
    obj->data->measured_h = h;
}

// Puts the new area in place and tells the object if its size changed. An unchanged area returns
// at once, so laying out a whole screen again redraws only what moved. A pure move sends no event.
void apply_coords(lv_obj_t* obj, const lv_area_t& a) {
    lv_area_t old = obj->coords;
    if (old.x1 == a.x1 && old.y1 == a.y1 && old.x2 == a.x2 && old.y2 == a.y2) return;
    // Needed on both sides of the assignment: the first call covers the place being left, the
    // second the new one.
    lv_obj_invalidate(obj);
    obj->coords = a;
    lv_obj_invalidate(obj);
    if (lv_area_get_width(&old) != lv_area_get_width(&a) ||
        lv_area_get_height(&old) != lv_area_get_height(&a))
        lv_event_send(obj, LV_EVENT_SIZE_CHANGED, &old);
}

// Turns measured sizes into screen coordinates. The parent must have its final `coords` first,
// which is why the object is settled before the recursion goes into its children.
void place(lv_obj_t* obj) {
    lv_coord_t w = obj->data->measured_w;
    lv_coord_t h = obj->data->measured_h;
    lv_area_t a;
    lv_obj_t* parent = obj->parent;
    if (!parent) {
        // Areas include their last pixel, hence the -1: a screen 320 wide runs from 0 to 319.
        lv_area_set(&a, 0, 0, (lv_coord_t)(w - 1), (lv_coord_t)(h - 1));
    } else {
        lv_coord_t bw = border_width(parent);
        // A floating child stays where it is while its parent scrolls.
        const bool floating = obj->flags & LV_OBJ_FLAG_FLOATING;
        // Origin of the content box, moved back by the scroll. A parent at x1=100 with border 2,
        // padding 10 and scroll 30 gives 82, or 112 for a floating child.
        lv_coord_t px =
            parent->coords.x1 + bw + pad_l(parent) - (floating ? 0 : parent->data->scroll.x);
        lv_coord_t py =
            parent->coords.y1 + bw + pad_t(parent) - (floating ? 0 : parent->data->scroll.y);
        lv_coord_t pw = lv_area_get_width(&parent->coords) - 2 * bw - pad_l(parent) - pad_r(parent);
        lv_coord_t ph =
            lv_area_get_height(&parent->coords) - 2 * bw - pad_t(parent) - pad_b(parent);
        lv_coord_t x = lv_obj_get_style_x(obj, LV_PART_MAIN);
        lv_coord_t y = lv_obj_get_style_y(obj, LV_PART_MAIN);
        switch (lv_obj_get_style_align(obj, LV_PART_MAIN)) {
            case LV_ALIGN_TOP_MID:
                // Both halves are rounded down before the subtraction: pw=100 and w=51 give 50 -
                // 25 = 25. lv_obj_align_to() rounds the same way, so the two agree on odd sizes.
                x += pw / 2 - w / 2;
                break;
            case LV_ALIGN_TOP_RIGHT:
                x += pw - w;
                break;
            case LV_ALIGN_BOTTOM_LEFT:
                y += ph - h;
                break;
            case LV_ALIGN_BOTTOM_MID:
                x += pw / 2 - w / 2;
                y += ph - h;
                break;
            case LV_ALIGN_BOTTOM_RIGHT:
                x += pw - w;
                y += ph - h;
                break;
            case LV_ALIGN_LEFT_MID:
                y += ph / 2 - h / 2;
                break;
            case LV_ALIGN_RIGHT_MID:
                x += pw - w;
                y += ph / 2 - h / 2;
                break;
            case LV_ALIGN_CENTER:
                x += pw / 2 - w / 2;
                y += ph / 2 - h / 2;
                break;
            // LV_ALIGN_DEFAULT and LV_ALIGN_TOP_LEFT end here: x and y already count from the
            // box's top left corner.
            default:
                break;
        }
        a.x1 = (lv_coord_t)(px + x);
        a.y1 = (lv_coord_t)(py + y);
        a.x2 = (lv_coord_t)(a.x1 + w - 1);
        a.y2 = (lv_coord_t)(a.y1 + h - 1);
    }
    apply_coords(obj, a);
    for (size_t i = 0; i < obj->data->children.size(); ++i)
        place(obj->data->children[i]);
}

}  // namespace

// Only sets a flag on the root of the tree, so it is cheap to call repeatedly; the work waits
// until the screen is next laid out. A null object is ignored.
void lvgl_core::mark_layout_dirty(lv_obj_t* obj) {
    lv_obj_t* scr = screen_of(obj);
    if (scr) scr->data->layout_inv = true;
}

void lvgl_core::layout_update_screen(lv_obj_t* scr) {
    // Size events may change styles and dirty the layout again; a few rounds settle it.
    for (int round = 0; round < 4 && scr->data->layout_inv; ++round) {
        // Cleared before the pass, not after, so that a change made by an event handler during the
        // pass sets it again and brings another round. If it is still set after the fourth round
        // it stays set for the next call.
        scr->data->layout_inv = false;
        measure(scr);
        place(scr);
    }
}

// Needed before reading coordinates that depend on recent style changes. It lays out the whole
// screen the object belongs to, and does nothing when the flag is clear.
void lv_obj_update_layout(const lv_obj_t* obj) {
    lv_obj_t* scr = lvgl_core::screen_of(obj);
    if (scr) lvgl_core::layout_update_screen(scr);
}

void lv_obj_mark_layout_as_dirty(lv_obj_t* obj) {
    lvgl_core::mark_layout_dirty(obj);
}
void lv_obj_refresh_self_size(lv_obj_t* obj) {
    lvgl_core::mark_layout_dirty(obj);
}

// Writes a local property for the main part in its default state. An equal local value returns
// early, which saves the style refresh, its event and a new layout, so setters may be called
// repeatedly with the same number. A value that merely equals one from an added style is still
// stored, as only local ones are compared.
static void set_coord_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_coord_t v) {
    lv_style_value_t cur;
    if (lv_obj_get_local_style_prop(obj, prop, &cur, 0) == LV_RES_OK && cur.num == v) return;
    lv_style_value_t nv;
    nv.num = v;
    lv_obj_set_local_style_prop(obj, prop, nv, 0);
}

void lv_obj_set_pos(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    lv_obj_set_x(obj, x);
    lv_obj_set_y(obj, y);
}
// Stores an offset that place() adds to the alignment, so for a centred object x=5 means 5 right
// of the centre. The coordinates follow at the next layout.
void lv_obj_set_x(lv_obj_t* obj, lv_coord_t x) {
    set_coord_prop(obj, LV_STYLE_X, x);
}
void lv_obj_set_y(lv_obj_t* obj, lv_coord_t y) {
    set_coord_prop(obj, LV_STYLE_Y, y);
}
void lv_obj_set_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h) {
    lv_obj_set_width(obj, w);
    lv_obj_set_height(obj, h);
}
void lv_obj_set_width(lv_obj_t* obj, lv_coord_t w) {
    set_coord_prop(obj, LV_STYLE_WIDTH, w);
}
void lv_obj_set_height(lv_obj_t* obj, lv_coord_t h) {
    set_coord_prop(obj, LV_STYLE_HEIGHT, h);
}
// Leaves x and y as they are; they are then read as offsets from the new alignment. lv_obj_align()
// replaces all three.
void lv_obj_set_align(lv_obj_t* obj, lv_align_t align) {
    set_coord_prop(obj, LV_STYLE_ALIGN, align);
}

void lv_obj_align(lv_obj_t* obj, lv_align_t align, lv_coord_t x_ofs, lv_coord_t y_ofs) {
    set_coord_prop(obj, LV_STYLE_ALIGN, align);
    lv_obj_set_pos(obj, x_ofs, y_ofs);
}

// Computes a place beside or inside another object once and stores it as a plain position in the
// parent; the object doesn't follow when the base moves later. For OUT_BOTTOM_MID with a base at
// (100, 50) of 80x30, an object 40 wide, y_ofs=5 and a parent origin of (10, 10), the result is x
// = 100 + 20 - 10 = 110 and y = 50 + 30 + 5 - 10 = 75.
void lv_obj_align_to(lv_obj_t* obj, const lv_obj_t* base, lv_align_t align, lv_coord_t x_ofs,
                     lv_coord_t y_ofs) {
    // The sizes and coordinates read below come from the last layout, so pending changes must be
    // applied first.
    lv_obj_update_layout(obj);
    // Without a base the parent serves, with its outer area, border and padding included, and not
    // its content box.
    if (!base) base = obj->parent;
    if (!base || !obj->parent) return;
    lv_coord_t w = lv_obj_get_width(obj), h = lv_obj_get_height(obj);
    lv_coord_t bw2 = lv_obj_get_width(base), bh2 = lv_obj_get_height(base);
    lv_coord_t x = 0, y = 0;
    switch (align) {
        case LV_ALIGN_TOP_MID:
            x = bw2 / 2 - w / 2;
            break;
        case LV_ALIGN_TOP_RIGHT:
            x = bw2 - w;
            break;
        case LV_ALIGN_BOTTOM_LEFT:
            y = bh2 - h;
            break;
        case LV_ALIGN_BOTTOM_MID:
            x = bw2 / 2 - w / 2;
            y = bh2 - h;
            break;
        case LV_ALIGN_BOTTOM_RIGHT:
            x = bw2 - w;
            y = bh2 - h;
            break;
        case LV_ALIGN_LEFT_MID:
            y = bh2 / 2 - h / 2;
            break;
        case LV_ALIGN_RIGHT_MID:
            x = bw2 - w;
            y = bh2 / 2 - h / 2;
            break;
        case LV_ALIGN_CENTER:
            x = bw2 / 2 - w / 2;
            y = bh2 / 2 - h / 2;
            break;
        case LV_ALIGN_OUT_TOP_LEFT:
            y = -h;
            break;
        case LV_ALIGN_OUT_TOP_MID:
            x = bw2 / 2 - w / 2;
            y = -h;
            break;
        case LV_ALIGN_OUT_TOP_RIGHT:
            x = bw2 - w;
            y = -h;
            break;
        case LV_ALIGN_OUT_BOTTOM_LEFT:
            y = bh2;
            break;
        case LV_ALIGN_OUT_BOTTOM_MID:
            x = bw2 / 2 - w / 2;
            y = bh2;
            break;
        case LV_ALIGN_OUT_BOTTOM_RIGHT:
            x = bw2 - w;
            y = bh2;
            break;
        case LV_ALIGN_OUT_LEFT_TOP:
            x = -w;
            break;
        case LV_ALIGN_OUT_LEFT_MID:
            x = -w;
            y = bh2 / 2 - h / 2;
            break;
        case LV_ALIGN_OUT_LEFT_BOTTOM:
            x = -w;
            y = bh2 - h;
            break;
        case LV_ALIGN_OUT_RIGHT_TOP:
            x = bw2;
            break;
        case LV_ALIGN_OUT_RIGHT_MID:
            x = bw2;
            y = bh2 / 2 - h / 2;
            break;
        case LV_ALIGN_OUT_RIGHT_BOTTOM:
            x = bw2;
            y = bh2 - h;
            break;
        default:
            break;
    }
    const lv_obj_t* parent = obj->parent;
    lv_coord_t bw = border_width(parent);
    // The same origin place() uses for a child that scrolls; subtracting it turns screen
    // coordinates into a position in the content.
    lv_coord_t px = parent->coords.x1 + bw + pad_l(parent) - parent->data->scroll.x;
    lv_coord_t py = parent->coords.y1 + bw + pad_t(parent) - parent->data->scroll.y;
    // The alignment's shift is already part of the computed position; left in the style, it would
    // be added a second time by place().
    set_coord_prop(obj, LV_STYLE_ALIGN, LV_ALIGN_DEFAULT);
    lv_obj_set_pos(obj, (lv_coord_t)(base->coords.x1 + x + x_ofs - px),
                   (lv_coord_t)(base->coords.y1 + y + y_ofs - py));
}

// Undoes what place() adds for a scrolling child, so the result doesn't change as the parent
// scrolls. With the parent at 100, border 2, padding 10, scroll 30 and the child at 87, it gives
// 87 - 100 + 30 - 10 - 2 = 5.
lv_coord_t lv_obj_get_x(const lv_obj_t* obj) {
    if (!obj->parent) return obj->coords.x1;
    const lv_obj_t* p = obj->parent;
    return (lv_coord_t)(obj->coords.x1 - p->coords.x1 + p->data->scroll.x - pad_l(p) -
                        border_width(p));
}
lv_coord_t lv_obj_get_y(const lv_obj_t* obj) {
    if (!obj->parent) return obj->coords.y1;
    const lv_obj_t* p = obj->parent;
    return (lv_coord_t)(obj->coords.y1 - p->coords.y1 + p->data->scroll.y - pad_t(p) -
                        border_width(p));
}
// One past the last column: x=5 and a width of 20 give 25, while the last pixel is at 24.
lv_coord_t lv_obj_get_x2(const lv_obj_t* obj) {
    return lv_obj_get_x(obj) + lv_obj_get_width(obj);
}
lv_coord_t lv_obj_get_y2(const lv_obj_t* obj) {
    return lv_obj_get_y(obj) + lv_obj_get_height(obj);
}
// The stored offset, which differs from lv_obj_get_x() as soon as an alignment shifts the object.
lv_coord_t lv_obj_get_x_aligned(const lv_obj_t* obj) {
    return lv_obj_get_style_x(obj, LV_PART_MAIN);
}
lv_coord_t lv_obj_get_y_aligned(const lv_obj_t* obj) {
    return lv_obj_get_style_y(obj, LV_PART_MAIN);
}
// Reads the result of the last layout. After lv_obj_set_width() it still gives the old width until
// the layout has run.
lv_coord_t lv_obj_get_width(const lv_obj_t* obj) {
    return lv_area_get_width(&obj->coords);
}
lv_coord_t lv_obj_get_height(const lv_obj_t* obj) {
    return lv_area_get_height(&obj->coords);
}

// Not limited at zero: padding and border wider than the object give a negative result.
lv_coord_t lv_obj_get_content_width(const lv_obj_t* obj) {
    return (lv_coord_t)(lv_obj_get_width(obj) - pad_l(obj) - pad_r(obj) - 2 * border_width(obj));
}
lv_coord_t lv_obj_get_content_height(const lv_obj_t* obj) {
    return (lv_coord_t)(lv_obj_get_height(obj) - pad_t(obj) - pad_b(obj) - 2 * border_width(obj));
}

// The box stays fixed to the object whatever the scroll; lv_obj_scroll_to_view() relies on this
// and uses it as the visible window.
void lv_obj_get_content_coords(const lv_obj_t* obj, lv_area_t* area) {
    lv_coord_t bw = border_width(obj);
    area->x1 = (lv_coord_t)(obj->coords.x1 + bw + pad_l(obj));
    area->y1 = (lv_coord_t)(obj->coords.y1 + bw + pad_t(obj));
    area->x2 = (lv_coord_t)(obj->coords.x2 - bw - pad_r(obj));
    area->y2 = (lv_coord_t)(obj->coords.y2 - bw - pad_b(obj));
}

void lv_obj_get_coords(const lv_obj_t* obj, lv_area_t* coords) {
    *coords = obj->coords;
}

// Asks the same question as measure(): y = -1 with the available width in x. If no handler sets y,
// the object has no content of its own and the result is 0.
lv_coord_t lv_obj_get_self_width(const lv_obj_t* obj) {
    lv_point_t p{(lv_coord_t)lv_obj_get_content_width(obj), -1};
    lv_event_send(const_cast<lv_obj_t*>(obj), LV_EVENT_GET_SELF_SIZE, &p);
    return p.y < 0 ? 0 : p.x;
}
lv_coord_t lv_obj_get_self_height(const lv_obj_t* obj) {
    lv_point_t p{(lv_coord_t)lv_obj_get_content_width(obj), -1};
    lv_event_send(const_cast<lv_obj_t*>(obj), LV_EVENT_GET_SELF_SIZE, &p);
    return p.y < 0 ? 0 : p.y;
}

// Widens only the area tested by lv_obj_hit_test(); size and drawing are untouched, so neither a
// layout nor a redraw is asked for.
void lv_obj_set_ext_click_area(lv_obj_t* obj, lv_coord_t size) {
    obj->data->ext_click_pad = size;
}

bool lv_obj_hit_test(lv_obj_t* obj, const lv_point_t* point) {
    if (!(obj->flags & LV_OBJ_FLAG_CLICKABLE)) return false;
    if (obj->state & LV_STATE_DISABLED) return false;
    lv_area_t a = obj->coords;
    lv_coord_t e = obj->data->ext_click_pad;
    // Works on a copy of the area. With e=10, an object from 0 to 49 reacts from -10 to 59.
    a.x1 -= e;
    a.y1 -= e;
    a.x2 += e;
    a.y2 += e;
    if (!_lv_area_is_point_on(&a, point, 0)) return false;
    if (obj->flags & LV_OBJ_FLAG_ADV_HITTEST) {
        // The answer starts as a hit, so a handler only has to act to refuse the point.
        lv_hit_test_info_t info{point, true};
        lv_event_send(obj, LV_EVENT_HIT_TEST, &info);
        return info.res;
    }
    return true;
}
