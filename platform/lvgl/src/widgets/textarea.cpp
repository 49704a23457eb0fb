// Text area: the text lives in a label child (bullets in password mode, the real text kept
// aside); characters outside the accepted list or past the maximum length are refused.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/internal.h"
#include "core/text.h"

namespace {

// Edits UTF-8 text that is shown by a label child. In password mode the label holds bullets and
// pwd_tmp the real text; otherwise the label's text is the real one. An edit copies the real text,
// changes it at a byte offset and hands it to show(), which stores and displays it. The cursor
// counts characters, so byte_offset has to translate it before any string is cut. Typed keys and
// text set by the program pass through lv_textarea_add_char, where the filters sit.
lv_textarea_t* as_ta(const lv_obj_t* obj) {
    return reinterpret_cast<lv_textarea_t*>(const_cast<lv_obj_t*>(obj));
}

// The pointer is borrowed and good only until the next show(), so the edit functions copy the text
// into a std::string first.
const char* real_text(const lv_textarea_t* t) {
    return t->pwd_mode ? (t->pwd_tmp ? t->pwd_tmp : "") : lv_label_get_text(t->label);
}

// Counts characters, not bytes, as utf8_next moves i past a whole sequence: "é1" is three bytes
// but two characters.
uint32_t char_count(const char* s) {
    uint32_t n = 0;
    for (uint32_t i = 0; s[i];) {
        lvgl_core::utf8_next(s, &i);
        ++n;
    }
    return n;
}

// Stops at the end of the string if chars is larger than the text. In "aé1", two characters give
// offset 3.
uint32_t byte_offset(const char* s, uint32_t chars) {
    uint32_t i = 0;
    for (uint32_t n = 0; n < chars && s[i]; ++n)
        lvgl_core::utf8_next(s, &i);
    return i;
}

// Writes one code point as UTF-8, in one to four bytes. 0xE9 falls in the second range and becomes
// 0xC3 0xA9: the top bits go into the lead byte and six bits into each following byte.
std::string encode(uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
    return out;
}

// A max_length of 0 means no limit and a null list admits every character. The limit is tested
// before the new character goes in, so with a limit of 4 a text of four characters refuses the
// next.
bool accepted(const lv_textarea_t* t, uint32_t c) {
    if (t->max_length > 0 && char_count(real_text(t)) >= t->max_length) return false;
    if (!t->accepted_chars) return true;
    for (uint32_t i = 0; t->accepted_chars[i];)
        if (lvgl_core::utf8_next(t->accepted_chars, &i) == c) return true;
    return false;
}

// Shows `text` in the label (as bullets in password mode) and keeps the real text.
void show(lv_obj_t* obj, const std::string& text) {
    lv_textarea_t* t = as_ta(obj);
    if (t->pwd_mode) {
        // text is a std::string with its own storage, so freeing pwd_tmp cannot take away what is
        // copied next.
        free(t->pwd_tmp);
        t->pwd_tmp = strdup(text.c_str());
        std::string bullets;
        uint32_t n = char_count(text.c_str());
        // One bullet stands for each character. With a bullet of one character, cursor_pos thus
        // fits the shown and the real text alike.
        for (uint32_t i = 0; i < n; ++i)
            bullets += t->pwd_bullet ? t->pwd_bullet : "*";
        lv_label_set_text(t->label, bullets.c_str());
    } else {
        lv_label_set_text(t->label, text.c_str());
    }
    lv_obj_invalidate(obj);
}

void textarea_relayout(lv_obj_t* obj) {
    lv_textarea_t* t = as_ta(obj);
    // Size and style events may come before the constructor has made the label.
    if (!t->label) return;
    lv_obj_set_width(t->label, lv_obj_get_content_width(obj));
}

void draw_cursor_and_placeholder(lv_event_t* e, lv_obj_t* obj) {
    lv_textarea_t* t = as_ta(obj);
    lv_draw_ctx_t* ctx = lv_event_get_draw_ctx(e);
    const lv_font_t* font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    if (!font) return;
    const char* shown = lv_label_get_text(t->label);
    // The label is tested rather than the real text; in password mode it is empty just when the
    // real text is.
    if (shown[0] == '\0' && t->placeholder_txt) {
        lv_draw_label_dsc_t dsc;
        lv_draw_label_dsc_init(&dsc);
        dsc.font = font;
        dsc.color = lv_obj_get_style_text_color(obj, LV_PART_MAIN);
        dsc.opa = LV_OPA_50;
        dsc.align = lv_obj_get_style_text_align(obj, LV_PART_MAIN);
        lv_area_t c;
        lv_obj_get_content_coords(obj, &c);
        lv_draw_label(ctx, &dsc, &c, t->placeholder_txt, nullptr);
    }
    if (!lv_obj_has_state(obj, LV_STATE_FOCUSED)) return;
    // The cursor: the CURSOR part's rectangle before the character at the cursor position.
    uint32_t off = byte_offset(shown, t->cursor_pos);
    // The lines must be broken as the label breaks them, or the cursor would land elsewhere. In
    // one-line mode the width is practically unlimited, so nothing wraps.
    auto lines =
        lvgl_core::text_lines(shown, font, lv_obj_get_style_text_letter_space(obj, 0),
                              t->one_line ? (lv_coord_t)LV_COORD_MAX : lv_obj_get_width(t->label));
    size_t li = 0;
    // An offset at the very end of a line stays on that line. With lines at start 0, len 2 and
    // start 3, len 2, offset 2 belongs to the first and 3 to the second.
    while (li + 1 < lines.size() && off > lines[li].start + lines[li].len)
        ++li;
    lv_coord_t x = 0, y = 0;
    if (!lines.empty()) {
        const auto& l = lines[li];
        x = (lv_coord_t)lvgl_core::text_width(shown + l.start, off - l.start, font,
                                              lv_obj_get_style_text_letter_space(obj, 0));
        lv_text_align_t al = lv_obj_get_style_text_align(t->label, LV_PART_MAIN);
        lv_coord_t lw = lv_obj_get_content_width(t->label);
        if (al == LV_TEXT_ALIGN_CENTER)
            x = (lv_coord_t)(x + (lw - l.width) / 2);
        else if (al == LV_TEXT_ALIGN_RIGHT)
            x = (lv_coord_t)(x + lw - l.width);
        y = (lv_coord_t)(li * (font->line_height + lv_obj_get_style_text_line_space(obj, 0)));
    }
    lv_area_t cur{(lv_coord_t)(t->label->coords.x1 + x), (lv_coord_t)(t->label->coords.y1 + y), 0,
                  0};
    // The cursor is a tenth of the line height wide but at least 2 pixels: a height of 30 gives 3.
    cur.x2 = (lv_coord_t)(cur.x1 + LV_MAX(2, font->line_height / 10) - 1);
    cur.y2 = (lv_coord_t)(cur.y1 + font->line_height - 1);
    lv_draw_rect_dsc_t dsc;
    lvgl_core::init_draw_rect_dsc(obj, LV_PART_CURSOR, &dsc);
    lv_draw_rect(ctx, &dsc, &cur);
}

// With click positioning on, a touch puts the cursor before the character under it.
void place_cursor_at(lv_obj_t* obj, const lv_point_t& p) {
    lv_textarea_t* t = as_ta(obj);
    const lv_font_t* font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    if (!font) return;
    const char* shown = lv_label_get_text(t->label);
    lv_coord_t ls = lv_obj_get_style_text_letter_space(obj, 0);
    auto lines = lvgl_core::text_lines(
        shown, font, ls, t->one_line ? (lv_coord_t)LV_COORD_MAX : lv_obj_get_width(t->label));
    if (lines.empty()) return;
    int32_t row_h = font->line_height + lv_obj_get_style_text_line_space(obj, 0);
    // The row comes from the distance to the label's top: 45 pixels down with rows of 20 is row 2.
    // The test on row_h avoids a division by zero.
    int32_t row = row_h > 0 ? (p.y - t->label->coords.y1) / row_h : 0;
    // Touches above or below the text go to the first or last line.
    row = LV_CLAMP(0, row, (int32_t)lines.size() - 1);
    const auto& l = lines[(size_t)row];
    lv_text_align_t al = lv_obj_get_style_text_align(t->label, LV_PART_MAIN);
    lv_coord_t lw = lv_obj_get_content_width(t->label);
    int32_t x0 = t->label->coords.x1;
    if (al == LV_TEXT_ALIGN_CENTER)
        x0 += (lw - l.width) / 2;
    else if (al == LV_TEXT_ALIGN_RIGHT)
        x0 += lw - l.width;
    // l.start counts bytes but the cursor counts characters, so the characters of the earlier
    // lines are counted here.
    uint32_t chars_before = 0;
    for (uint32_t i = 0; i < l.start;) {
        lvgl_core::utf8_next(shown, &i);
        ++chars_before;
    }
    uint32_t i = l.start, n = 0;
    while (i < l.start + l.len) {
        uint32_t next = i;
        lvgl_core::utf8_next(shown, &next);
        // The middle of a character divides the touches. For one from x 10 to 20, a touch at 14
        // puts the cursor before it and one at 15 after it.
        int32_t mid = x0 + lvgl_core::text_width(shown + l.start, i - l.start, font, ls) +
                      (lvgl_core::text_width(shown + i, next - i, font, ls)) / 2;
        if (p.x < mid) break;
        i = next;
        ++n;
    }
    lv_textarea_set_cursor_pos(obj, (int32_t)(chars_before + n));
}

void ta_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_textarea_t* t = as_ta(obj);
    // The default is allocated because the destructor and lv_textarea_set_password_bullet free
    // this pointer.
    t->pwd_bullet = strdup("\xE2\x80\xA2");
    t->label = lv_label_create(obj);
    lv_label_set_text(t->label, "");
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
}

