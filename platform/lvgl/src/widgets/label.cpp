// Label: keeps its own copy of the text and sizes itself to it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/internal.h"
#include "core/text.h"

namespace {

// Shows a string that is either a heap copy owned by the label or, with static_txt set, memory
// owned by the caller. Each text setter releases the old string according to that flag, stores the
// new one and calls text_changed, which requests layout and a repaint. Layout then asks
// label_event for the size, measured by lv_label_get_text_size, and drawing passes the same string
// to lv_draw_label. Fonts, spacing and colours are read from the styles each time, not cached.
lv_label_t* as_label(const lv_obj_t* obj) {
    return reinterpret_cast<lv_label_t*>(const_cast<lv_obj_t*>(obj));
}

void label_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_label_t* l = as_label(obj);
    // The default is duplicated rather than pointed at because the setters and the destructor free
    // any text not marked static.
    l->text = strdup("Text");
    l->long_mode = LV_LABEL_LONG_WRAP;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE);
}

void label_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_label_t* l = as_label(obj);
    if (!l->static_txt) free(l->text);
    l->text = nullptr;
}

void label_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (e->target != obj) return;
    if (e->code == LV_EVENT_DRAW_MAIN) {
        lv_draw_label_dsc_t dsc;
        lv_draw_label_dsc_init(&dsc);
        dsc.font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
        dsc.color = lv_obj_get_style_text_color(obj, LV_PART_MAIN);
        const lv_color_filter_dsc_t* f = lv_obj_get_style_color_filter_dsc(obj, LV_PART_MAIN);
        lv_opa_t fopa = lv_obj_get_style_color_filter_opa(obj, LV_PART_MAIN);
        // The colour filter is applied to the text colour here, before the renderer sees it; a
        // missing callback or zero filter opacity leaves the colour as it is.
        if (f && f->filter_cb && fopa) dsc.color = f->filter_cb(f, dsc.color, fopa);
        lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, LV_PART_MAIN);
        dsc.opa = (lv_opa_t)((uint32_t)lv_obj_get_style_text_opa(obj, LV_PART_MAIN) * opa / 255);
        dsc.letter_space = lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN);
        dsc.line_space = lv_obj_get_style_text_line_space(obj, LV_PART_MAIN);
        dsc.align = lv_obj_get_style_text_align(obj, LV_PART_MAIN);
        dsc.decor = lv_obj_get_style_text_decor(obj, LV_PART_MAIN);
        // Outside wrap mode the renderer must not break lines at the content width. This matches
        // the unlimited width used for measuring below, so the drawn lines agree with the measured
        // ones.
        if (as_label(obj)->long_mode != LV_LABEL_LONG_WRAP) dsc.flag |= LV_TEXT_FLAG_EXPAND;
        lv_area_t content;
        lv_obj_get_content_coords(obj, &content);
        // The text is clipped to the label's own box.
        lv_draw_ctx_t* ctx = lv_event_get_draw_ctx(e);
        lv_area_t clip;
        if (!_lv_area_intersect(&clip, &obj->coords, ctx->clip_area)) return;
        const lv_area_t* saved = ctx->clip_area;
        ctx->clip_area = &clip;
        lv_draw_label(ctx, &dsc, &content, as_label(obj)->text, nullptr);
        ctx->clip_area = saved;
    } else if (e->code == LV_EVENT_GET_SELF_SIZE) {
        lv_point_t* p = lv_event_get_self_size_info(e);
        lv_point_t size;
        // The point carries the available width in and the measured size out, so the width has to
        // be read before it is overwritten.
        lv_coord_t avail = p->x;
        bool wraps = as_label(obj)->long_mode == LV_LABEL_LONG_WRAP;
        // A label sized to its content does not wrap below its maximum width.
        lv_label_get_text_size(obj, wraps ? avail : LV_COORD_MAX, &size);
        p->x = size.x;
        p->y = size.y;
    }
}

void text_changed(lv_obj_t* obj) {
    lvgl_core::mark_layout_dirty(obj);
    lv_obj_invalidate(obj);
}

}  // namespace

const lv_obj_class_t lv_label_class = {
    &lv_obj_class,
    label_constructor,
    label_destructor,
    label_event,
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    sizeof(lv_label_t),
};

lv_obj_t* lv_label_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_label_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

void lv_label_set_text(lv_obj_t* obj, const char* text) {
    lv_label_t* l = as_label(obj);
    // Null means refresh with the current text. It still goes through the copy, so a static text
    // becomes an owned one.
    if (text == nullptr) text = l->text ? l->text : "";
    char* copy = strdup(text);  // the caller may pass the label's own text
    if (!l->static_txt) free(l->text);
    l->text = copy;
    l->static_txt = 0;
    text_changed(obj);
}

void lv_label_set_text_fmt(lv_obj_t* obj, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf call uses up ap, so the second pass needs its own copy of the arguments.
    va_copy(ap2, ap);
    // This pass only measures, and the result leaves out the terminator: "%d" with 42 returns 2,
    // so 3 bytes are allocated. A negative result is a format error and leaves the label
    // unchanged.
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    char* buf = static_cast<char*>(malloc((size_t)n + 1));
    vsnprintf(buf, (size_t)n + 1, fmt, ap2);
    va_end(ap2);
    lv_label_t* l = as_label(obj);
    // The old text is freed only after formatting, so an argument may point into the label's own
    // text.
    if (!l->static_txt) free(l->text);
    l->text = buf;
    l->static_txt = 0;
    text_changed(obj);
}

// No copy is made, so the string must stay valid while the label uses it. After editing the buffer
// in place, call this again with the same pointer to measure and repaint. Null is shown as an
// empty string.
void lv_label_set_text_static(lv_obj_t* obj, const char* text) {
    lv_label_t* l = as_label(obj);
    if (!l->static_txt) free(l->text);
    l->text = const_cast<char*>(text ? text : "");
    l->static_txt = 1;
    text_changed(obj);
}

// This is the label's internal pointer; for an owned text it goes stale at the next text setter.
char* lv_label_get_text(const lv_obj_t* obj) {
    return as_label(obj)->text;
}

void lv_label_set_long_mode(lv_obj_t* obj, lv_label_long_mode_t long_mode) {
    as_label(obj)->long_mode = long_mode;
    text_changed(obj);
}

lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t* obj) {
    return as_label(obj)->long_mode;
}

void lv_label_get_text_size(const lv_obj_t* obj, lv_coord_t max_width, lv_point_t* size) {
    const lv_font_t* font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    lv_coord_t letter = lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN);
    lv_coord_t line_space = lv_obj_get_style_text_line_space(obj, LV_PART_MAIN);
    auto lines = lvgl_core::text_lines(as_label(obj)->text, font, letter, max_width);
    int32_t w = 0;
    for (auto& l : lines)
        w = LV_MAX(w, l.width);
    lv_coord_t lh = lv_font_get_line_height(font);
    // Line space counts only between lines: 3 lines of 20 with a space of 5 give 60 + 10 = 70.
    // With no lines a positive space would make the height negative, so it is clamped to 0 below.
    int32_t h = (int32_t)lines.size() * lh + ((int32_t)lines.size() - 1) * line_space;
    size->x = (lv_coord_t)w;
    size->y = (lv_coord_t)LV_MAX(0, h);
}
