/*
 * Runs the chroma key screen: switching the key, picking the key colour on the preview, and
 * setting range, spill and edge smoothing. Sliders and step buttons work on a 0-100 scale, and
 * apply sends each value to the mixer in its own units, keeps it in the page state g and redraws
 * it. The picker position lives in the settings in output pixels; after a change the marker,
 * reference colour and swatch follow from it. Colour picking and keying exclude each other.
 * page_chroma_key_loaded must run first, as it reads the mixer, binds the handlers and computes
 * the picker margins.
 */
#include "panelui/gui/pages/page_chroma_key.h"

#include <cstdio>

#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/runtime/user_setting.h"

namespace {

constexpr int kScaleMax = 100;
constexpr int kMixerMax = 32768;
constexpr int kPreviewW = 960;
constexpr int kPreviewH = 540;
constexpr int kMarkerHalf = 20;
// The preview size less the marker's full 40 pixels: 960 - 40 and 540 - 40.
constexpr int kTouchMaxX = 920;
constexpr int kTouchMaxY = 500;
constexpr int kSpillTextId = 183;
constexpr int kTicksPerStep = 4;
constexpr int kSteps[] = {1, 10, 20};
constexpr int kSmoothMixerUnit = 8192;  // mixer smoothing per 100 of the page's scale

// State kept between events. range, spill and smooth are on the page's scale, not the mixer's, and
// the margins are in output pixels. The step buttons share step_mode, while range and spill count
// their PRESSING ticks apart.
struct ChromaPage {
    bool events_bound = false;
    bool picking = false;
    int range = 0;
    int spill = 0;
    int smooth = 0;
    int margin_x = 0;
    int margin_y = 0;
    int step_mode = 0;
    int range_ticks = 0;
    int spill_ticks = 0;
};
ChromaPage g;

ScreenSet& ui() {
    return g_screen_set;
}
int out_w() {
    return settings_output_width();
}
int out_h() {
    return settings_output_height();
}
ChromaKeyBlock& block() {
    return settings_get()->chroma_key;
}

void set_hidden(lv_obj_t* o, bool hidden) {
    if (!o) return;
    if (hidden)
        lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
}
void set_checked(lv_obj_t* o, bool on) {
    if (!o) return;
    if (on)
        lv_obj_add_state(o, LV_STATE_CHECKED);
    else
        lv_obj_clear_state(o, LV_STATE_CHECKED);
}

int clamp(int v, int low, int high) {
    return v < low ? low : (v > high ? high : v);
}

void marker_move(int x, int y) {
    if (ui().chroma_key_picker_cont)
        lv_obj_set_pos(ui().chroma_key_picker_cont, static_cast<lv_coord_t>(x),
                       static_cast<lv_coord_t>(y));
}

// After the picker moved: marker, the mixer's picked colour as the reference, the swatch.
void picker_changed() {
    // The new position must already be in the settings, because the marker is placed from there.
    // The swatch comes last, since it shows the reference colour set just before it.
    page_chroma_key_marker_place();
    chroma_key_query();
    chroma_refer_from_picker();
    page_chroma_key_swatch_refresh();
}

// Setting a slider from code raises no LV_EVENT_VALUE_CHANGED, so slider_event can end here
// without calling itself again. The buffer has room for four characters, enough for 0-100.
void show_value(lv_obj_t* slider, lv_obj_t* label, int v) {
    if (slider) lv_slider_set_value(slider, v, LV_ANIM_OFF);
    if (label) {
        char text[5];
        std::snprintf(text, sizeof text, "%d", v);
        lv_label_set_text(label, text);
    }
}

// One value of the range (spill false) or spill slider, to the mixer and on screen.
void apply(bool spill, int v, int mixer) {
    // Both forms must describe the same setting: v is kept and shown, mixer is sent. Neither is
    // clamped here; set_scaled does that for steps and direct sets.
    std::printf(spill ? "slider set color spill =%d\r\n" : "slider set color range =%d\r\n", v);
    if (spill) {
        chroma_spill_set(mixer);
        g.spill = v;
        show_value(ui().chroma_key_edge_slider, ui().chroma_key_edge_value_label, v);
    } else {
        chroma_range_set(mixer);
        g.range = v;
        show_value(ui().chroma_key_range_slider, ui().chroma_key_range_value_label, v);
    }
}

// A value on the 0-100 scale held to it, with its mixer value.
void set_scaled(bool spill, int v) {
    // 50 is sent as 16384 and 100 as 32768. Values below 0 become 0, and 130 becomes 100 with the
    // full mixer value.
    if (v <= 0)
        apply(spill, 0, 0);
    else if (v > kScaleMax)
        apply(spill, kScaleMax, kMixerMax);
    else
        apply(spill, v, v * kMixerMax / kScaleMax);
}

void step_value(bool spill, bool plus, int step) {
    // Steps start from the page's copy and not from the mixer, so rounding in the mixer value
    // doesn't add up over a long press. From 95, a step of 10 ends at 100.
    set_scaled(spill, (spill ? g.spill : g.range) + (plus ? step : -step));
}

void slider_event(lv_event_t* e, bool spill) {
    if (lv_event_get_code(e) != LV_EVENT_VALUE_CHANGED) return;
    const int v = lv_slider_get_value(lv_event_get_target(e));
    // No clamp here: the slider's own range has to keep v within 0-100.
    apply(spill, v, v * kMixerMax / kScaleMax);
}
void range_slider_event(lv_event_t* e) {
    slider_event(e, false);
}
void spill_slider_event(lv_event_t* e) {
    slider_event(e, true);
}

// Held step buttons: 1 at the press, then every fourth PRESSING with the mode's step; 10 from
// the long press, 20 from its first repeat.
void step_event(lv_event_t* e, bool spill, bool plus) {
    // A reference, so the resets below reach the page state and the count survives from one event
    // to the next.
    int& ticks = spill ? g.spill_ticks : g.range_ticks;
    switch (lv_event_get_code(e)) {
        case LV_EVENT_PRESSED:
            // Each press starts slow again, even if the last one ended without a click and left a
            // faster mode behind.
            g.step_mode = 0;
            step_value(spill, plus, page_chroma_key_step_size(0));
            break;
        case LV_EVENT_PRESSING:
            // The fourth event brings the counter to 4, which resets it and makes one step; the
            // three before it change nothing.
            if (++ticks >= kTicksPerStep) {
                ticks = 0;
                step_value(spill, plus, page_chroma_key_step_size(g.step_mode));
            }
            break;
        case LV_EVENT_LONG_PRESSED:
            g.step_mode = 1;
            step_value(spill, plus, page_chroma_key_step_size(1));
            break;
        case LV_EVENT_LONG_PRESSED_REPEAT:
            g.step_mode = 2;
            step_value(spill, plus, page_chroma_key_step_size(2));
            break;
        case LV_EVENT_CLICKED:
            g.step_mode = 0;
            ticks = 0;
            break;
        default:
            break;
    }
}
void range_minus_event(lv_event_t* e) {
    step_event(e, false, false);
}
void range_plus_event(lv_event_t* e) {
    step_event(e, false, true);
}
void spill_minus_event(lv_event_t* e) {
    step_event(e, true, false);
}
void spill_plus_event(lv_event_t* e) {
    step_event(e, true, true);
}

void picker_row_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    g.picking ? page_chroma_key_picker_off() : page_chroma_key_picker_on();
}
void picker_switch_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    // The switch has flipped its own state by the time the click arrives, so CHECKED already tells
    // what the user wants.
    lv_obj_has_state(lv_event_get_target(e), LV_STATE_CHECKED) ? page_chroma_key_picker_on()
                                                               : page_chroma_key_picker_off();
}