// Frees the strings the text area owns. The label is a child object, so its deletion is left to
// the object tree.
void ta_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_textarea_t* t = as_ta(obj);
    free(t->placeholder_txt);
    free(t->pwd_tmp);
    free(t->pwd_bullet);
    free(t->accepted_chars);
    t->placeholder_txt = t->pwd_tmp = t->pwd_bullet = t->accepted_chars = nullptr;
}

void ta_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (e->target != obj) return;
    lv_textarea_t* t = as_ta(obj);
    switch (e->code) {
        case LV_EVENT_SIZE_CHANGED:
        case LV_EVENT_STYLE_CHANGED:
            textarea_relayout(obj);
            break;
        case LV_EVENT_FOCUSED:
        case LV_EVENT_DEFOCUSED:
            // The cursor is drawn only in the focused state, so it has to appear or vanish when
            // the focus changes.
            lv_obj_invalidate(obj);
            break;
        case LV_EVENT_PRESSED: {
            lv_indev_t* indev = lv_indev_get_act();
            // Only a pointer has a position; a press from a keypad or encoder leaves the cursor
            // where it is.
            if (!t->cursor_click_pos || !indev || lv_indev_get_type(indev) != LV_INDEV_TYPE_POINTER)
                break;
            lv_point_t p;
            lv_indev_get_point(indev, &p);
            place_cursor_at(obj, p);
            break;
        }
        case LV_EVENT_KEY: {
            uint32_t key = lv_event_get_key(e);
            // Editing keys are tested before the general case. ENTER sends READY without adding a
            // character in one-line mode and otherwise adds a line break. Other codes below 0x20
            // do nothing.
            if (key == LV_KEY_RIGHT)
                lv_textarea_cursor_right(obj);
            else if (key == LV_KEY_LEFT)
                lv_textarea_cursor_left(obj);
            else if (key == LV_KEY_BACKSPACE)
                lv_textarea_del_char(obj);
            else if (key == LV_KEY_DEL)
                lv_textarea_del_char_forward(obj);
            else if (key == LV_KEY_HOME)
                lv_textarea_set_cursor_pos(obj, 0);
            else if (key == LV_KEY_END)
                lv_textarea_set_cursor_pos(obj, LV_TEXTAREA_CURSOR_LAST);
            else if (key == LV_KEY_ENTER && t->one_line)
                lv_event_send(obj, LV_EVENT_READY, nullptr);
            else if (key == LV_KEY_ENTER)
                lv_textarea_add_char(obj, '\n');
            else if (key >= 0x20 && key != LV_KEY_DEL)
                lv_textarea_add_char(obj, key);
            break;
        }
        case LV_EVENT_DRAW_POST:
            // Drawn in the POST phase so that the cursor lies over the label, which is a child.
            draw_cursor_and_placeholder(e, obj);
            break;
        default:
            break;
    }
}

}  // namespace

