// The effect page's screen: panels and tiles of the effect shown, the enables and covers, the
// held minus and plus buttons, the editing panel and the page's own callbacks.
#include "panelui/gui/pages/page_audio_effect.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "panelui/devices/device_hooks.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_advanced.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/runtime/soft_timers.h"

namespace {

using widget_state::text;

using S = ScreenSet;

// One tile's widgets as pointers to ScreenSet members, not as widgets. The table can then be
// constant, and each lookup finds the widget the screen set holds at that moment.
struct Tile {
    lv_obj_t* S::*cont;
    lv_obj_t* S::*minus;
    lv_obj_t* S::*plus;
    lv_obj_t* S::*arc;
    lv_obj_t* S::*value;
    lv_obj_t* S::*name;
    lv_obj_t* S::*ring;
};
// Pastes the tile number into the member names: AUDIO_TILE(3) starts with audio_effect_item3_cont.
#define AUDIO_TILE(n)                                                                      \
    Tile {                                                                                 \
        &S::audio_effect_item##n##_cont, &S::audio_effect_item##n##_minus_imgbtn,          \
            &S::audio_effect_item##n##_plus_imgbtn, &S::audio_effect_item##n##_arc,        \
            &S::audio_effect_item##n##_value_label, &S::audio_effect_item##n##_name_label, \
            &S::audio_effect_item##n##_btn                                                 \
    }
// Items are numbered from 1, so item n is entry n - 1.
const Tile kTiles[kAudioEffectItems] = {AUDIO_TILE(1), AUDIO_TILE(2), AUDIO_TILE(3),
                                        AUDIO_TILE(4), AUDIO_TILE(5), AUDIO_TILE(6)};
#undef AUDIO_TILE

// Equaliser band of each H, M, L button and the tiles (1-based) under its cover.
struct Band {
    lv_obj_t* S::*button;
    lv_obj_t* S::*veil;
    int band;
    int tiles[2];
};
// Bands count upwards from low: L is 0, M is 1 and H is 2. Each band owns two tiles, so the cover
// of M lies over tiles 2 and 5.
const Band kBands[] = {
    {&S::audio_effect_band_h_btn, &S::audio_effect_band_h_veil_cont, 2, {1, 4}},
    {&S::audio_effect_band_m_btn, &S::audio_effect_band_m_veil_cont, 1, {2, 5}},
    {&S::audio_effect_band_l_btn, &S::audio_effect_band_l_veil_cont, 0, {3, 6}},
};
// Equaliser variable 3 switches a single band; variable 0 with band 0 switches the whole
// equaliser.
constexpr int kBandEnable = 3;
// Types run from 1 to 5, so the titles are texts 70 to 74.
constexpr int kTitleFirst = 69;  // + type: "Equalizer" .. "Noise Reduction"

// What the page remembers between events; the effect type is kept by the microphone page instead.
struct PageState {
    // 0 for a fresh press, 1 after a long press, 2 once the long press repeats; it selects the
    // step size.
    int speed_level = 0;
    // PRESSING events since the last step, counted apart for minus and plus.
    int minus_count = 0;
    int plus_count = 0;
    // The item open in the editing panel, 0 when none is.
    int panel_item = 0;
    lv_obj_t* handlers_on = nullptr;  // the screen whose widgets carry the page's handlers
};
PageState g_effect;

ScreenSet* effect_ui() {
    return &g_screen_set;
}
using TileField = lv_obj_t* S::*Tile::*;
lv_obj_t* tile_widget(int item, TileField field) {
    // The inner .* picks the column of the tile table, the outer ->* the widget in the screen set.
    // Items outside 1-6 give null, which the helpers here accept.
    return item >= 1 && item <= kAudioEffectItems ? effect_ui()->*(kTiles[item - 1].*field)
                                                  : nullptr;
}

// A type outside 1-5 counts as the equaliser, so the switches and the title text stay in range.
int type_now() {
    const int t = page_audio_effect_type_get();
    return t >= kAudioEffectEq && t <= kAudioEffectDenoise ? t : kAudioEffectEq;
}
bool effect_line_in() {
    return page_audio_selected_input_get() == kAudioSourceLineIn;
}
// The microphone whose noise reduction the page shows: MIC 2 when selected, else MIC 1.
int denoise_input() {
    return page_audio_selected_input_get() == 5 ? 1 : 0;
}

// True only when the screen exists and is the one on the display.
bool effect_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && effect_ui()->audio_effect_scr &&
           lv_disp_get_scr_act(d) == effect_ui()->audio_effect_scr;
}

