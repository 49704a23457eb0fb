// The PIP adjust screen and the panel keys that share its size and move operations.
#include <algorithm>
#include <cstdio>

#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_pip.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"

namespace {

// First step of an arrow press, and also the smallest step the panel keys may use.
constexpr int kStepPress = 4;
constexpr int kStepLong = 60;
constexpr int kStepRepeat = 100;
constexpr int kTicksPerStep = 3;

// Picks the rectangle that labels, arrows and resets work on. Loading the screen does not clear
// it, so the last mode comes back on the next visit.
int g_crop_mode = 0;
// State of one held arrow. A step of 0 means no press is running; ticks counts PRESSING events
// since the last change they caused.
struct ArrowState {
    int step = 0;
    int ticks = 0;
};
// One state for the four size arrows and one for the four position arrows.
ArrowState g_size, g_position;

bool adjust_shown() {
    lv_disp_t* d = lv_disp_get_default();
    return d && g_screen_set.pip_adjust_scr &&
           lv_disp_get_scr_act(d) == g_screen_set.pip_adjust_scr;
}

int edited_layer() {
    return selected_layer();
}

int source_width() {
    return page_pip_adjust_source_width();
}
int source_height() {
    return page_pip_adjust_source_height();
}
int out_w() {
    return settings_output_width();
}
int out_h() {
    return settings_output_height();
}

void label_fmt(lv_obj_t* label, int a, int b) {
    if (label) lv_label_set_text_fmt(label, "%d,%d", a, b);
}

// Follows the screen's mode, not the rectangle last changed: a home screen key in CROP mode
// changes the scale rectangle while this label goes on showing the crop size.
void size_label() {
    if (g_crop_mode)
        label_fmt(g_screen_set.pip_adjust_size_value_label, sel_layer_crop_w_get(),
                  sel_layer_crop_h_get());
    else
        label_fmt(g_screen_set.pip_adjust_size_value_label, sel_layer_scale_w_get(),
                  sel_layer_scale_h_get());
}
void position_label() {
    if (g_crop_mode)
        label_fmt(g_screen_set.pip_adjust_position_value_label, sel_layer_crop_x_get(),
                  sel_layer_crop_y_get());
    else
        label_fmt(g_screen_set.pip_adjust_position_value_label, sel_layer_scale_x_get(),
                  sel_layer_scale_y_get());
}

// Works on what is already stored, so callers set the new rectangle first and call this last.
void send_and_apply() {
    layer_geometry_send(edited_layer());
    layer_apply_change();
}

bool crop_on(int crop_allowed) {
    return crop_allowed && g_crop_mode;
}

// One decrease on the crop or scale rectangle: sizes stay at least 1, positions at least 0; the
// label of the quantity is redrawn, nothing is sent.
void decrease(PipQuantity quantity, int step, bool crop) {
    switch (quantity) {
        case PipQuantity::Width:
            // The bound applies to the result, not the step: a width of 50 with a step of 100
            // becomes 1.
            crop ? sel_layer_crop_w_set(std::max(1, sel_layer_crop_w_get() - step))
                 : sel_layer_scale_w_set(std::max(1, sel_layer_scale_w_get() - step));
            size_label();
            break;
        case PipQuantity::Height:
            crop ? sel_layer_crop_h_set(std::max(1, sel_layer_crop_h_get() - step))
                 : sel_layer_scale_h_set(std::max(1, sel_layer_scale_h_get() - step));
            size_label();
            break;
        case PipQuantity::X:
            crop ? sel_layer_crop_x_set(std::max(0, sel_layer_crop_x_get() - step))
                 : sel_layer_scale_x_set(std::max(0, sel_layer_scale_x_get() - step));
            position_label();
            break;
        case PipQuantity::Y:
            crop ? sel_layer_crop_y_set(std::max(0, sel_layer_crop_y_get() - step))
                 : sel_layer_scale_y_set(std::max(0, sel_layer_scale_y_get() - step));
            position_label();
            break;
    }
}

// One size change by arrow (0 up, 1 left, 2 down, 3 right) on the rectangle of the mode.
void size_change(int which, int step, bool crop) {
    // Up and left shrink, down and right grow; the top left corner stays where it is.
    if (which == 0) decrease(PipQuantity::Height, step, crop);
    if (which == 1) decrease(PipQuantity::Width, step, crop);
    if (crop) {
        const int w = sel_layer_crop_w_get(), h = sel_layer_crop_h_get();
        // The crop may grow only as far as the source reaches beyond its corner. With a source
        // width of 1920, x 400 and width 1500, a step of 60 gives min(1560, 1520) = 1520.
        if (which == 2)
            sel_layer_crop_h_set(std::min(h + step, source_height() - sel_layer_crop_y_get()));
        if (which == 3)
            sel_layer_crop_w_set(std::min(w + step, source_width() - sel_layer_crop_x_get()));
    } else {
        const int w = sel_layer_scale_w_get(), h = sel_layer_scale_h_get();
        // The scale rectangle is bounded by the output size alone, without regard to its position,
        // so it may reach past the output's edge.
        if (which == 2) sel_layer_scale_h_set(std::min(h + step, out_h()));
        if (which == 3) sel_layer_scale_w_set(std::min(w + step, out_w()));
    }
    // Runs even when a bound left the size unchanged, so an arrow held at its limit keeps sending.
    size_label();
    send_and_apply();
}

// One position change by direction (0 up, 1 left, 2 down, 3 right).
void position_change(int which, int step, bool crop) {
    if (which == 0) decrease(PipQuantity::Y, step, crop);
    if (which == 1) decrease(PipQuantity::X, step, crop);
    if (crop) {
        const int x = sel_layer_crop_x_get(), y = sel_layer_crop_y_get();
        if (which == 2) {
            // The crop must stay inside the source. With height 1080, crop height 800 and y 250, a
            // step of 60 would give 310, so y stops at the limit of 280. The outer max covers a
            // crop taller than the source, where the limit is negative, and puts y at 0.
            const int limit = source_height() - sel_layer_crop_h_get();
            sel_layer_crop_y_set(std::max(0, y + step > limit ? limit : y + step));
        }
        if (which == 3) {
            const int limit = source_width() - sel_layer_crop_w_get();
            sel_layer_crop_x_set(std::max(0, x + step > limit ? limit : x + step));
        }
    } else {
        const int x = sel_layer_scale_x_get(), y = sel_layer_scale_y_get();
        // Here the bound is the output size itself, so the rectangle can be moved until its corner
        // lies on the far edge, with nothing left in view.
        if (which == 2) sel_layer_scale_y_set(std::min(y + step, out_h()));
        if (which == 3) sel_layer_scale_x_set(std::min(x + step, out_w()));
    }
    position_label();
    send_and_apply();
}

// Held arrows: 4 at the press, then every third PRESSING with the current step; 60 from the
// long press, 100 from its first repeat; a release ends it.
void arrow_event(lv_event_t* e, ArrowState& st, void (*change)(int, int, bool), int which) {
    switch (lv_event_get_code(e)) {
        case LV_EVENT_PRESSED:
            st.step = kStepPress;
            st.ticks = 0;
            change(which, st.step, g_crop_mode != 0);
            break;
        case LV_EVENT_PRESSING:
            // The step test ignores PRESSING events outside a running press. Ticks go 1, 2, 3, and
            // the third one makes the change and starts the count again.
            if (st.step > 0 && ++st.ticks >= kTicksPerStep) {
                st.ticks = 0;
                change(which, st.step, g_crop_mode != 0);
            }
            break;
        case LV_EVENT_LONG_PRESSED:
            // Changes at once and leaves ticks alone; the PRESSING events that follow go on with
            // the larger step.
            st.step = kStepLong;
            change(which, st.step, g_crop_mode != 0);
            break;
        case LV_EVENT_LONG_PRESSED_REPEAT:
            st.step = kStepRepeat;
            change(which, st.step, g_crop_mode != 0);
            break;
        // Both events may come for the same press; clearing twice does no harm.
        case LV_EVENT_CLICKED:
        case LV_EVENT_RELEASED:
            st.step = 0;
            st.ticks = 0;
            break;
        default:
            break;
    }
}

// The active mode is green with white text, the other grey with dark text. A missing label skips
// just the text colour.
void mode_button(lv_obj_t* b, lv_obj_t* label, bool active) {
    if (!b) return;
    lv_obj_set_style_bg_color(b, lv_color_hex(active ? 0x21CB7F : 0x616161), 0);
    lv_obj_set_style_bg_opa(b, LV_OPA_COVER, 0);
    if (label) lv_obj_set_style_text_color(label, lv_color_hex(active ? 0xFFFFFF : 0x292929), 0);
}

// These values are tied to the focused state, so the button's normal look is untouched.
void focus_green(lv_obj_t* o) {
    if (!o) return;
    lv_obj_set_style_border_color(o, lv_color_hex(0x21CB7F), LV_STATE_FOCUSED);
    lv_obj_set_style_border_width(o, 5, LV_STATE_FOCUSED);
    lv_obj_set_style_radius(o, 15, LV_STATE_FOCUSED);
}

void restyle_and_group() {
    ScreenSet& s = g_screen_set;
    for (lv_obj_t* o : {s.pip_adjust_back_btn, s.pip_adjust_reset_imgbtn, s.pip_adjust_full_imgbtn,
                        s.pip_adjust_9_16_imgbtn, s.pip_adjust_layer_imgbtn}) {
        if (!o) continue;
        gui_style_focus_ring(o);
        // Set after the focus ring so that this radius is the one that stays.
        lv_obj_set_style_radius(o, 90, LV_STATE_FOCUSED);
    }
    for (lv_obj_t* o :
         {s.pip_adjust_size_up_imgbtn, s.pip_adjust_size_left_imgbtn, s.pip_adjust_size_down_imgbtn,
          s.pip_adjust_size_right_imgbtn, s.pip_adjust_position_up_imgbtn,
          s.pip_adjust_position_left_imgbtn, s.pip_adjust_position_down_imgbtn,
          s.pip_adjust_position_right_imgbtn, s.pip_adjust_scale_btn, s.pip_adjust_crop_btn})
        focus_green(o);
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    // Takes out whatever an earlier screen left in the shared default group. The list below is in
    // focus order, which differs from the styling order above.
    lv_group_remove_all_objs(g);
    for (lv_obj_t* o :
         {s.pip_adjust_back_btn, s.pip_adjust_size_up_imgbtn, s.pip_adjust_size_left_imgbtn,
          s.pip_adjust_size_down_imgbtn, s.pip_adjust_size_right_imgbtn, s.pip_adjust_reset_imgbtn,
          s.pip_adjust_scale_btn, s.pip_adjust_crop_btn, s.pip_adjust_9_16_imgbtn,
          s.pip_adjust_full_imgbtn, s.pip_adjust_position_up_imgbtn,
          s.pip_adjust_position_left_imgbtn, s.pip_adjust_position_down_imgbtn,
          s.pip_adjust_position_right_imgbtn, s.pip_adjust_layer_imgbtn})
        if (o) lv_group_add_obj(g, o);
}

// Shared end of the three resets, run once the stored rectangle has changed. Both labels are
// redrawn because a reset may alter position as well as size.
void after_reset() {
    position_label();
    size_label();
    send_and_apply();
}

}  // namespace

