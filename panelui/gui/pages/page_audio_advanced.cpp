/*
 * Turns the microphone screen's widget events into setting changes and paints the result back from
 * those settings. The handlers work on the source selected in page_audio, read afresh through
 * source(), so the arrows only change that selection and rebuild the left side. Focusing a menu
 * button shows and refreshes its right panel; clicking it moves the default LVGL group onto that
 * panel's widgets. The right_entered flag says which side the group holds, and a type or gain
 * click made too early uses it to enter the Gain panel first. Type and gain edits end by starting
 * the dirty timer, while an effect button stores its type and loads the effect page.
 */
#include "panelui/gui/pages/page_audio_advanced.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/runtime/soft_timers.h"

namespace {

constexpr uint32_t kIndicatorOn = 0x21CB7F;
constexpr uint32_t kIndicatorOff = 0x292929;
// LINE IN's channel in the mixer, the same number channel() gives for source 6.
constexpr int kLineInChannel = 2;
constexpr int kPortGainEnable = 0;
// The value variable holds hundredths of a dB, so -60 dB is stored as -6000.
constexpr int kPortGainValue = 2;
constexpr int kTextLineIn = 58;

// Outlives a visit to the screen: the effect page reads effect_type from here, and the focus to
// restore waits here until the next load.
struct AdvancedPageMemory {
    // True while the default group holds a right panel's widgets; the functions that refill the
    // group set it in the same step.
    bool right_entered = false;
    // Used once by the next load and then cleared; null means the Gain button.
    lv_obj_t* focus_on_return = nullptr;
    int effect_type = kAudioEffectEq;
};
AdvancedPageMemory g_advanced;

ScreenSet* advanced_ui() {
    return &g_screen_set;
}

// The selected source as this page works on it: MIC 1, MIC 2 or LINE IN (others count as MIC 1).
int source() {
    const int s = page_audio_selected_input_get();
    // The fallback keeps channel() within 0-2: OUTPUT (11) becomes 4 and so works on channel 0.
    return s >= 4 && s <= 6 ? s : 4;
}
// Sources 4, 5 and 6 become channels 0, 1 and 2, the index the effect, phantom power and noise
// reduction calls take.
int channel() {
    return source() - 4;
}
bool line_in() {
    return source() == kAudioSourceLineIn;
}

using widget_state::show;
// Looks at the widget's own hidden flag, not at its parents; null counts as not shown.
bool shown(const lv_obj_t* obj) {
    return obj && !lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

void indicator(lv_obj_t* box, bool on) {
    if (box)
        lv_obj_set_style_bg_color(box, lv_color_hex(on ? kIndicatorOn : kIndicatorOff),
                                  LV_PART_MAIN | LV_STATE_DEFAULT);
}

// Replaces the default group's content. The list order is the order the encoder walks, null
// widgets are skipped, and LVGL focuses the first widget added to an empty group, which sends it a
// FOCUSED event.
void group_fill(std::initializer_list<lv_obj_t*> objs) {
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    lv_group_remove_all_objs(g);
    for (lv_obj_t* o : objs)
        if (o) lv_group_add_obj(g, o);
}

// A widget outside any group is passed over, so the group has to be filled before its widget is
// focused.
void focus(lv_obj_t* obj) {
    if (obj && lv_obj_get_group(obj)) lv_group_focus_obj(obj);
}

void advanced_dirty_timer_arm() {
    soft_timer_start(audio_board_dirty_timer_cb, kAudioDirtyDelayMs);
}

void title_set() {
    lv_obj_t* title = advanced_ui()->audio_advanced_channel_label;
    if (!title) return;
    const int s = source();
    lv_label_set_text(title, s == 4 ? "MIC 1" : s == 5 ? "MIC 2" : lang_text(kTextLineIn));
}

// Both buttons go back to normal before one is marked, so at most one looks selected.
void left_styles_reset() {
    gui_style_normal(advanced_ui()->audio_advanced_gain_btn);
    gui_style_normal(advanced_ui()->audio_advanced_effects_btn);
}

// The left panel's group; the right panel is left.
void left_group() {
    ScreenSet* u = advanced_ui();
    group_fill({u->audio_advanced_gain_btn, u->audio_advanced_effects_btn,
                u->audio_advanced_right_btn, u->audio_advanced_left_btn,
                u->audio_advanced_back_btn});
    // Cleared together with the group change, because gain_take_over() trusts the flag to describe
    // the group.
    g_advanced.right_entered = false;
}

// Rebuilds the left side for the current source; callers then choose the focus themselves.
void left_reset() {
    left_styles_reset();
    left_group();
    title_set();
}

// Moves the group only. The panel itself was made visible by the Gain button's FOCUSED event.
void gain_panel_enter() {
    ScreenSet* u = advanced_ui();
    left_styles_reset();
    gui_style_selected(u->audio_advanced_gain_btn);
    // LINE IN has no microphone type, so its group starts at the minus button.
    if (line_in())
        group_fill({u->audio_advanced_gain_minus_imgbtn, u->audio_advanced_gain_plus_imgbtn,
                    u->audio_advanced_gain_back_btn});
    else
        group_fill({u->audio_advanced_condenser_btn, u->audio_advanced_dynamic_btn,
                    u->audio_advanced_instrument_btn, u->audio_advanced_gain_minus_imgbtn,
                    u->audio_advanced_gain_plus_imgbtn, u->audio_advanced_gain_back_btn});
    g_advanced.right_entered = true;
}

void effects_panel_enter() {
    ScreenSet* u = advanced_ui();
    left_styles_reset();
    gui_style_selected(u->audio_advanced_effects_btn);
    // The noise reduction button is listed for LINE IN as well; it is hidden then, and LVGL steps
    // over hidden widgets when the focus moves.
    group_fill({u->audio_advanced_eq_btn, u->audio_advanced_echo_btn, u->audio_advanced_voice_btn,
                u->audio_advanced_reverb_btn, u->audio_advanced_denoise_btn,
                u->audio_advanced_effects_back_btn});
    g_advanced.right_entered = true;
}

// A right-panel widget used before the Gain panel was entered: enter it, keep the focus there.
void gain_take_over(lv_obj_t* target) {
    // Once inside, refilling the group would only throw the focus back to its first widget.
    if (g_advanced.right_entered) return;
    gain_panel_enter();
    // Filling the group has just focused its first widget, so the clicked one is focused
    // afterwards.
    focus(target);
}

// Stored types are 2 condenser, 1 dynamic and 0 instrument; at most one box lights, and an unknown
// type lights none.
void type_indicators_refresh() {
    ScreenSet* u = advanced_ui();
    const int type = audio_input_type_get(source());
    std::printf("--%s--inport =%d,type=%d\r\n", "page_audio_advanced_set_gain_btn_bg_color",
                source(), type);
    indicator(u->audio_advanced_condenser_cont, type == 2);
    indicator(u->audio_advanced_dynamic_cont, type == 1);
    indicator(u->audio_advanced_instrument_cont, type == 0);
}

void gain_label_refresh() {
    // The longest int with its sign, " dB" and the terminator take 15 bytes, so 24 are enough.
    char text[24];
    page_audio_advanced_gain_text(text, sizeof text);
    if (advanced_ui()->audio_advanced_gain_value_label)
        lv_label_set_text(advanced_ui()->audio_advanced_gain_value_label, text);
}

}  // namespace

// The number is kept unchecked; the effect page treats a type outside 1-5 as the equaliser.
void page_audio_effect_type_set(int type) {
    g_advanced.effect_type = type;
}
int page_audio_effect_type_get() {
    return g_advanced.effect_type;
}

// Runs 4, 5, 6 and back to 4; any other number also leads to 4.
int page_audio_advanced_next_source(int s) {
    return s == 4 ? 5 : s == 5 ? 6 : 4;
}
// Runs 4, 6, 5 and back to 4; the last branch takes 6 and any other number.
int page_audio_advanced_prev_source(int s) {
    return s == 4 ? 6 : s == 5 ? 4 : 5;
}

void page_audio_advanced_gain_text(char* out, int size) {
    // The division drops the fraction towards zero, so a stored -1250 reads -12 dB. A microphone
    // step is worth 3 dB, so step 15 reads 45 dB.
    const int db = line_in() ? audio_gain_var_get(kLineInChannel, kPortGainValue) / 100
                             : audio_mic_gain_get(source()) * 3;
    std::snprintf(out, static_cast<size_t>(size), "%d dB", db);
}

// The microphone and LINE IN boxes exclude each other; the type lamps are refreshed for
// microphones only.
void page_audio_advanced_gain_refresh() {
    ScreenSet* u = advanced_ui();
    show(u->audio_advanced_mic_type_cont, !line_in());
    show(u->audio_advanced_line_in_cont, line_in());
    if (!line_in()) type_indicators_refresh();
    gain_label_refresh();
}

void page_audio_advanced_effects_refresh() {
    ScreenSet* u = advanced_ui();
    const int ch = channel();
    for (lv_obj_t* o : {u->audio_advanced_denoise_btn, u->audio_advanced_denoise_label,
                        u->audio_advanced_denoise_cont, u->audio_advanced_denoise_img})
        show(o, !line_in());
    // Variable 0 is the on switch of each of these effects; the equaliser keeps its own under band
    // 0.
    const int eq = audio_eq_var_get(ch, 0, 0);
    const int echo = audio_echo_var_get(ch, 0);
    const int voice = audio_voice_change_var_get(ch, 0);
    const int reverb = audio_reverb_var_get(ch, 0);
    // Noise reduction exists per microphone, so the board is not asked about channel 2 and LINE IN
    // reads as off.
    const int denoise = line_in() ? 0 : audio_board_denoise_enable_get(ch);
    std::printf("--EQ[%d]---enable=%d\r\n", ch, eq);
    std::printf("--ECHO[%d]---enable=%d\r\n", ch, echo);
    std::printf("--VOICE CHG[%d]---enable=%d\r\n", ch, voice);
    std::printf("--REVERB[%d]---enable=%d\r\n", ch, reverb);
    std::printf("--DENOISE[%d]---enable=%d\r\n", ch, denoise);
    indicator(u->audio_advanced_eq_cont, eq != 0);
    indicator(u->audio_advanced_echo_cont, echo != 0);
    indicator(u->audio_advanced_voice_cont, voice != 0);
    indicator(u->audio_advanced_reverb_cont, reverb != 0);
    indicator(u->audio_advanced_denoise_cont, denoise != 0);
}

// Styles come first and the focus last, because focusing a menu button is what fills the right
// panel.
void page_audio_advanced_loaded() {
    ScreenSet* u = advanced_ui();
    for (lv_obj_t* o :
         {u->audio_advanced_gain_btn, u->audio_advanced_effects_btn, u->audio_advanced_right_btn,
          u->audio_advanced_left_btn, u->audio_advanced_back_btn, u->audio_advanced_condenser_btn,
          u->audio_advanced_dynamic_btn, u->audio_advanced_instrument_btn,
          u->audio_advanced_gain_minus_imgbtn, u->audio_advanced_gain_plus_imgbtn,
          u->audio_advanced_gain_back_btn, u->audio_advanced_eq_btn, u->audio_advanced_echo_btn,
          u->audio_advanced_voice_btn, u->audio_advanced_reverb_btn, u->audio_advanced_denoise_btn,
          u->audio_advanced_effects_back_btn})
        gui_style_focus_ring(o);
    // Indicator boxes and pictures only show; the buttons over them take the touches.
    for (lv_obj_t* o : {u->audio_advanced_condenser_cont,  u->audio_advanced_dynamic_cont,
                        u->audio_advanced_instrument_cont, u->audio_advanced_line_in_tile_cont,
                        u->audio_advanced_eq_cont,         u->audio_advanced_echo_cont,
                        u->audio_advanced_voice_cont,      u->audio_advanced_reverb_cont,
                        u->audio_advanced_denoise_cont,    u->audio_advanced_condenser_img,
                        u->audio_advanced_dynamic_img,     u->audio_advanced_instrument_img,
                        u->audio_advanced_line_in_img,     u->audio_advanced_eq_img,
                        u->audio_advanced_echo_img,        u->audio_advanced_voice_img,
                        u->audio_advanced_reverb_img,      u->audio_advanced_denoise_img,
                        u->audio_advanced_gain_arrow_img,  u->audio_advanced_effects_arrow_img,
                        u->audio_advanced_right_img,       u->audio_advanced_left_img})
        if (o) lv_obj_clear_flag(o, LV_OBJ_FLAG_CLICKABLE);
    for (lv_obj_t* o :
         {u->audio_advanced_condenser_btn, u->audio_advanced_dynamic_btn,
          u->audio_advanced_instrument_btn, u->audio_advanced_eq_btn, u->audio_advanced_echo_btn,
          u->audio_advanced_voice_btn, u->audio_advanced_reverb_btn, u->audio_advanced_denoise_btn})
        if (o) lv_obj_set_style_radius(o, 20, LV_PART_MAIN | LV_STATE_FOCUSED);
    // After the effect page this is the Advanced button, so its panel comes back with the enables
    // read again; otherwise the page starts on Gain.
    lv_obj_t* target =
        g_advanced.focus_on_return ? g_advanced.focus_on_return : u->audio_advanced_gain_btn;
    // Forgotten at once, so a later ordinary visit starts on the Gain button again.
    g_advanced.focus_on_return = nullptr;
    page_audio_advanced_left_reset_focus(target);
}

// The group is filled again at the next load, so the flag must not outlast the screen.
void page_audio_advanced_unloaded() {
    page_audio_advanced_right_entered_clear();
}

// Serves both menu buttons in two stages: focus previews the panel, a click moves the group into
// it. Other widgets are ignored.
void page_audio_advanced_menu_event(lv_event_t* e) {
    ScreenSet* u = advanced_ui();
    lv_obj_t* target = lv_event_get_target(e);
    const bool gain = target == u->audio_advanced_gain_btn;
    if (!gain && target != u->audio_advanced_effects_btn) return;
    if (lv_event_get_code(e) == LV_EVENT_FOCUSED) {
        show(u->audio_advanced_gain_cont, gain);
        show(u->audio_advanced_effects_cont, !gain);
        gain ? page_audio_advanced_gain_refresh() : page_audio_advanced_effects_refresh();
    } else if (lv_event_get_code(e) == LV_EVENT_CLICKED) {
        gain ? gain_panel_enter() : effects_panel_enter();
    }
}

void page_audio_advanced_source_event(lv_event_t* e) {
    ScreenSet* u = advanced_ui();
    lv_obj_t* target = lv_event_get_target(e);
    const bool next = target == u->audio_advanced_right_btn;
    if (!next && target != u->audio_advanced_left_btn) return;
    // Must be read before left_reset(): refilling the group focuses the Gain button, and its
    // FOCUSED event hides the effects panel.
    const bool advanced = shown(u->audio_advanced_effects_cont);
    const int s = source();
    page_audio_selected_input_set(next ? page_audio_advanced_next_source(s)
                                       : page_audio_advanced_prev_source(s));
    // Comes after the selection change, since the title is taken from the new source.
    left_reset();
    // Focusing the menu entry shows and refreshes its panel for the new source.
    focus(advanced ? u->audio_advanced_effects_btn : u->audio_advanced_gain_btn);
    // The focus returns to the arrow so that it can be pressed again; focusing an arrow leaves the
    // panels as they are.
    focus(target);
}

void page_audio_advanced_type_event(lv_event_t* e) {
    ScreenSet* u = advanced_ui();
    // LINE IN has no microphone type to set.
    if (line_in()) return;
    lv_obj_t* target = lv_event_get_target(e);
    const int s = source();
    const int ch = channel();
    if (target == u->audio_advanced_condenser_btn) {
        gain_take_over(target);
        // A condenser needs phantom power, so it goes on here, while the dynamic branch switches
        // it off. The type is set by source code (4 or 5), the board calls by channel (0 or 1).
        audio_input_type_set(s, 2);
        audio_board_phantom_power_set(ch, 1);
        audio_board_mic_mode_set(ch, 2);
    } else if (target == u->audio_advanced_dynamic_btn) {
        gain_take_over(target);
        audio_input_type_set(s, 1);
        audio_board_phantom_power_set(ch, 0);
        audio_board_mic_mode_set(ch, 2);
    } else if (target == u->audio_advanced_instrument_btn) {
        gain_take_over(target);
        audio_input_type_set(s, 0);
    } else {
        // A click from elsewhere changes nothing, so the dirty timer is not started either.
        return;
    }
    // Lamps and gain text are read back from the settings, not assumed from the click.
    type_indicators_refresh();
    gain_label_refresh();
    advanced_dirty_timer_arm();
}

void page_audio_advanced_gain_event(lv_event_t* e) {
    ScreenSet* u = advanced_ui();
    lv_obj_t* target = lv_event_get_target(e);
    const bool plus = target == u->audio_advanced_gain_plus_imgbtn;
    if (!plus && target != u->audio_advanced_gain_minus_imgbtn) return;
    gain_take_over(target);
    if (line_in()) {
        // Works in whole dB: a stored -1250 gives -12, plus makes it -11, and -1100 is written
        // back. The limits are -60 and 12 dB.
        int db = audio_gain_var_get(kLineInChannel, kPortGainValue) / 100;
        db = plus ? std::min(db + 1, kLineInGainMax) : std::max(db - 1, kLineInGainMin);
        AudioEffect_SetGainVar(kLineInChannel, kPortGainValue, db * 100);
        // The first gain edit also switches the port gain on when it was off.
        if (audio_gain_var_get(kLineInChannel, kPortGainEnable) == 0)
            AudioEffect_SetGainVar(kLineInChannel, kPortGainEnable, 1);
    } else {
        int step = audio_mic_gain_get(source());
        // Steps stay within 0-15, which the label shows as 0-45 dB.
        step = plus ? std::min(step + 1, kMicGainStepMax) : std::max(step - 1, 0);
        audio_mic_gain_set(source(), step);
    }
    gain_label_refresh();
    advanced_dirty_timer_arm();
}

void page_audio_advanced_effect_event(lv_event_t* e) {
    ScreenSet* u = advanced_ui();
    lv_obj_t* target = lv_event_get_target(e);
    // Effect types start at 1, so 0 is free to mean that no effect button was hit.
    int type = 0;
    if (target == u->audio_advanced_eq_btn) type = kAudioEffectEq;
    if (target == u->audio_advanced_echo_btn) type = kAudioEffectEcho;
    if (target == u->audio_advanced_voice_btn) type = kAudioEffectVoice;
    if (target == u->audio_advanced_reverb_btn) type = kAudioEffectReverb;
    if (target == u->audio_advanced_denoise_btn) type = kAudioEffectDenoise;
    if (type == 0) return;
    // The type has to be stored before the load, because the effect page reads it when its screen
    // is loaded.
    page_audio_effect_type_set(type);
    g_advanced.focus_on_return = u->audio_advanced_effects_btn;
    load_screen_animated(u, &u->audio_effect_scr, u->audio_effect_scr_del,
                         &u->audio_advanced_scr_del, setup_screen_audio_effect,
                         LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
}

void page_audio_advanced_panel_back(lv_event_t* e) {
    ScreenSet* u = advanced_ui();
    lv_obj_t* target = lv_event_get_target(e);
    // The left group is restored before focusing, as the menu buttons are not in the right panel's
    // group. The Back button that was clicked tells which menu entry to return to.
    left_styles_reset();
    left_group();
    focus(target == u->audio_advanced_effects_back_btn ? u->audio_advanced_effects_btn
                                                       : u->audio_advanced_gain_btn);
}

// The group is rebuilt first, so a left-panel widget can take the focus; a widget outside it
// leaves the focus on the first entry.
void page_audio_advanced_left_reset_focus(lv_obj_t* widget) {
    left_reset();
    focus(widget);
}

void page_audio_advanced_panel_enter(int which) {
    if (which == 0) gain_panel_enter();
    if (which == 1) effects_panel_enter();
}

void page_audio_advanced_right_entered_clear() {
    g_advanced.right_entered = false;
}

bool page_audio_advanced_right_entered() {
    return g_advanced.right_entered;
}

void page_audio_advanced_reset() {
    // The selected source is kept by page_audio and does not change here.
    g_advanced = AdvancedPageMemory{};
}