using widget_state::show;
void enable(lv_obj_t* obj, bool on) {
    widget_state::disabled(obj, !on);
}
void picture(lv_obj_t* button, bool on, const lv_img_dsc_t* on_img, const lv_img_dsc_t* off_img) {
    if (button)
        lv_obj_set_style_bg_img_src(button, on ? on_img : off_img, LV_PART_MAIN | LV_STATE_DEFAULT);
}
// Only adds; clearing the group beforehand is the caller's part.
void effect_group_fill(std::initializer_list<lv_obj_t*> objs, lv_group_t* g) {
    for (lv_obj_t* o : objs)
        if (o) lv_group_add_obj(g, o);
}

// The same callback and delay as on the microphone page, so edits from both end in the same
// changed mark.
void dirty_timer_arm() {
    soft_timer_start(audio_board_dirty_timer_cb, kAudioDirtyDelayMs);
}

int effect_enable_get(int type) {
    const int ch = page_audio_effect_channel();
    switch (type) {
        case kAudioEffectEq:
            return audio_eq_var_get(ch, 0, 0);
        case kAudioEffectReverb:
            return audio_reverb_var_get(ch, 0);
        case kAudioEffectEcho:
            return audio_echo_var_get(ch, 0);
        case kAudioEffectVoice:
            return audio_voice_change_var_get(ch, 0);
        default:
            // The four mixer effects keep their switch in variable 0 of the channel; noise
            // reduction is asked of the board by microphone number, 0 or 1.
            return audio_board_denoise_enable_get(denoise_input());
    }
}

// The arc of an item: range and value as the tile shows them.
void arc_refresh(int item) {
    lv_obj_t* arc = tile_widget(item, &Tile::arc);
    if (!arc) return;
    int lower = 0, upper = 0;
    page_audio_effect_item_bounds(item, &lower, &upper);
    int value = page_audio_effect_item_shown(item);
    // Echo values are scaled down for the arc while the text keeps the full value. Item 1 is
    // divided by 100 and items 3 and 4 by 10, so 450 on item 3 stands at 45.
    if (type_now() == kAudioEffectEcho) {
        if (item == 1) {
            lower = 0, upper /= 100, value /= 100;
        } else if (item == 2) {
            // This item is drawn by its size on a 0-90 scale: -30 fills the arc to 30.
            lower = 0, upper = 90, value = std::abs(value);
        } else if (item == 3 || item == 4) {
            lower = 0, upper /= 10, value /= 10;
        }
    }
    // lv_arc takes 16-bit numbers, so the scaled bounds and value must fit that range.
    lv_arc_set_range(arc, static_cast<int16_t>(lower), static_cast<int16_t>(upper));
    lv_arc_set_value(arc, static_cast<int16_t>(value));
}

// Setting a slider from code sends no VALUE_CHANGED in LVGL, so this does not run back into
// editor_slider_event().
void editor_refresh() {
    const int item = g_effect.panel_item;
    char t[32];
    page_audio_effect_item_text(item, t, sizeof t);
    text(effect_ui()->audio_effect_item_value_label, t);
    if (lv_obj_t* s = effect_ui()->audio_effect_item_slider)
        lv_slider_set_value(s, page_audio_effect_item_shown(item), LV_ANIM_OFF);
}