// A touch on the PREVIEW quarter.
void picker_area_event(lv_event_t* e) {
    const lv_event_code_t code = lv_event_get_code(e);
    // The press moves the picker at once and the click takes the point where the finger was
    // lifted; PRESSING events between them are ignored.
    if (code != LV_EVENT_PRESSED && code != LV_EVENT_CLICKED) return;
    lv_indev_t* indev = lv_indev_get_act();
    // There is no active input device when an event was sent from code, and then there is no point
    // to read.
    if (!indev) return;
    lv_point_t p;
    lv_indev_get_point(indev, &p);
    page_chroma_key_picker_from_point(p.x, p.y);
}

// Adds handlers without removing earlier ones, so a second run on the same widgets would make one
// press count twice; page_chroma_key_events_bind_once guards against that. Widgets that are null
// are skipped.
void bind_events() {
    ScreenSet& s = ui();
    auto on = [](lv_obj_t* o, lv_event_cb_t cb) {
        if (o) lv_obj_add_event_cb(o, cb, LV_EVENT_ALL, nullptr);
    };
    on(s.chroma_key_picker_btn, picker_row_event);
    on(s.chroma_key_picker_sw, picker_switch_event);
    on(s.chroma_key_picker_area_cont, picker_area_event);
    on(s.chroma_key_range_slider, range_slider_event);
    on(s.chroma_key_edge_slider, spill_slider_event);
    on(s.chroma_key_range_minus_btn, range_minus_event);
    on(s.chroma_key_range_plus_btn, range_plus_event);
    on(s.chroma_key_edge_minus_btn, spill_minus_event);
    on(s.chroma_key_edge_plus_btn, spill_plus_event);
    // slider_event converts on a 0-100 scale without clamping, so the spill slider has to be held
    // to it here.
    if (s.chroma_key_edge_slider) lv_slider_set_range(s.chroma_key_edge_slider, 0, kScaleMax);
    if (s.chroma_key_edge_label)
        lv_label_set_text(s.chroma_key_edge_label, lang_text(kSpillTextId));
    // Without this flag LVGL would not deliver touches to the area, and picker_area_event would
    // not run.
    if (s.chroma_key_picker_area_cont)
        lv_obj_add_flag(s.chroma_key_picker_area_cont, LV_OBJ_FLAG_CLICKABLE);
    // A dark rim keeps the white marker visible on a bright picture.
    if (lv_obj_t* m = s.chroma_key_picker_cont) {
        lv_obj_set_style_outline_width(m, 2, 0);
        lv_obj_set_style_outline_color(m, lv_color_hex(0x000000), 0);
        lv_obj_set_style_outline_opa(m, LV_OPA_COVER, 0);
    }
    // The swatch lies on the picker row and only shows the colour: a touch on it is the row's.
    if (s.chroma_key_color_cont) lv_obj_clear_flag(s.chroma_key_color_cont, LV_OBJ_FLAG_CLICKABLE);
}

