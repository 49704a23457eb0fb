// ScreenSet: the one record of every screen object, its deleted flag and every widget that code
// touches after the build, with the start-up and screen-switching helpers of the screen module.
//
// Ownership: widgets belong to the toolkit's object tree (a screen owns its children); the record
// only refers to them and frees nothing. A builder writes every field of its own group except the
// flag and never deletes what the fields held before. After a screen was deleted its fields keep
// stale values until it is built again; only its flag tells (1 = not built or deleted, 0 = built).
//
// Thread: everything here runs on the GUI thread (the control program's main thread), the
// builders during start-up before the tick thread runs. No lock, no failure reports.
#pragma once

#include <cstdint>

#include "lvgl.h"

// The record: 23 groups in a fixed order, each the screen object, its deleted flag and the
// screen's widgets in creation order. The field lists live in fields/<prefix>.inc.
struct ScreenSet {
#define SCREEN_BEGIN(prefix) \
    lv_obj_t* prefix##_scr;  \
    bool prefix##_scr_del;
#define SCREEN_WIDGET(field) lv_obj_t* field;
#define SCREEN_END(prefix)
#include "panelui/gui/screens/fields/screens.inc"
#undef SCREEN_BEGIN
#undef SCREEN_WIDGET
#undef SCREEN_END
};

// The program's one instance, zero-initialised static storage.
extern ScreenSet g_screen_set;

using ScreenBuilder = void (*)(ScreenSet* ui);

// Sets all 23 deleted flags to 1, builds the home screen and shows it at once. The home flag
// stays 1 (the GUI start clears all flags after create_all_screens).
void gui_setup(ScreenSet* ui);
// Builds the 21 screens of the start-up in their fixed order (home a second time; builders not
// written yet are skipped), then clears every deleted flag. The icons and glyphs screens are never
// built. The first home screen stays shown.
void create_all_screens(ScreenSet* ui = &g_screen_set);
void mark_screens_deleted(ScreenSet* ui);   // all 23 flags 1
void clear_screens_deleted(ScreenSet* ui);  // all 23 flags 0
// All 23 flags to `deleted` (nothing calls it yet).
void screens_deleted_set(ScreenSet* ui, bool deleted);

// Switches to the screen held in `*target`. Does nothing while an animated load runs (display's
// prev_scr set, or scr_to_load set and not active), and nothing when `*target` already is the
// active screen and either `target_deleted` or `auto_delete` is set (that would clean, rebuild or
// delete the shown screen). Otherwise: clean + auto-delete empties the active screen; a set
// `target_deleted` runs `builder` first; the field is read after that and loaded with the given
// animation; `*leaving_deleted` becomes `auto_delete`. The target's own flag is not touched. A
// target that holds no screen and is not built by the call changes nothing.
void load_screen_animated(ScreenSet* ui, lv_obj_t** target, bool target_deleted,
                          bool* leaving_deleted, ScreenBuilder builder, lv_scr_load_anim_t anim,
                          uint32_t time, uint32_t delay, bool clean, bool auto_delete);

// Prepares a style record kept in static storage for (re)use: reset when it holds more than one
// property, init otherwise.
void init_style(lv_style_t* style);

// Animation helpers. The start value is read from the object at the call; a delay makes the
// animation's elapsed time start below zero. Nothing in the system calls them yet.
void screen_anim_move(lv_obj_t* obj, uint32_t duration, uint32_t delay, lv_coord_t end_x,
                      lv_coord_t end_y, lv_anim_path_cb_t path, uint16_t repeat_count,
                      uint32_t repeat_delay, uint32_t playback_time, uint32_t playback_delay,
                      lv_anim_start_cb_t start_cb, lv_anim_ready_cb_t ready_cb,
                      lv_anim_deleted_cb_t deleted_cb);
void screen_anim_scale(lv_obj_t* obj, uint32_t duration, uint32_t delay, lv_coord_t end_w,
                       lv_coord_t end_h, lv_anim_path_cb_t path, uint16_t repeat_count,
                       uint32_t repeat_delay, uint32_t playback_time, uint32_t playback_delay,
                       lv_anim_start_cb_t start_cb, lv_anim_ready_cb_t ready_cb,
                       lv_anim_deleted_cb_t deleted_cb);
void screen_anim_img_zoom(lv_obj_t* img, uint32_t duration, uint32_t delay, uint16_t end_zoom,
                          lv_anim_path_cb_t path, uint16_t repeat_count, uint32_t repeat_delay,
                          uint32_t playback_time, uint32_t playback_delay,
                          lv_anim_start_cb_t start_cb, lv_anim_ready_cb_t ready_cb,
                          lv_anim_deleted_cb_t deleted_cb);
// Sets the pivot, then turns the image from 0 to ten times `end_angle` (tenths of a degree).
void screen_anim_img_rotate(lv_obj_t* img, uint32_t duration, uint32_t delay, lv_coord_t pivot_x,
                            lv_coord_t pivot_y, int16_t end_angle, lv_anim_path_cb_t path,
                            uint16_t repeat_count, uint32_t repeat_delay, uint32_t playback_time,
                            uint32_t playback_delay, lv_anim_start_cb_t start_cb,
                            lv_anim_ready_cb_t ready_cb, lv_anim_deleted_cb_t deleted_cb);

// The keyboard pair (no screen registers it yet). On a keyboard: READY or CANCEL hides it. On a
// text area, with the keyboard as user data: FOCUSED or CLICKED binds the keyboard to the text
// area, puts it on top of its siblings and shows it; DEFOCUSED or CANCEL binds it as well, puts it
// below its siblings and hides it.
void keyboard_hide_event_cb(lv_event_t* e);
void textarea_keyboard_event_cb(lv_event_t* e);

// The screen builders written so far. Each creates a new screen object and its widgets into its
// own group, runs the layout and then its binder (gui/pages/binders.h); none loads the screen or
// touches a flag.
void setup_screen_home(ScreenSet* ui);
void setup_screen_tips(ScreenSet* ui);
void setup_screen_update(ScreenSet* ui);
void setup_screen_input(ScreenSet* ui);
void setup_screen_media(ScreenSet* ui);
void setup_screen_output(ScreenSet* ui);
void setup_screen_record_config(ScreenSet* ui);
void setup_screen_ndi_decoder(ScreenSet* ui);
void setup_screen_img_lib(ScreenSet* ui);
void setup_screen_views(ScreenSet* ui);
void setup_screen_effect(ScreenSet* ui);
void setup_screen_ptz(ScreenSet* ui);
void setup_screen_ptz_setting(ScreenSet* ui);
void setup_screen_chroma_key(ScreenSet* ui);
void setup_screen_pip(ScreenSet* ui);
void setup_screen_pip_adjust(ScreenSet* ui);
void setup_screen_custom_format(ScreenSet* ui);
void setup_screen_setting(ScreenSet* ui);
void setup_screen_audio(ScreenSet* ui);
void setup_screen_audio_advanced(ScreenSet* ui);
void setup_screen_audio_effect(ScreenSet* ui);
// Never called by the program: the icon and glyph screens stay unbuilt, their fields null. Made
// like the others, but with no header and no binder.
void setup_screen_icons(ScreenSet* ui);
void setup_screen_glyphs(ScreenSet* ui);
// The audio effect screen's own binder: the page's nine callbacks on the screen, the equalizer's
// power and band buttons, the toggle, the back button and the two arrow buttons, in this order.
void bind_events_audio_effect(ScreenSet* ui);