// The equaliser has its own power and band box, the other types share the enable box, and noise
// reduction shows a slider in place of tiles. Tiles above the type's item count are hidden.
void panels_show(int type) {
    ScreenSet* u = effect_ui();
    const int count = page_audio_effect_item_count(type);
    show(u->audio_effect_eq_cont, type == kAudioEffectEq);
    show(u->audio_effect_enable_cont, type != kAudioEffectEq);
    show(u->audio_effect_items_cont, type != kAudioEffectDenoise);
    show(u->audio_effect_denoise_cont, type == kAudioEffectDenoise);
    for (int i = 1; i <= kAudioEffectItems; ++i)
        show(tile_widget(i, &Tile::cont), i <= count);
}

void group_build(int type) {
    ScreenSet* u = effect_ui();
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    // The old content has to go first, or widgets of the previous type would stay reachable with
    // the encoder.
    lv_group_remove_all_objs(g);
    // The builder's right arrow steps back (previous), the left one on (next).
    if (type == kAudioEffectEq) {
        effect_group_fill({u->audio_effect_eq_power_btn, u->audio_effect_band_h_btn,
                           u->audio_effect_band_m_btn, u->audio_effect_band_l_btn},
                          g);
        // Follows the bands, not the numbers: tiles 1 and 4 belong to H, 2 and 5 to M, 3 and 6 to
        // L.
        for (int i : {1, 4, 2, 5, 3, 6})
            effect_group_fill({tile_widget(i, &Tile::minus), tile_widget(i, &Tile::plus)}, g);
    } else if (type == kAudioEffectDenoise) {
        effect_group_fill({u->audio_effect_enable_btn, u->audio_effect_denoise_slider}, g);
    } else {
        effect_group_fill({u->audio_effect_enable_btn}, g);
        for (int i = 1; i <= kAudioEffectItems; ++i)
            effect_group_fill({tile_widget(i, &Tile::minus), tile_widget(i, &Tile::plus)}, g);
    }
    effect_group_fill({u->audio_effect_reset_imgbtn, u->audio_effect_right_btn,
                       u->audio_effect_left_btn, u->audio_effect_back_btn},
                      g);
    if (type == kAudioEffectEq && u->audio_effect_eq_power_btn)
        lv_group_focus_obj(u->audio_effect_eq_power_btn);
}

// The ring button is included because it opens the editing panel, which must not open for a tile
// that is off.
void tile_buttons_enable(int item, bool on) {
    for (TileField f : {&Tile::minus, &Tile::plus, &Tile::ring})
        enable(tile_widget(item, f), on);
}

// ---- Held minus and plus buttons ----

void held_step(lv_event_t* e, int item, bool plus) {
    int& count = plus ? g_effect.plus_count : g_effect.minus_count;
    int step = 0;
    switch (lv_event_get_code(e)) {
        case LV_EVENT_PRESSED:
            // Starting from zero here also covers an earlier press that ended without CLICKED,
            // such as a finger sliding off.
            g_effect.speed_level = 0;
            count = 0;
            step = 1;
            break;
        case LV_EVENT_PRESSING:
            // Three events are counted; the fourth steps at the current speed.
            if (++count > 3) {
                step = page_audio_effect_step_size(item, g_effect.speed_level);
                count = 0;
            }
            break;
        case LV_EVENT_LONG_PRESSED:
            // The new speed also applies to the PRESSING events that follow, not just to this
            // step.
            g_effect.speed_level = 1;
            step = page_audio_effect_step_size(item, 1);
            count = 0;
            break;
        case LV_EVENT_LONG_PRESSED_REPEAT:
            g_effect.speed_level = 2;
            step = page_audio_effect_step_size(item, 2);
            count = 0;
            break;
        // The release only resets the speed; PRESSED has already made the step, and another here
        // would count a tap twice.
        case LV_EVENT_CLICKED:
            g_effect.speed_level = 0;
            count = 0;
            break;
        default:
            break;
    }
    if (step == 0) return;
    plus ? page_audio_effect_item_plus_value(item, step)
         : page_audio_effect_item_minus_value(item, step);
}

// One instance per tile and direction gives LVGL a plain callback that knows its item without user
// data.
template <int Item, bool Plus>
void step_event(lv_event_t* e) {
    held_step(e, Item, Plus);
}

template <int Item>
void tile_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) page_audio_effect_item_panel_open(Item);
}