float page_pip_adjust_ratio(int height, int width, int shape_height, int shape_width) {
    // Both sides must be positive, else the given shape decides: height 0 with the shape 1080 by
    // 1920 gives 0.5625.
    if (height > 0 && width > 0) return static_cast<float>(height) / static_cast<float>(width);
    if (shape_height > 0 && shape_width > 0)
        return static_cast<float>(shape_height) / static_cast<float>(shape_width);
    return 1.0f;
}

// An input that reports no size counts as 1920 x 1080.
int page_pip_adjust_source_width() {
    // Looked up through the edited layer on each call, so the crop bounds follow a change of layer
    // or input.
    const int w = input_width_get(pst_layer_input_get(edited_layer()));
    return w > 0 ? w : 1920;
}
int page_pip_adjust_source_height() {
    const int h = input_height_get(pst_layer_input_get(edited_layer()));
    return h > 0 ? h : 1080;
}

void page_pip_adjust_decrease(PipQuantity quantity, int step) {
    decrease(quantity, step, g_crop_mode != 0);
}

void page_pip_adjust_refresh() {
    page_pip_adjust_update_sel_layer_ui();
    // Setting the mode it already has is what redraws the two mode buttons and both labels.
    page_pip_adjust_mode_set(g_crop_mode);
}

