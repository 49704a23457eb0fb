// Style records and the built-in defaults of every property.
#include <cstdlib>
#include <cstring>

#include "core/internal.h"

namespace {

// The storage form follows prop_cnt: at 0 the record is empty, at 1 the id and value sit inline in
// prop1 and v_p.value1, and from 2 up v_p.values_and_props points to one heap block. This helper
// and props_of are valid only for that last form.
lv_style_value_t* values_of(const lv_style_t* s) {
    return reinterpret_cast<lv_style_value_t*>(s->v_p.values_and_props);
}
// The ids lie behind the values, so their offset moves with prop_cnt: with 3 properties they start
// after 3 values. The count must match the block whenever this is called.
uint16_t* props_of(const lv_style_t* s) {
    return reinterpret_cast<uint16_t*>(s->v_p.values_and_props +
                                       s->prop_cnt * sizeof(lv_style_value_t));
}
size_t buffer_size(uint32_t cnt) {
    return cnt * (sizeof(lv_style_value_t) + sizeof(uint16_t));
}

enum : uint8_t { F_LAYOUT = 1, F_EXT = 2, F_INHERIT = 4 };
// Folds the flag letters of a property into a bit mask, so "LE" gives 1 | 2 = 3; other characters
// add nothing.
constexpr uint8_t flag_of(const char* f) {
    uint8_t r = 0;
    for (const char* p = f; *p; ++p) {
        if (*p == 'L') r |= F_LAYOUT;
        if (*p == 'E') r |= F_EXT;
        if (*p == 'I') r |= F_INHERIT;
    }
    return r;
}
// Indexed directly by property id. Slot 0 is a filler, so the entries of lv_style_props.inc must
// follow the order of the ids from 1 up, or properties pick up each other's flags.
const uint8_t kPropFlags[_LV_STYLE_LAST_BUILT_IN_PROP] = {
    0,
#define LV_STYLE_PROP_DEF(name, NAME, type, kind, flags) flag_of(#flags),
#include "lv_style_props.inc"
#undef LV_STYLE_PROP_DEF
};

// Ids past the built-in range count as having no flags, which also keeps the lookup inside the
// table.
uint8_t flags_of(lv_style_prop_t prop) {
    return prop < _LV_STYLE_LAST_BUILT_IN_PROP ? kPropFlags[prop] : 0;
}

}  // namespace

bool lvgl_core::prop_is_inherited(lv_style_prop_t prop) {
    return flags_of(prop) & F_INHERIT;
}
bool lvgl_core::prop_affects_layout(lv_style_prop_t prop) {
    return flags_of(prop) & F_LAYOUT;
}
bool lvgl_core::prop_affects_ext_draw(lv_style_prop_t prop) {
    return flags_of(prop) & F_EXT;
}

// A single property has to be checked through prop1, because there is no heap block for props_of
// to read.
bool lvgl_core::style_has_layout_prop(const lv_style_t* style) {
    if (style->prop_cnt == 0) return false;
    if (style->prop_cnt == 1) return prop_affects_layout(style->prop1);
    const uint16_t* props = props_of(style);
    for (uint32_t i = 0; i < style->prop_cnt; ++i)
        if (prop_affects_layout(props[i])) return true;
    return false;
}

// Overwrites the record without freeing anything, so a style that already holds two or more
// properties must go through lv_style_reset instead.
void lv_style_init(lv_style_t* style) {
    memset(style, 0, sizeof(*style));
}

// Frees only from two properties up: with one, v_p holds the value itself and not a pointer. The
// emptied style can be filled again.
void lv_style_reset(lv_style_t* style) {
    if (style->prop_cnt > 1) free(style->v_p.values_and_props);
    memset(style, 0, sizeof(*style));
}

// Replaces the value if the id is present and appends otherwise, so an id occurs at most once and
// the searches can stop at the first match.
void lv_style_set_prop(lv_style_t* style, lv_style_prop_t prop, lv_style_value_t value) {
    if (style->prop_cnt == 0) {
        style->prop1 = prop;
        style->v_p.value1 = value;
        style->prop_cnt = 1;
        return;
    }
    if (style->prop_cnt == 1) {
        if (style->prop1 == prop) {
            style->v_p.value1 = value;
            return;
        }
        // Second property: the record moves from inline to heap form. The inline value is copied
        // out before v_p receives the pointer.
        auto* buf = static_cast<uint8_t*>(malloc(buffer_size(2)));
        auto* vals = reinterpret_cast<lv_style_value_t*>(buf);
        auto* props = reinterpret_cast<uint16_t*>(buf + 2 * sizeof(lv_style_value_t));
        vals[0] = style->v_p.value1;
        props[0] = style->prop1;
        vals[1] = value;
        props[1] = prop;
        style->v_p.values_and_props = buf;
        style->prop_cnt = 2;
        return;
    }
    uint16_t* props = props_of(style);
    for (uint32_t i = 0; i < style->prop_cnt; ++i) {
        if (props[i] == prop) {
            values_of(style)[i] = value;
            return;
        }
    }
    // The search above runs first, so a full record still accepts new values for ids it holds;
    // only an additional id is dropped, without a report.
    if (style->prop_cnt == UINT8_MAX) return;  // a record holds at most 255 properties
    uint32_t cnt = style->prop_cnt;
    // Growing shifts the ids, from behind 2 values to behind 3 for example, so both arrays are
    // copied separately into a new block. props_of must still see the old count here, which is why
    // prop_cnt and the pointer change only after the copies.
    auto* buf = static_cast<uint8_t*>(malloc(buffer_size(cnt + 1)));
    auto* new_vals = reinterpret_cast<lv_style_value_t*>(buf);
    auto* new_props = reinterpret_cast<uint16_t*>(buf + (cnt + 1) * sizeof(lv_style_value_t));
    memcpy(new_vals, values_of(style), cnt * sizeof(lv_style_value_t));
    memcpy(new_props, props_of(style), cnt * sizeof(uint16_t));
    new_vals[cnt] = value;
    new_props[cnt] = prop;
    free(style->v_p.values_and_props);
    style->v_p.values_and_props = buf;
    style->prop_cnt = (uint8_t)(cnt + 1);
}