void reset_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    const int type = type_now();
    const int ch = page_audio_effect_channel();
    if (type == kAudioEffectDenoise) {
        // Only channels 0 and 1 are microphones; channel 2 has no noise reduction to reset.
        if (ch < 2) {
            audio_board_denoise_reset(ch);
            // Read after the reset, so the word carries the restored values. Enable 1 with level
            // 50 gives 50 x 65536 + 1 = 3276801.
            audio_board_denoise_set(
                ch, static_cast<uint32_t>(audio_board_denoise_enable_get(ch) & 0xFFFF) |
                        static_cast<uint32_t>(audio_board_denoise_level_get(ch)) << 16);
        }
        page_audio_effect_denoise_slider_refresh();
    } else {
        // The stored block is reset first, then sent whole, and only then are the tiles redrawn
        // from it.
        audio_effect_block_reset(type, ch);
        AudioEffect_SetSetting(type, ch);
        for (int i = 1; i <= page_audio_effect_item_count(type); ++i)
            page_audio_effect_tile_refresh(i);
    }
    page_audio_effect_enable_view_refresh();
    dirty_timer_arm();
}

void close_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) page_audio_effect_close_item_panel();
}

void denoise_slider_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_VALUE_CHANGED) return;
    // LINE IN has no noise reduction: its slider would otherwise set MIC 1's level.
    if (effect_line_in()) {
        // Puts the knob back to the stored level, since the drag has already moved it.
        page_audio_effect_denoise_slider_refresh();
        return;
    }
    const int level = static_cast<int>(lv_slider_get_value(lv_event_get_target(e)));
    std::printf("--set audio in[%d] aidenoise level =%d\r\n", denoise_input(), level);
    audio_board_denoise_level_set(denoise_input(), level);
}

void editor_slider_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_VALUE_CHANGED) return;
    // Works on the item that page_audio_effect_item_panel_open() noted; the slider itself does not
    // know which one it edits.
    page_audio_effect_item_set_value(g_effect.panel_item,
                                     static_cast<int>(lv_slider_get_value(lv_event_get_target(e))));
}

// Registered once per build of the screen; registering again first takes the old one off.
void on(lv_obj_t* obj, lv_event_cb_t cb) {
    if (!obj) return;
    lv_obj_remove_event_cb(obj, cb);
    // Registered for all events, so each callback has to filter the codes it wants; the step
    // buttons need several.
    lv_obj_add_event_cb(obj, cb, LV_EVENT_ALL, nullptr);
}

template <int Item>
void tile_handlers() {
    on(tile_widget(Item, &Tile::minus), step_event<Item, false>);
    on(tile_widget(Item, &Tile::plus), step_event<Item, true>);
    on(tile_widget(Item, &Tile::ring), tile_event<Item>);
}

void handlers_register() {
    ScreenSet* u = effect_ui();
    // Repeated loads of the same screen stop here, while a screen at a new address gets its
    // handlers.
    if (g_effect.handlers_on == u->audio_effect_scr) return;
    g_effect.handlers_on = u->audio_effect_scr;
    tile_handlers<1>();
    tile_handlers<2>();
    tile_handlers<3>();
    tile_handlers<4>();
    tile_handlers<5>();
    tile_handlers<6>();
    on(u->audio_effect_reset_imgbtn, reset_event);
    on(u->audio_effect_item_close_btn, close_event);
    on(u->audio_effect_denoise_slider, denoise_slider_event);
    on(u->audio_effect_item_slider, editor_slider_event);
}