int page_pip_adjust_key_up(int value) {
    return value;
}
int page_pip_adjust_key_down(int value) {
    return value;
}

// Clears the variables only; nothing on the screen is redrawn.
void page_pip_reset() {
    g_crop_mode = 0;
    g_size = ArrowState{};
    g_position = ArrowState{};
}

int page_pip_adjust_mode_get() {
    return g_crop_mode;
}

void page_pip_adjust_mode_set(int crop) {
    // Any nonzero value is stored as 1, so the mode can be handed on as a plain 0 or 1.
    g_crop_mode = crop ? 1 : 0;
    ScreenSet& s = g_screen_set;
    mode_button(s.pip_adjust_scale_btn, s.pip_adjust_scale_btn_label, g_crop_mode == 0);
    mode_button(s.pip_adjust_crop_btn, s.pip_adjust_crop_btn_label, g_crop_mode != 0);
    position_label();
    size_label();
}

void page_pip_adjust_update_sel_layer_ui() {
    int layer = selected_layer_stored();
    std::printf("1111---%s--layer=%d\r\n", __func__, layer);
    // The button has images for two layers only. A stored selection above 1 is written back as 1,
    // so this redraw can change the selection, not just show it.
    if (layer > 1) {
        selected_layer_set(1);
        layer = 1;
    }
    std::printf("222---%s--layer=%d\r\n", __func__, layer);
    lv_obj_t* b = g_screen_set.pip_adjust_layer_imgbtn;
    if (!b) return;
    const lv_img_dsc_t* first = &img_auto_light_120;
    const lv_img_dsc_t* second = &img_pip_adjust_layer_b;
    // The pressed image is the other layer's, so a press previews the switch. Only the middle
    // image is given; the left and right ones stay null.
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_RELEASED, nullptr, layer == 0 ? first : second, nullptr);
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_PRESSED, nullptr, layer == 0 ? second : first, nullptr);
}

