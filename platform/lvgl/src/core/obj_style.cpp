// Styles of objects: local properties, added records, and how a property is resolved.
#include <algorithm>
#include <cstdlib>

#include "core/internal.h"

using lvgl_core::globals;

namespace {

// Local entries stand at the front of the list, so their count is also the index where an added
// style has to go in.
size_t local_count(const lv_obj_t* obj) {
    size_t n = 0;
    for (auto& e : obj->data->styles)
        if (e.is_local) ++n;
    return n;
}

// Within one part the entry whose state bits are all set on the object and whose state value is
// the highest wins; an exact match of the state ends the search. Entries earlier in the list
// (local ones, then the most recently added) win ties.
bool find_in_obj(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop, lv_style_value_t* out) {
    lv_state_t state = obj->state;
    int best = -1;
    for (const StyleEntry& e : obj->data->styles) {
        if (lv_obj_style_get_selector_part(e.selector) != part) continue;
        lv_state_t st = lv_obj_style_get_selector_state(e.selector);
        // Skips an entry that needs a state bit the object lacks. With the object at 0x03, entries
        // for 0x01 and 0x02 both qualify and 0x02 wins as the higher value; one for 0x04 is passed
        // over.
        if (st & ~state) continue;
        if ((int)st <= best) continue;
        lv_style_value_t v;
        // An entry without the property doesn't raise `best`, so a more general state can still
        // supply it.
        if (lv_style_get_prop(e.style, prop, &v) != LV_RES_OK) continue;
        *out = v;
        if (st == state) return true;
        best = st;
    }
    return best >= 0;
}

// Size used when no style sets one. A screen fills its display, or gets 0 if there is none. For
// other objects the nearest class in the chain with a value other than 0 decides, so 0 in a class
// means "ask the base class".
lv_coord_t class_default_size(const lv_obj_t* obj, bool width) {
    if (obj->parent == nullptr) {
        lv_disp_t* d = obj->data->disp ? obj->data->disp : lv_disp_get_default();
        if (d) return width ? lv_disp_get_hor_res(d) : lv_disp_get_ver_res(d);
        return 0;
    }
    for (const lv_obj_class_t* c = obj->class_p; c; c = c->base_class) {
        lv_coord_t v = width ? c->width_def : c->height_def;
        if (v != 0) return v;
    }
    return 0;
}

// Refreshes the objects in the subtree that use the given style; a null style stands for all of
// them. The walk goes on below objects that don't use it, as their children may.
void refresh_subtree_styles(lv_obj_t* obj, lv_style_t* style) {
    bool uses = style == nullptr;
    for (auto& e : obj->data->styles)
        if (e.style == style) uses = true;
    if (uses) lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_INV);
    for (lv_obj_t* c : obj->data->children)
        refresh_subtree_styles(c, style);
}

}  // namespace

lv_style_value_t lv_obj_get_style_prop(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop) {
    const lv_obj_t* cur = obj;
    bool inherit = lvgl_core::prop_is_inherited(prop);
    lv_style_value_t v;
    while (cur) {
        if (find_in_obj(cur, part, prop, &v)) return v;
        if (!inherit) break;
        cur = cur->parent;
        // An inherited value comes from the ancestor's main part, whichever part was asked for;
        // only the object itself is searched under the original part.
        part = LV_PART_MAIN;
    }
    // The size fallback is taken from the object that was asked, through its class, instead of the
    // general default of the property.
    if (prop == LV_STYLE_WIDTH)
        v.num = class_default_size(obj, true);
    else if (prop == LV_STYLE_HEIGHT)
        v.num = class_default_size(obj, false);
    else
        v = lv_style_prop_get_default(prop);
    return v;
}

void lv_obj_set_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector) {
    lv_style_t* style = nullptr;
    for (auto& e : obj->data->styles) {
        if (e.is_local && e.selector == selector) {
            style = e.style;
            break;
        }
    }
    if (!style) {
        // One local record is kept for each selector and holds its properties together. It belongs
        // to the object and is released by lv_obj_remove_style() or styles_free(). Inserting at
        // the front keeps local entries ahead of the added ones, on which local_count() and the
        // order of precedence depend.
        style = static_cast<lv_style_t*>(calloc(1, sizeof(lv_style_t)));
        obj->data->styles.insert(obj->data->styles.begin(), StyleEntry{style, selector, true});
    }
    lv_style_set_prop(style, prop, value);
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), prop);
}

lv_res_t lv_obj_get_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t* value,
                                     lv_style_selector_t selector) {
    // Looks only at the local record for exactly this selector; values from added styles or from
    // ancestors are not reported.
    for (auto& e : obj->data->styles)
        if (e.is_local && e.selector == selector) return lv_style_get_prop(e.style, prop, value);
    return LV_RES_INV;
}

