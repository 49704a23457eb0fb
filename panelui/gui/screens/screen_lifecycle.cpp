// Start-up of the screens and the one screen-switching helper of the page code.
#include "panelui/gui/pages/panel_header.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"
#include "panelui/runtime/startup_clock.h"

ScreenSet g_screen_set;

namespace {

struct StartupBuild {
    const char* prefix;
    ScreenBuilder builder;  // nullptr: not written yet, skipped
};

// The GUI start's build order (not the record's): home again first, then the other 20.
const StartupBuild kStartupBuilds[] = {
    {"home", setup_screen_home},
    {"tips", setup_screen_tips},
    {"input", setup_screen_input},
    {"ndi_decoder", setup_screen_ndi_decoder},
    {"media", setup_screen_media},
    {"img_lib", setup_screen_img_lib},
    {"output", setup_screen_output},
    {"record_config", setup_screen_record_config},
    {"pip", setup_screen_pip},
    {"pip_adjust", setup_screen_pip_adjust},
    {"audio", setup_screen_audio},
    {"audio_advanced", setup_screen_audio_advanced},
    {"audio_effect", setup_screen_audio_effect},
    {"views", setup_screen_views},
    {"effect", setup_screen_effect},
    {"ptz", setup_screen_ptz},
    {"ptz_setting", setup_screen_ptz_setting},
    {"chroma_key", setup_screen_chroma_key},
    {"setting", setup_screen_setting},
    {"update", setup_screen_update},
    {"custom_format", setup_screen_custom_format},
};

void set_all_flags(ScreenSet* ui, bool deleted) {
    for (const ScreenInfo& s : screen_table())
        screen_deleted_flag(ui, s) = deleted;
}

}  // namespace

void mark_screens_deleted(ScreenSet* ui) {
    set_all_flags(ui, true);
}

void clear_screens_deleted(ScreenSet* ui) {
    set_all_flags(ui, false);
}

void screens_deleted_set(ScreenSet* ui, bool deleted) {
    set_all_flags(ui, deleted);
}

void gui_setup(ScreenSet* ui) {
    mark_screens_deleted(ui);
    setup_screen_home(ui);
    panel_headers_keep(ui, ui->home_scr);
    lv_disp_load_scr(ui->home_scr);
}

void create_all_screens(ScreenSet* ui) {
    for (const StartupBuild& b : kStartupBuilds) {
        if (b.builder) {
            b.builder(ui);
            if (const ScreenInfo* s = screen_find(b.prefix))
                panel_headers_keep(ui, screen_obj(ui, *s));
        }
        startup_progress();  // building every screen is the longest step of the start-up
    }
    clear_screens_deleted(ui);
}

void load_screen_animated(ScreenSet* ui, lv_obj_t** target, bool target_deleted,
                          bool* leaving_deleted, ScreenBuilder builder, lv_scr_load_anim_t anim,
                          uint32_t time, uint32_t delay, bool clean, bool auto_delete) {
    lv_obj_t* active = lv_disp_get_scr_act(lv_disp_get_default());
    lv_disp_t* disp = active ? lv_obj_get_disp(active) : lv_disp_get_default();
    if (!disp) return;
    if (disp->prev_scr) return;                                    // an animation runs
    if (disp->scr_to_load && disp->scr_to_load != active) return;  // a load is pending
    // Aimed at the shown screen, a rebuild would leave the shown copy alive with its callbacks,
    // and clean or auto-delete would empty or delete it: drop such a call. Pointers are only
    // compared, a field whose flag is 1 may be stale.
    if (*target && *target == active && (target_deleted || auto_delete)) return;
    // Nothing to show (a screen that was never built, named without its builder): leave the
    // shown screen and every flag as they are.
    const bool builds = target_deleted && builder;
    if (!*target && !builds) return;
    if (auto_delete && clean && active) lv_obj_clean(active);
    if (builds) {
        builder(ui);
        panel_headers_keep(ui, *target);
    }
    if (!*target) return;
    lv_scr_load_anim(*target, anim, time, delay, auto_delete);
    *leaving_deleted = auto_delete;
}

void init_style(lv_style_t* style) {
    if (style->prop_cnt > 1)
        lv_style_reset(style);
    else
        lv_style_init(style);
}