void focus_styles() {
    ScreenSet* u = effect_ui();
    for (int i = 1; i <= kAudioEffectItems; ++i) {
        // The arcs only display a value; left clickable, a touch could drag them away from it.
        if (lv_obj_t* arc = tile_widget(i, &Tile::arc))
            lv_obj_clear_flag(arc, LV_OBJ_FLAG_CLICKABLE);
        for (TileField f : {&Tile::minus, &Tile::plus, &Tile::ring})
            gui_style_focus_blue(tile_widget(i, f));
        for (TileField f : {&Tile::minus, &Tile::plus})
            if (lv_obj_t* b = tile_widget(i, f))
                lv_obj_set_style_radius(b, 48, LV_PART_MAIN | LV_STATE_FOCUSED);
    }
    for (lv_obj_t* o :
         {u->audio_effect_eq_power_btn, u->audio_effect_band_h_btn, u->audio_effect_band_m_btn,
          u->audio_effect_band_l_btn, u->audio_effect_enable_btn, u->audio_effect_back_btn,
          u->audio_effect_right_btn, u->audio_effect_left_btn, u->audio_effect_reset_imgbtn,
          u->audio_effect_item_close_btn, u->audio_effect_denoise_slider,
          u->audio_effect_item_slider})
        gui_style_focus_blue(o);
    if (u->audio_effect_reset_imgbtn)
        lv_obj_set_style_radius(u->audio_effect_reset_imgbtn, 48, LV_PART_MAIN | LV_STATE_FOCUSED);
}

// Runs at each load of the screen. The type is shown again in full because it may have changed on
// the microphone page.
void page_loaded() {
    handlers_register();
    focus_styles();
    page_audio_effect_show_type(type_now());
    page_audio_effect_title_show();
}

void type_step(int delta) {
    int t = type_now() + delta;
    // The types form a ring: stepping back from 1 gives 0, which becomes 5, and stepping on from 5
    // gives 6, which becomes 1.
    if (t < kAudioEffectEq) t = kAudioEffectDenoise;
    if (t > kAudioEffectDenoise) t = kAudioEffectEq;
    page_audio_effect_type_set(t);
}

void arrow(lv_event_t* e, int delta) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    lv_obj_t* target = lv_event_get_target(e);
    type_step(delta);
    page_audio_effect_show_type(type_now());
    page_audio_effect_title_show();
    // Showing the type rebuilt the group and moved the focus, so it is handed back to the arrow
    // for the next press.
    if (target && lv_obj_get_group(target)) lv_group_focus_obj(target);
}

void toggle_band(int band) {
    const int ch = page_audio_effect_channel();
    // Any value other than 0 counts as on and flips to 0.
    audio_eq_var_set(ch, kBandEnable, band, audio_eq_var_get(ch, kBandEnable, band) == 0 ? 1 : 0);
    page_audio_effect_enable_view_refresh();
    dirty_timer_arm();
}

}  // namespace

void page_audio_effect_tile_refresh(int item) {
    const AudioEffectItem* it = page_audio_effect_item(type_now(), item);
    // The current type may have fewer items; a tile beyond them is left as it is.
    if (!it) return;
    char t[32];
    page_audio_effect_item_text(item, t, sizeof t);
    text(tile_widget(item, &Tile::value), t);
    text(tile_widget(item, &Tile::name), lang_text(it->text_id));
    arc_refresh(item);
    // Keeps an open editing panel in step with its tile when both show the same item.
    if (g_effect.panel_item == item && page_audio_effect_item_panel_is_shown()) editor_refresh();
}

// Brings the whole page to one type. The tiles and enables read type_now() and not the argument,
// so the type has to be stored before this is called.
void page_audio_effect_show_type(int type) {
    std::printf("e_type=%d\r\n", type);
    page_audio_effect_item_panel_hide();
    // Cleared before the tiles are refreshed, so none of them redraws the closed editor.
    g_effect.panel_item = 0;
    panels_show(type);
    group_build(type);
    for (int i = 1; i <= page_audio_effect_item_count(type); ++i)
        page_audio_effect_tile_refresh(i);
    if (type == kAudioEffectDenoise) page_audio_effect_denoise_slider_refresh();
    // Comes last, laying the covers and disabled states over tiles that are already shown and
    // filled.
    page_audio_effect_enable_view_refresh();
}

void page_audio_effect_title_show() {
    text(effect_ui()->audio_effect_title_label, lang_text(kTitleFirst + type_now()));
}