void page_pip_adjust_refresh_if_shown() {
    page_calls_note("page_pip_adjust_refresh_if_shown");
    if (adjust_shown()) page_pip_adjust_update_sel_layer_ui();
}

void page_pip_adjust_set_layer_event() {
    std::printf("==dbg %s,%d --\n", __func__, __LINE__);
    // With PIP active this toggles: 1 becomes 0 and anything else becomes 1. Without PIP, layer 0
    // is always taken.
    const int layer = pst_pip_active() ? (selected_layer_stored() == 1 ? 0 : 1) : 0;
    std::printf("==dbg %s,%d --\n", __func__, __LINE__);
    // The selection must change before the redraws below, since the labels read the rectangle of
    // the selected layer.
    selected_layer_set(layer);
    page_pip_adjust_update_sel_layer_ui();
    position_label();
    size_label();
}

void page_pip_adjust_loaded() {
    // Comes first, because the button and labels drawn next read the selection.
    selected_layer_set(selected_layer_in_pip());
    page_pip_adjust_update_sel_layer_ui();
    page_pip_adjust_mode_set(g_crop_mode);
    restyle_and_group();
}

void page_pip_adjust_unloaded() {}

void page_pip_adjust_size_arrow(lv_event_t* e, int which) {
    arrow_event(e, g_size, size_change, which);
}
void page_pip_adjust_position_arrow(lv_event_t* e, int which) {
    arrow_event(e, g_position, position_change, which);
}

void page_pip_adjust_reset_rect() {
    // The reset gets the current mode, then after_reset shows and sends the result.
    sel_layer_reset_rect(g_crop_mode);
    after_reset();
}
void page_pip_adjust_reset_center() {
    Live_ResetLayerCenter(g_crop_mode);
    after_reset();
}
void page_pip_adjust_reset_scale_crop() {
    sel_layer_reset_scale_crop(g_crop_mode);
    after_reset();
}