void restyle_and_group() {
    ScreenSet& s = ui();
    for (lv_obj_t* o :
         {s.chroma_key_back_btn, s.chroma_key_picker_btn, s.chroma_key_enable_btn,
          s.chroma_key_range_minus_btn, s.chroma_key_range_plus_btn, s.chroma_key_edge_minus_btn,
          s.chroma_key_edge_plus_btn, s.chroma_key_range_slider, s.chroma_key_edge_slider})
        if (o) gui_style_focus_ring(o);
    if (s.chroma_key_picker_area_cont)
        lv_obj_clear_flag(s.chroma_key_picker_area_cont, LV_OBJ_FLAG_SCROLLABLE);
    lv_group_t* grp = lv_group_get_default();
    if (!grp) return;
    // The default group may still hold other widgets, so it is emptied first. The order of adding
    // is the encoder's focus order, with each slider between its minus and plus.
    lv_group_remove_all_objs(grp);
    for (lv_obj_t* o :
         {s.chroma_key_back_btn, s.chroma_key_picker_btn, s.chroma_key_enable_btn,
          s.chroma_key_range_minus_btn, s.chroma_key_range_slider, s.chroma_key_range_plus_btn,
          s.chroma_key_edge_minus_btn, s.chroma_key_edge_slider, s.chroma_key_edge_plus_btn})
        if (o) lv_group_add_obj(grp, o);
}

// A mixer value (0-32768) on the 0-100 scale, rounded up when it lies between two steps.
int to_scale(int mixer) {
    // Undoes the truncation in set_scaled: 10 is sent as 3276, which divides back to 9 and gets 1
    // added. Only 0, 25, 50, 75 and 100 convert without a remainder; they are the multiples of
    // 8192, whose low 13 bits are zero, so nothing is added to them.
    return mixer * kScaleMax / kMixerMax + ((mixer & 0x1FFF) ? 1 : 0);
}

}  // namespace

bool page_chroma_key_is_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && ui().chroma_key_scr && lv_disp_get_scr_act(d) == ui().chroma_key_scr;
}

void page_chroma_key_picker_move_x(int direction, int step) {
    page_calls_note("page_chroma_key_picker_move_x", direction, step);
    // Direction 1 moves right and any other value left. The position is in output pixels, so a
    // step covers less of the preview on a larger output.
    int x = block().picker_x + (direction == 1 ? step : -step);
    // Needs the margins from page_chroma_key_margins_compute. At an output width of 1920 the
    // margin is 80 and x stays within 80-1840.
    if (x > out_w() - g.margin_x) x = out_w() - g.margin_x;
    if (x < g.margin_x) x = g.margin_x;
    chroma_picker_pos_set(x, block().picker_y);
    picker_changed();
}