// When the property is not in the style, *value is left untouched, so callers must check the
// result before using it.
lv_res_t lv_style_get_prop(const lv_style_t* style, lv_style_prop_t prop, lv_style_value_t* value) {
    if (style->prop_cnt == 0) return LV_RES_INV;
    if (style->prop_cnt == 1) {
        if (style->prop1 != prop) return LV_RES_INV;
        *value = style->v_p.value1;
        return LV_RES_OK;
    }
    const uint16_t* props = props_of(style);
    for (uint32_t i = 0; i < style->prop_cnt; ++i) {
        if (props[i] == prop) {
            *value = values_of(style)[i];
            return LV_RES_OK;
        }
    }
    return LV_RES_INV;
}

bool lv_style_remove_prop(lv_style_t* style, lv_style_prop_t prop) {
    if (style->prop_cnt == 0) return false;
    if (style->prop_cnt == 1) {
        if (style->prop1 != prop) return false;
        lv_style_init(style);
        return true;
    }
    uint32_t cnt = style->prop_cnt;
    uint16_t* props = props_of(style);
    lv_style_value_t* vals = values_of(style);
    for (uint32_t i = 0; i < cnt; ++i) {
        if (props[i] != prop) continue;
        // One property left means returning to the inline form. The survivor is at index 1 - i and
        // is read before the block is freed.
        if (cnt == 2) {
            uint32_t keep = 1 - i;
            lv_style_value_t v = vals[keep];
            uint16_t p = props[keep];
            free(style->v_p.values_and_props);
            style->v_p.value1 = v;
            style->prop1 = p;
            style->prop_cnt = 1;
            return true;
        }
        auto* buf = static_cast<uint8_t*>(malloc(buffer_size(cnt - 1)));
        auto* nv = reinterpret_cast<lv_style_value_t*>(buf);
        auto* np = reinterpret_cast<uint16_t*>(buf + (cnt - 1) * sizeof(lv_style_value_t));
        // Copies all but entry i and keeps the order: with 3 entries and i = 1, entries 0 and 2
        // land in slots 0 and 1.
        for (uint32_t j = 0, k = 0; j < cnt; ++j) {
            if (j == i) continue;
            nv[k] = vals[j];
            np[k] = props[j];
            ++k;
        }
        free(style->v_p.values_and_props);
        style->v_p.values_and_props = buf;
        style->prop_cnt = (uint8_t)(cnt - 1);
        return true;
    }
    return false;
}

// Properties without a case yield zero or a null pointer. Background opacity is one of them, so
// the white default background stays invisible until a style sets its opacity.
lv_style_value_t lv_style_prop_get_default(lv_style_prop_t prop) {
    lv_style_value_t v;
    v.ptr = nullptr;
    v.num = 0;
    switch (prop) {
        case LV_STYLE_MAX_WIDTH:
        case LV_STYLE_MAX_HEIGHT:
            v.num = LV_COORD_MAX;
            break;
        case LV_STYLE_BG_COLOR:
        case LV_STYLE_BG_GRAD_COLOR:
            v.color = lv_color_white();
            break;
        case LV_STYLE_BORDER_COLOR:
        case LV_STYLE_OUTLINE_COLOR:
        case LV_STYLE_SHADOW_COLOR:
        case LV_STYLE_LINE_COLOR:
        case LV_STYLE_ARC_COLOR:
        case LV_STYLE_TEXT_COLOR:
        case LV_STYLE_IMG_RECOLOR:
        case LV_STYLE_BG_IMG_RECOLOR:
            v.color = lv_color_black();
            break;
        case LV_STYLE_BG_MAIN_STOP:
            v.num = 0;
            break;
        case LV_STYLE_BG_GRAD_STOP:
            v.num = 255;
            break;
        case LV_STYLE_BG_IMG_OPA:
        case LV_STYLE_BORDER_OPA:
        case LV_STYLE_OUTLINE_OPA:
        case LV_STYLE_SHADOW_OPA:
        case LV_STYLE_IMG_OPA:
        case LV_STYLE_LINE_OPA:
        case LV_STYLE_ARC_OPA:
        case LV_STYLE_TEXT_OPA:
        case LV_STYLE_OPA:
            v.num = LV_OPA_COVER;
            break;
        case LV_STYLE_BORDER_SIDE:
            v.num = LV_BORDER_SIDE_FULL;
            break;
        case LV_STYLE_TEXT_FONT:
            v.ptr = LV_FONT_DEFAULT;
            break;
        default:
            break;
    }
    return v;
}

void lv_color_filter_dsc_init(lv_color_filter_dsc_t* dsc, lv_color_filter_cb_t cb) {
    dsc->filter_cb = cb;
    dsc->user_data = nullptr;
}