namespace {

// The size keys keep the aspect ratio of the rectangle (crop) or of the output (scale).
void size_key(int crop_allowed, int step, int sign) {
    // Raises small steps to 4, so a step of 1 still makes a visible change.
    step = std::max(step, kStepPress);
    if (crop_on(crop_allowed)) {
        // Taken before the size changes, and again at each key press, from the whole numbers
        // stored then.
        const float ratio = page_pip_adjust_ratio(sel_layer_crop_h_get(), sel_layer_crop_w_get(),
                                                  source_height(), source_width());
        int w = sel_layer_crop_w_get() + sign * step;
        // Uses the width before it is bounded. A 1600 x 900 crop has ratio 0.5625; one step of 60
        // up gives 1660 and 933.75, cut to 933.
        int h = static_cast<int>(w * ratio);
        // Width and height are bounded separately, so the ratio holds only until one of them meets
        // an edge of the source.
        w = std::max(1, std::min(w, source_width() - sel_layer_crop_x_get()));
        h = std::max(1, std::min(h, source_height() - sel_layer_crop_y_get()));
        if (sign < 0) std::printf("crop up-%d,%d,step=%d,ratio=%f\r\n", w, h, step, ratio);
        sel_layer_crop_w_set(w);
        sel_layer_crop_h_set(h);
    } else {
        // The output's shape, not the rectangle's, so the first key press brings an odd shape back
        // to it: on a 1920 x 1080 output, 1000 x 1000 with a step of 4 down becomes 996 x 560.
        const float ratio = page_pip_adjust_ratio(out_h(), out_w(), 1080, 1920);
        const int wanted = sel_layer_scale_w_get() + sign * step;
        // The wanted width may fall below zero: width 2 less a step of 4 gives -2, and both sides
        // end at 1.
        const int w = std::max(1, std::min(wanted, out_w()));
        const int h = std::max(1, std::min(static_cast<int>(wanted * ratio), out_h()));
        if (sign < 0) std::printf("scale up-%d,%d,step=%d,ratio=%f\r\n", w, h, step, ratio);
        sel_layer_scale_w_set(w);
        sel_layer_scale_h_set(h);
    }
    size_label();
    send_and_apply();
}

void move_key(int crop_allowed, int step, int which) {
    // Shares the arrows' path but passes its own crop flag, so keys that do not allow cropping
    // move the scale rectangle even in CROP mode.
    position_change(which, std::max(step, kStepPress), crop_on(crop_allowed));
}

}  // namespace

void page_pip_adjust_size_down(int crop_allowed, int step) {
    page_calls_note("page_pip_adjust_size_down", crop_allowed, step);
    // The sign is the only difference between the two size keys; the step is raised to its minimum
    // before the sign is applied.
    size_key(crop_allowed, step, -1);
}
void page_pip_adjust_size_up(int crop_allowed, int step) {
    page_calls_note("page_pip_adjust_size_up", crop_allowed, step);
    size_key(crop_allowed, step, +1);
}
void page_pip_adjust_move_up(int crop_allowed, int step) {
    page_calls_note("page_pip_adjust_move_up", crop_allowed, step);
    move_key(crop_allowed, step, 0);
}
void page_pip_adjust_move_left(int crop_allowed, int step) {
    page_calls_note("page_pip_adjust_move_left", crop_allowed, step);
    move_key(crop_allowed, step, 1);
}
void page_pip_adjust_move_down(int crop_allowed, int step) {
    page_calls_note("page_pip_adjust_move_down", crop_allowed, step);
    // Direction 2 adds to y, which grows downwards, so down and right are the moves that need the
    // upper bounds in position_change.
    move_key(crop_allowed, step, 2);
}
void page_pip_adjust_move_right(int crop_allowed, int step) {
    page_calls_note("page_pip_adjust_move_right", crop_allowed, step);
    move_key(crop_allowed, step, 3);
}