void page_chroma_key_picker_move_y(int direction, int step) {
    page_calls_note("page_chroma_key_picker_move_y", direction, step);
    // Direction 1 moves down, since y grows downwards, and any other value moves up.
    int y = block().picker_y + (direction == 1 ? step : -step);
    if (y > out_h() - g.margin_y) y = out_h() - g.margin_y;
    if (y < g.margin_y) y = g.margin_y;
    chroma_picker_pos_set(block().picker_x, y);
    picker_changed();
}

void page_chroma_key_update_enable_ui() {
    page_calls_note("page_chroma_key_update_enable_ui");
    // Follows the stored enable state, so it has to be set before this call. Keying on also ends
    // picking; keying off leaves picking as it is, which page_chroma_key_picker_on relies on.
    if (chroma_key_enable_get()) {
        set_checked(ui().chroma_key_enable_sw, true);
        g.picking = false;
        set_hidden(ui().chroma_key_picker_area_cont, true);
        set_checked(ui().chroma_key_picker_sw, false);
    } else {
        set_checked(ui().chroma_key_enable_sw, false);
    }
}

void page_chroma_key_picker_on() {
    g.picking = true;
    set_hidden(ui().chroma_key_picker_area_cont, false);
    set_checked(ui().chroma_key_picker_sw, true);
    page_chroma_key_marker_place();
    // Has to come before the refresh below: with keying still enabled, the refresh would clear
    // picking and hide the area just shown.
    chroma_key_enable_set(0);  // no keying while the colour is picked
    page_chroma_key_update_enable_ui();
}

// Leaves keying off; the user has to switch it on again.
void page_chroma_key_picker_off() {
    g.picking = false;
    set_hidden(ui().chroma_key_picker_area_cont, true);
    set_checked(ui().chroma_key_picker_sw, false);
}

void page_chroma_key_toggle() {
    if (chroma_key_enable_get()) {
        chroma_key_enable_set(0);
        page_chroma_key_update_enable_ui();
    } else {
        chroma_key_enable_set(1);
        page_chroma_key_update_enable_ui();
        page_chroma_key_picker_off();
    }
}

// Sets a given state where page_chroma_key_toggle flips the present one. Any value but 0 also
// closes the picker.
void page_chroma_key_set(int on) {
    chroma_key_enable_set(on);
    page_chroma_key_update_enable_ui();
    if (on) page_chroma_key_picker_off();
}

void page_chroma_key_loaded() {
    // Queried before the range, spill and smoothing values are read below.
    chroma_key_query();
    page_chroma_key_events_bind_once();
    restyle_and_group();
    // Each load starts with picking off, whatever the state was when the screen was left.
    page_chroma_key_picker_off();
    page_chroma_key_margins_compute();
    page_chroma_key_update_enable_ui();
    page_chroma_key_swatch_refresh();
    g.range = to_scale(chroma_range_get());
    g.spill = to_scale(chroma_spill_get());
    // Smoothing can be negative, so the value is read as signed 16 bits: 0xF667 becomes -2457.
    const int smooth = static_cast<int16_t>(chroma_edge_smooth_get());
    g.smooth = smooth * kScaleMax / kSmoothMixerUnit;
    // Undoes the truncation towards zero, away from zero on either side: -30 is sent as -2457,
    // which divides back to -29 and becomes -30. Multiples of 2048 match whole steps of 25 and
    // need no correction.
    if (smooth & 0x7FF) g.smooth += smooth <= 0 ? -1 : 1;
    show_value(ui().chroma_key_range_slider, ui().chroma_key_range_value_label, g.range);
    show_value(ui().chroma_key_edge_slider, ui().chroma_key_edge_value_label, g.spill);
}

int page_chroma_key_range() {
    return g.range;
}
int page_chroma_key_spill() {
    return g.spill;
}
int page_chroma_key_margin_x() {
    return g.margin_x;
}
int page_chroma_key_margin_y() {
    return g.margin_y;
}
bool page_chroma_key_picking() {
    return g.picking;
}
void page_chroma_key_reset() {
    // Clears events_bound as well, so the next bind call registers the handlers again.
    g = ChromaPage{};
}

// Changes the flag alone; page_chroma_key_picker_switch_refresh brings the switch into line, and
// the touch area stays as it is.
void page_chroma_key_picking_set(bool on) {
    g.picking = on;
}

void page_chroma_key_margins_compute() {
    // The 40 preview pixels in output pixels: 80 for a width of 1920. They have to be computed
    // again when the output size changes.
    g.margin_x = static_cast<int>(static_cast<float>(out_w()) * 40 / kPreviewW);
    g.margin_y = static_cast<int>(static_cast<float>(out_h()) * 40 / kPreviewH);
}