bool lv_obj_remove_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop,
                                    lv_style_selector_t selector) {
    for (auto& e : obj->data->styles) {
        if (e.is_local && e.selector == selector) {
            // The record stays in the list even when its last property goes, ready for the next
            // local value with this selector.
            bool removed = lv_style_remove_prop(e.style, prop);
            if (removed) lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), prop);
            return removed;
        }
    }
    return false;
}

// Keeps the pointer without copying the style, so the style has to outlive its use here. Removal
// drops only the entry, and later edits to the style need lv_obj_report_style_change().
void lv_obj_add_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector) {
    auto& v = obj->data->styles;
    // Adding the same record again moves it to the top of the added ones.
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const StyleEntry& e) {
                               return !e.is_local && e.style == style && e.selector == selector;
                           }),
            v.end());
    // Behind the local entries and before the older added ones: that is what lets the newest style
    // win a tie in find_in_obj().
    v.insert(v.begin() + (std::ptrdiff_t)local_count(obj), StyleEntry{style, selector, false});
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), LV_STYLE_PROP_INV);
}

// Removes the entries matching on style, part and state, where a null style, LV_PART_ANY and
// LV_STATE_ANY match everything. A null style therefore takes the local records too.
void lv_obj_remove_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector) {
    lv_state_t state = lv_obj_style_get_selector_state(selector);
    lv_part_t part = lv_obj_style_get_selector_part(selector);
    auto& v = obj->data->styles;
    bool removed = false;
    for (size_t i = 0; i < v.size();) {
        const StyleEntry& e = v[i];
        bool state_ok =
            state == LV_STATE_ANY || lv_obj_style_get_selector_state(e.selector) == state;
        bool part_ok = part == LV_PART_ANY || lv_obj_style_get_selector_part(e.selector) == part;
        bool style_ok = style == nullptr || e.style == style;
        if (state_ok && part_ok && style_ok) {
            // Only local records were allocated here; an added style belongs to its caller and
            // must not be freed.
            if (e.is_local) {
                lv_style_reset(e.style);
                free(e.style);
            }
            v.erase(v.begin() + (std::ptrdiff_t)i);
            removed = true;
        } else {
            // Moves on only if nothing was erased, since after an erase the next entry has slid
            // into this index.
            ++i;
        }
    }
    if (removed) lv_obj_refresh_style(obj, part, LV_STYLE_PROP_INV);
}

// To be called after editing a style that objects already use, as the objects hold only a pointer
// and don't notice the change.
void lv_obj_report_style_change(lv_style_t* style) {
    for (lv_disp_t* d : globals().displays)
        for (uint32_t i = 0; i < d->screen_cnt; ++i)
            refresh_subtree_styles(d->screens[i], style);
}

void lv_obj_refresh_style(lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop) {
    LV_UNUSED(part);
    // LV_STYLE_PROP_INV stands for a change of unknown extent, so the layout and the extra drawing
    // area are both refreshed.
    bool all = prop == LV_STYLE_PROP_INV;
    if (all || lvgl_core::prop_affects_layout(prop)) lvgl_core::mark_layout_dirty(obj);
    lv_obj_invalidate(obj);
    if (all || lvgl_core::prop_affects_ext_draw(prop)) lv_obj_refresh_ext_draw_size(obj);
    // Repeated because the extra drawing area may have changed in between: the first call covers
    // the old extent, this one the new.
    lv_obj_invalidate(obj);
    lv_event_send(obj, LV_EVENT_STYLE_CHANGED, nullptr);
}

lv_opa_t lv_obj_get_style_opa_recursive(const lv_obj_t* obj, lv_part_t part) {
    uint32_t opa = lv_obj_get_style_opa(obj, part);
    if (opa <= LV_OPA_MIN) return LV_OPA_TRANSP;
    for (const lv_obj_t* p = obj->parent; p; p = p->parent) {
        uint32_t o = lv_obj_get_style_opa(p, LV_PART_MAIN);
        if (o <= LV_OPA_MIN) return LV_OPA_TRANSP;
        // Multiplies opacities on a scale where 255 is full, rounding to the nearest value: 128
        // under 128 gives (16384 + 127) / 255 = 64, and a parent at 255 leaves the value as it
        // was.
        opa = (opa * o + 127) / 255;
    }
    return (lv_opa_t)opa;
}

// Releases the records the object owns and forgets the rest. delete_core() calls it after the
// destructors, which may still read styles.
void lvgl_core::styles_free(lv_obj_t* obj) {
    for (auto& e : obj->data->styles) {
        if (e.is_local) {
            lv_style_reset(e.style);
            free(e.style);
        }
    }
    obj->data->styles.clear();
}

lv_coord_t lvgl_core::border_width(const lv_obj_t* obj) {
    return lv_obj_get_style_border_width(obj, LV_PART_MAIN);
}

// `side` is the id of the padding property itself, such as LV_STYLE_PAD_LEFT. The padding is that
// of the main part.
lv_coord_t lvgl_core::style_pad(const lv_obj_t* obj, lv_style_prop_t side) {
    return (lv_coord_t)lv_obj_get_style_prop(obj, LV_PART_MAIN, side).num;
}