// EDITABLE_TRUE lets an encoder enter edit mode here, and the group setting puts new text areas
// into the default group.
const lv_obj_class_t lv_textarea_class = {
    &lv_obj_class,
    ta_constructor,
    ta_destructor,
    ta_event,
    LV_DPI_DEF * 2,
    LV_DPI_DEF,
    LV_OBJ_CLASS_EDITABLE_TRUE,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    sizeof(lv_textarea_t),
};

lv_obj_t* lv_textarea_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_textarea_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

// Inserts at the cursor and moves it past the new character. A refused character changes nothing
// and sends no event.
void lv_textarea_add_char(lv_obj_t* obj, uint32_t c) {
    lv_textarea_t* t = as_ta(obj);
    // A zero would end the C string early, so it is refused before the filters.
    if (c == 0 || !accepted(t, c)) return;
    std::string text = real_text(t);
    uint32_t off = byte_offset(text.c_str(), t->cursor_pos);
    text.insert(off, encode(c));
    show(obj, text);
    t->cursor_pos++;
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

// Characters are filtered one by one, so a text may go in partly: with a limit of 4, "abcdef" put
// into an empty area leaves "abcd". Each accepted character sends its own change event.
void lv_textarea_add_text(lv_obj_t* obj, const char* txt) {
    if (!txt) return;
    for (uint32_t i = 0; txt[i];) {
        uint32_t c = lvgl_core::utf8_next(txt, &i);
        lv_textarea_add_char(obj, c);
    }
}

void lv_textarea_del_char(lv_obj_t* obj) {
    lv_textarea_t* t = as_ta(obj);
    if (t->cursor_pos == 0) return;
    std::string text = real_text(t);
    // The two offsets enclose the character before the cursor, however many bytes it has. In "aé"
    // with the cursor at 2 they are 1 and 3, so both bytes of the last character go.
    uint32_t b = byte_offset(text.c_str(), t->cursor_pos - 1);
    uint32_t e = byte_offset(text.c_str(), t->cursor_pos);
    text.erase(b, e - b);
    t->cursor_pos--;
    show(obj, text);
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

// Steps over the next character and deletes backwards, which leaves the cursor where it was. The
// test stops this at the end of the text, where the step would delete the wrong character.
void lv_textarea_del_char_forward(lv_obj_t* obj) {
    lv_textarea_t* t = as_ta(obj);
    if (t->cursor_pos >= char_count(real_text(t))) return;
    t->cursor_pos++;
    lv_textarea_del_char(obj);
}

void lv_textarea_set_text(lv_obj_t* obj, const char* txt) {
    lv_textarea_t* t = as_ta(obj);
    // The old text goes first so that it does not count against max_length. A null txt therefore
    // just clears the area.
    show(obj, "");
    t->cursor_pos = 0;
    // Text set by the program passes the same filters as typed text.
    lv_textarea_add_text(obj, txt);
    // This event comes on top of those for the single characters, and also when nothing was
    // accepted.
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

void lv_textarea_set_placeholder_text(lv_obj_t* obj, const char* txt) {
    lv_textarea_t* t = as_ta(obj);
    free(t->placeholder_txt);
    t->placeholder_txt = txt ? strdup(txt) : nullptr;
    lv_obj_invalidate(obj);
}

void lv_textarea_set_cursor_pos(lv_obj_t* obj, int32_t pos) {
    lv_textarea_t* t = as_ta(obj);
    uint32_t n = char_count(real_text(t));
    // Negative positions count from the end: with n = 5, -1 becomes 5 and -2 becomes 4. What is
    // still negative becomes 0, and values past the end become n.
    if (pos < 0) pos = (int32_t)n + pos + 1;
    if (pos < 0) pos = 0;
    t->cursor_pos = (uint32_t)pos > n ? n : (uint32_t)pos;
    lv_obj_invalidate(obj);
}

void lv_textarea_set_cursor_click_pos(lv_obj_t* obj, bool en) {
    as_ta(obj)->cursor_click_pos = en;
}

void lv_textarea_set_password_mode(lv_obj_t* obj, bool en) {
    lv_textarea_t* t = as_ta(obj);
    if ((bool)t->pwd_mode == en) return;
    // The text must be read before pwd_mode changes, as real_text uses that flag to choose where
    // to look.
    std::string text = real_text(t);
    t->pwd_mode = en;
    show(obj, text);
}

void lv_textarea_set_password_bullet(lv_obj_t* obj, const char* bullet) {
    lv_textarea_t* t = as_ta(obj);
    free(t->pwd_bullet);
    // A null or empty bullet becomes "*", so a character still shows as something.
    t->pwd_bullet = strdup(bullet && *bullet ? bullet : "*");
    // The argument turns into a std::string before show() frees pwd_tmp, to which real_text points
    // here.
    if (t->pwd_mode) show(obj, real_text(t));
}

void lv_textarea_set_one_line(lv_obj_t* obj, bool en) {
    lv_textarea_t* t = as_ta(obj);
    t->one_line = en;
    // The long mode has to agree with the width used for cursor lines: clipped text does not wrap.
    lv_label_set_long_mode(t->label, en ? LV_LABEL_LONG_CLIP : LV_LABEL_LONG_WRAP);
    if (en) {
        const lv_font_t* font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
        lv_coord_t lh = font ? font->line_height : 0;
        // The height is fitted to one line: a font of 20, paddings of 10 and a border of 2 give 20
        // + 20 + 4 = 44. Turning the mode off keeps the height last set.
        lv_obj_set_height(obj, (lv_coord_t)(lh + lv_obj_get_style_pad_top(obj, 0) +
                                            lv_obj_get_style_pad_bottom(obj, 0) +
                                            2 * lv_obj_get_style_border_width(obj, 0)));
    }
    lv_obj_invalidate(obj);
}

// The list affects later input; text already present is not filtered again. Null lifts the
// restriction.
void lv_textarea_set_accepted_chars(lv_obj_t* obj, const char* list) {
    lv_textarea_t* t = as_ta(obj);
    free(t->accepted_chars);
    t->accepted_chars = list ? strdup(list) : nullptr;
}

// A lower limit does not shorten the present text, it just refuses further characters. 0 means no
// limit.
void lv_textarea_set_max_length(lv_obj_t* obj, uint32_t num) {
    as_ta(obj)->max_length = num;
}
// Gives the real text in password mode too, not the bullets. The pointer belongs to the text area
// and may not outlast the next edit.
const char* lv_textarea_get_text(const lv_obj_t* obj) {
    return real_text(as_ta(obj));
}
// Gives an empty string when no placeholder is set, unlike lv_textarea_get_accepted_chars, which
// then returns null.
const char* lv_textarea_get_placeholder_text(lv_obj_t* obj) {
    const char* p = as_ta(obj)->placeholder_txt;
    return p ? p : "";
}
lv_obj_t* lv_textarea_get_label(const lv_obj_t* obj) {
    return as_ta(obj)->label;
}
uint32_t lv_textarea_get_cursor_pos(const lv_obj_t* obj) {
    return as_ta(obj)->cursor_pos;
}
bool lv_textarea_get_password_mode(const lv_obj_t* obj) {
    return as_ta(obj)->pwd_mode;
}
bool lv_textarea_get_one_line(const lv_obj_t* obj) {
    return as_ta(obj)->one_line;
}
const char* lv_textarea_get_accepted_chars(lv_obj_t* obj) {
    return as_ta(obj)->accepted_chars;
}
uint32_t lv_textarea_get_max_length(lv_obj_t* obj) {
    return as_ta(obj)->max_length;
}
void lv_textarea_cursor_right(lv_obj_t* obj) {
    // No test is needed at the end, as lv_textarea_set_cursor_pos holds the position to the text
    // length.
    lv_textarea_set_cursor_pos(obj, (int32_t)as_ta(obj)->cursor_pos + 1);
}
void lv_textarea_cursor_left(lv_obj_t* obj) {
    uint32_t p = as_ta(obj)->cursor_pos;
    // At 0 the step must be skipped, since -1 would mean the end of the text.
    if (p > 0) lv_textarea_set_cursor_pos(obj, (int32_t)p - 1);
}