void page_chroma_key_screen_to_output(int x, int y, int* out_x, int* out_y) {
    // Scales by output over preview, so x = 480 becomes 960 at a width of 1920. Either result
    // pointer may be null.
    if (out_x) *out_x = static_cast<int>(static_cast<float>(x) * out_w() / kPreviewW);
    if (out_y) *out_y = static_cast<int>(static_cast<float>(y) * out_h() / kPreviewH);
}

void page_chroma_key_marker_place() {
    // The sizes are divisors below, so without a valid output size the marker stays where it is.
    if (out_w() <= 0 || out_h() <= 0) return;
    // Output to preview, then half the marker off so that its centre lies on the point: 960 of
    // 1920 gives 480 - 20 = 460.
    const int x = block().picker_x * kPreviewW / out_w() - kMarkerHalf;
    const int y = block().picker_y * kPreviewH / out_h() - kMarkerHalf;
    std::printf("color picker posx=%d,posy=%d\r\n", x, y);
    marker_move(x, y);
}

// Moves the marker alone, from preview coordinates; the stored position and the reference colour
// stay unchanged.
void page_chroma_key_marker_place_at(int x, int y) {
    marker_move(clamp(x, 0, kTouchMaxX) - kMarkerHalf, clamp(y, 0, kTouchMaxY) - kMarkerHalf);
}

void page_chroma_key_picker_switch_refresh() {
    set_checked(ui().chroma_key_picker_sw, g.picking);
}

void page_chroma_key_swatch_refresh() {
    if (!ui().chroma_key_color_cont) return;
    lv_obj_set_style_bg_color(ui().chroma_key_color_cont, lv_color_hex(chroma_refer_color_word()),
                              0);
    // The fill must be opaque, or what lies behind would mix into the colour shown.
    lv_obj_set_style_bg_opa(ui().chroma_key_color_cont, LV_OPA_COVER, 0);
}

void page_chroma_key_range_set(int v) {
    set_scaled(false, v);
}

void page_chroma_key_spill_set(int v) {
    set_scaled(true, v);
}

void page_chroma_key_smooth_set(int s) {
    g.smooth = clamp(s, kSmoothMin, kSmoothMax);
    // 100 on the page is 8192 in the mixer, so 50 is sent as 4096. The page value is clamped
    // before the conversion.
    SetChromaKeyEdgeSmooth(g.smooth * kSmoothMixerUnit / kScaleMax);
}

int page_chroma_key_smooth() {
    return g.smooth;
}

void page_chroma_key_smooth_refresh(lv_obj_t* slider, lv_obj_t* label) {
    if (slider) {
        // The range goes first, because LVGL limits a new value to the range in force at that
        // time.
        lv_slider_set_range(slider, kSmoothMin, kSmoothMax);
        lv_slider_set_value(slider, g.smooth, LV_ANIM_OFF);
    }
    if (label) {
        char text[5];  // "-280" and its end
        std::snprintf(text, sizeof text, "%d", g.smooth);
        lv_label_set_text(label, text);
    }
}

void page_chroma_key_smooth_step(int plus, int step) {
    // Clamped here as well as in page_chroma_key_smooth_set, so the printed value is the one that
    // gets set.
    const int s = clamp(g.smooth + (plus ? step : -step), kSmoothMin, kSmoothMax);
    std::printf("slider set edge smooth =%d\r\n", s);
    page_chroma_key_smooth_set(s);
}

int page_chroma_key_step_size(int mode) {
    // Modes 0, 1 and 2 give 1, 10 and 20; a mode outside the table falls back to 1.
    return mode >= 0 && mode <= 2 ? kSteps[mode] : kSteps[0];
}

void page_chroma_key_picker_from_point(int px, int py) {
    lv_obj_t* area = ui().chroma_key_picker_area_cont;
    if (!area) return;
    lv_area_t a;
    lv_obj_get_coords(area, &a);
    // Screen coordinates become positions inside the area, held to the touch limits. With the area
    // at x1 = 100, a touch at 580 gives 480, stored as 960 for a width of 1920.
    const int x = clamp(px - a.x1, 0, kTouchMaxX);
    const int y = clamp(py - a.y1, 0, kTouchMaxY);
    int ox = 0, oy = 0;
    page_chroma_key_screen_to_output(x, y, &ox, &oy);
    // Stored before picker_changed, which places the marker from the settings.
    chroma_picker_pos_set(ox, oy);
    picker_changed();
}

void page_chroma_key_events_bind_once() {
    if (g.events_bound) return;
    // Set before binding, so later loads of the same screen return above.
    g.events_bound = true;
    bind_events();
}