void page_audio_effect_enable_view_refresh() {
    ScreenSet* u = effect_ui();
    const int type = type_now();
    const bool on = effect_enable_get(type) != 0;
    if (type == kAudioEffectEq)
        picture(u->audio_effect_eq_power_btn, on, &img_audio_effect_power_on,
                &img_audio_effect_power_off);
    else
        picture(u->audio_effect_enable_btn, on, &img_audio_effect_toggle_on,
                &img_audio_effect_toggle_off);
    // One cover over all tiles while the effect is off; noise reduction has no tiles to cover.
    show(u->audio_effect_items_veil_cont, !on && type != kAudioEffectDenoise);
    // All six tiles follow the effect's switch first; the band loop below then takes out the
    // covered ones, so the order matters.
    for (int i = 1; i <= kAudioEffectItems; ++i)
        tile_buttons_enable(i, on);
    // LINE IN has no noise reduction: its level slider stays inert.
    enable(u->audio_effect_denoise_slider, on && !effect_line_in());
    const int ch = page_audio_effect_channel();
    for (const Band& band : kBands) {
        const bool band_on = audio_eq_var_get(ch, kBandEnable, band.band) != 0;
        if (type == kAudioEffectEq)
            picture(u->*band.button, band_on, &img_audio_effect_band_on,
                    &img_audio_effect_band_off);
        // Band covers appear only while the equaliser is on, as the full cover does the job when
        // it is off. With M switched off, tiles 2 and 5 are disabled.
        const bool covered = type == kAudioEffectEq && on && !band_on;
        show(u->*band.veil, covered);
        if (covered)
            for (int i : band.tiles)
                tile_buttons_enable(i, false);
    }
}

void page_audio_effect_item_panel_open(int item) {
    ScreenSet* u = effect_ui();
    const AudioEffectItem* it = page_audio_effect_item(type_now(), item);
    // Set before editor_refresh(), which looks the item up here.
    g_effect.panel_item = item;
    show(u->audio_effect_item_cont, true);
    text(u->audio_effect_item_name_label, it ? lang_text(it->text_id) : "");
    int lower = 0, upper = 0;
    if (it) page_audio_effect_item_bounds(item, &lower, &upper);
    // The range goes in before the value, because LVGL clamps a slider's value to its current
    // range. An unknown item gets 0 to 0 and an empty name.
    if (lv_obj_t* s = u->audio_effect_item_slider) lv_slider_set_range(s, lower, upper);
    editor_refresh();
    // The slider becomes the group's only member first, so the ENTER sent next lands on it.
    page_audio_effect_slider_group();
    // ENTER as the keypad board reports it, so the encoder edits the slider.
    device_hooks().keypad_key_event_put(kEnterKey, 1, 1);
}

void page_audio_effect_denoise_slider_refresh() {
    lv_obj_t* s = effect_ui()->audio_effect_denoise_slider;
    // The remainder keeps the level within 0-100: 100 stays 100, and 101 would show as 0.
    if (s)
        lv_slider_set_value(s, audio_board_denoise_level_get(denoise_input()) % 101, LV_ANIM_OFF);
}

// With the slider alone in the group, the encoder cannot wander to the covered page; showing the
// type again restores the full group.
void page_audio_effect_slider_group() {
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    lv_group_remove_all_objs(g);
    if (effect_ui()->audio_effect_item_slider)
        lv_group_add_obj(g, effect_ui()->audio_effect_item_slider);
}

// Only hides the panel; the caller clears the item and rebuilds the group.
void page_audio_effect_item_panel_hide() {
    show(effect_ui()->audio_effect_item_cont, false);
}

// All of it has to hold: the panel is visible, its slider has the focus, and the group is in edit
// mode, where turning changes the value.
bool page_audio_effect_item_slider_editing() {
    lv_group_t* g = lv_group_get_default();
    lv_obj_t* slider = effect_ui()->audio_effect_item_slider;
    return page_audio_effect_item_panel_is_shown() && g && slider &&
           lv_group_get_focused(g) == slider && lv_group_get_editing(g);
}

void page_audio_effect_unloaded() {}

bool page_audio_effect_item_panel_is_shown() {
    lv_obj_t* panel = effect_ui()->audio_effect_item_cont;
    // The hidden flag alone is not enough, since it stays as it was when another screen is loaded
    // over an open panel.
    return effect_active() && panel && !lv_obj_has_flag(panel, LV_OBJ_FLAG_HIDDEN);
}

// Closing is a complete re-show of the type, which hides the panel, forgets its item and gives the
// group back its tiles.
void page_audio_effect_close_item_panel() {
    page_audio_effect_show_type(type_now());
    page_audio_effect_title_show();
}

int page_audio_effect_item_panel_item() {
    return g_effect.panel_item;
}

int page_audio_effect_encoder_plus(int count) {
    // With the panel closed nothing changes and 0 comes back; 1 means the turn was used here.
    if (!page_audio_effect_item_panel_is_shown()) return 0;
    const int item = g_effect.panel_item;
    // The encoder's count is first converted into a step suited to the item.
    page_audio_effect_item_plus_value(item, page_audio_effect_count_step(item, count));
    editor_refresh();
    return 1;
}

int page_audio_effect_encoder_minus(int count) {
    if (!page_audio_effect_item_panel_is_shown()) return 0;
    const int item = g_effect.panel_item;
    page_audio_effect_item_minus_value(item, page_audio_effect_count_step(item, count));
    editor_refresh();
    return 1;
}

int page_audio_effect_speed_level() {
    return g_effect.speed_level;
}

void page_audio_effect_screen_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_SCREEN_LOADED) page_loaded();
}

void page_audio_effect_eq_power_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    const int ch = page_audio_effect_channel();
    // Variable 0 of band 0 switches the whole equaliser; the single bands keep their own settings.
    audio_eq_var_set(ch, 0, 0, audio_eq_var_get(ch, 0, 0) == 0 ? 1 : 0);
    page_audio_effect_enable_view_refresh();
    dirty_timer_arm();
}

void page_audio_effect_band_h_event(lv_event_t* e) {
    // The band numbers passed by these three handlers have to match kBands: H is 2, M is 1 and L
    // is 0.
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) toggle_band(2);
}
void page_audio_effect_band_m_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) toggle_band(1);
}
void page_audio_effect_band_l_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) toggle_band(0);
}

// Flips the switch of whichever type is shown, then redraws from the stored value and starts the
// dirty timer.
void page_audio_effect_enable_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    const int ch = page_audio_effect_channel();
    const auto flip = [](int v) { return v == 0 ? 1 : 0; };
    switch (type_now()) {
        case kAudioEffectEq:
            audio_eq_var_set(ch, 0, 0, flip(audio_eq_var_get(ch, 0, 0)));
            break;
        case kAudioEffectReverb:
            audio_reverb_var_set(ch, 0, flip(audio_reverb_var_get(ch, 0)));
            break;
        case kAudioEffectEcho:
            audio_echo_var_set(ch, 0, flip(audio_echo_var_get(ch, 0)));
            break;
        case kAudioEffectVoice:
            AudioEffect_SetVoiceChangeVar(ch, 0, flip(audio_voice_change_var_get(ch, 0)));
            break;
        default:
            // Returns before the refresh and the timer, as nothing was edited.
            if (ch == 2) return;  // LINE IN has no noise reduction
            audio_board_denoise_enable_set(ch, flip(audio_board_denoise_enable_get(ch)));
            break;
    }
    page_audio_effect_enable_view_refresh();
    dirty_timer_arm();
}

void page_audio_effect_back_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    ScreenSet* u = effect_ui();
    // The microphone page noted its Advanced button when it opened this one, so the focus lands
    // there on return.
    load_screen_animated(u, &u->audio_advanced_scr, u->audio_advanced_scr_del,
                         &u->audio_effect_scr_del, setup_screen_audio_advanced,
                         LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
}

void page_audio_effect_arrow_right_event(lv_event_t* e) {
    arrow(e, -1);
}
void page_audio_effect_arrow_left_event(lv_event_t* e) {
    arrow(e, +1);
}

void page_audio_effect_reset() {
    // Also forgets the screen that carries the handlers, so the next load goes through
    // registration again; on() removes each old one first, so none runs twice.
    g_effect = PageState{};
}
