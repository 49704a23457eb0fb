/*
 * Runs the audio page as two levels of key navigation over one shared record, g_page. Focusing a
 * list button previews its source: the selection, the matching right panel, its title and its
 * levels all follow. Clicking it moves the default LVGL group onto that panel's widgets, and the
 * panel's back action rebuilds the list group. Mix, AFV and volume changes go to the audio mixer's
 * store first, and widgets are then redrawn from that store only while they are on display.
 * Loading must run before the list can be navigated, and unloading decides whether the chosen
 * button survives to the next visit.
 */
#include "panelui/gui/pages/page_audio.h"

#include <cstdio>
#include <initializer_list>

#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/audio_mix.h"

namespace {

enum class Panel { kVideo, kMic, kOutput };

// One list entry. Button and label are member pointers, resolved through ui() at each use, so the
// table holds no widget addresses that could go stale. The codes do not follow the list order: IN
// 5 and IN 6 are 7 and 8, after the microphones and line input at 4-6.
struct Source {
    lv_obj_t* ScreenSet::*button;
    lv_obj_t* ScreenSet::*label;
    int code;
};
// In list order, which is also the encoder's order.
const Source kSources[] = {
    {&ScreenSet::audio_in1_btn, &ScreenSet::audio_in1_btn_label, 0},
    {&ScreenSet::audio_in2_btn, &ScreenSet::audio_in2_btn_label, 1},
    {&ScreenSet::audio_in3_btn, &ScreenSet::audio_in3_btn_label, 2},
    {&ScreenSet::audio_in4_btn, &ScreenSet::audio_in4_btn_label, 3},
    {&ScreenSet::audio_in5_btn, &ScreenSet::audio_in5_btn_label, 7},
    {&ScreenSet::audio_in6_btn, &ScreenSet::audio_in6_btn_label, 8},
    {&ScreenSet::audio_mic1_btn, &ScreenSet::audio_mic1_btn_label, 4},
    {&ScreenSet::audio_mic2_btn, &ScreenSet::audio_mic2_btn_label, 5},
    {&ScreenSet::audio_line_in_btn, &ScreenSet::audio_line_in_btn_label, 6},
    {&ScreenSet::audio_output_btn, &ScreenSet::audio_output_btn_label, 11},
};

// The page's state between events. `selected` is the source code that changes apply to and
// `remembered` the list button to return to; they are set separately, so code that changes one
// must consider the other. `right_entered` is true while the group belongs to the right panel, and
// `keep` spares `remembered` for one unload.
struct PageMemory {
    uint8_t selected = 0;
    lv_obj_t* remembered = nullptr;
    bool right_entered = false;
    bool keep = false;
};
PageMemory g_page;

ScreenSet* ui() {
    return &g_screen_set;
}

bool is_video(int code) {
    return (code >= 0 && code <= 3) || code == 7 || code == 8;
}
bool is_mic(int code) {
    return code >= 4 && code <= 6;
}

// Line input (6) shares the microphone panel. A code that is neither a microphone nor the output
// falls through to the video panel.
Panel panel_of(int code) {
    if (is_mic(code)) return Panel::kMic;
    if (code == kAudioSourceOutput) return Panel::kOutput;
    return Panel::kVideo;
}

// The source of a list button; a button that is none of them selects IN 1.
const Source& source_of(const lv_obj_t* button) {
    // The null test matters because a widget missing from the screen set is null too, and a null
    // argument would otherwise match it.
    for (const Source& s : kSources)
        if (button && ui()->*s.button == button) return s;
    return kSources[0];
}

bool is_list_button(const lv_obj_t* obj) {
    for (const Source& s : kSources)
        if (obj && ui()->*s.button == obj) return true;
    return false;
}

using widget_state::show;

// `position` indexes the mixer's volumes. For inputs and microphones it equals the source code,
// while the output has two positions of its own, programme and multiview.
void slider_show(lv_obj_t* slider, int position) {
    if (slider) lv_slider_set_value(slider, audio_volume_get(position), LV_ANIM_OFF);
}

void list_styles_reset() {
    for (const Source& s : kSources)
        gui_style_normal(ui()->*s.button);
}

// Null widgets are skipped, so a panel lacking one of them still gets a working group in the order
// given.
void group_add(lv_group_t* g, std::initializer_list<lv_obj_t*> objs) {
    for (lv_obj_t* o : objs)
        if (o) lv_group_add_obj(g, o);
}

// The list group: the list buttons, then the back button, focus on `button`. Entering the group
// clears the buttons' focus states unless `keep_styles`.
void list_group_build(lv_obj_t* button, bool keep_styles = false) {
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    lv_group_remove_all_objs(g);
    for (const Source& s : kSources) {
        if (!keep_styles) gui_state_clear(ui()->*s.button);
        group_add(g, {ui()->*s.button});
    }
    group_add(g, {ui()->audio_back_btn});
    // Set after the adds: LVGL focuses the first object put into an empty group, and that FOCUSED
    // event, when it reaches page_afv_audio_input_list_event, makes the first list button the
    // remembered one. The focus call below then moves to the wanted button.
    g_page.remembered = button;
    g_page.right_entered = false;
    if (button) lv_group_focus_obj(button);
}

void log_entry(lv_obj_t* obj, lv_event_code_t code) {
    std::printf("obj inex=%d,code =%d\r\n", obj ? (int)lv_obj_get_index(obj) : -1, (int)code);
}

// A click on a list button (or the take-over from a right-panel widget): the button selected,
// the group moved to its right panel.
void list_button_enter(lv_obj_t* button, lv_event_code_t code) {
    ScreenSet* u = ui();
    list_styles_reset();
    gui_style_selected(button);
    // Set before the group is looked up, so the panel counts as entered even when there is no
    // default group, and take_over does not run again for the next widget.
    g_page.right_entered = true;
    const Source& s = source_of(button);
    page_audio_selected_input_set(s.code);
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    // The list buttons leave the group here, so keys reach only the panel's widgets until
    // page_afv_audio_input_panel_back rebuilds the list.
    lv_group_remove_all_objs(g);
    switch (panel_of(s.code)) {
        case Panel::kVideo:
            group_add(g, {u->audio_in_mix_btn, u->audio_in_afv_btn, u->audio_in_off_btn,
                          u->audio_in_level_slider, u->audio_in_back_btn});
            if (u->audio_in_mix_btn) lv_group_focus_obj(u->audio_in_mix_btn);
            break;
        case Panel::kMic:
            group_add(g, {u->audio_mic_mix_btn, u->audio_mic_off_btn, u->audio_mic_level_slider,
                          u->audio_mic_setting_btn, u->audio_mic_back_btn});
            if (u->audio_mic_mix_btn) lv_group_focus_obj(u->audio_mic_mix_btn);
            break;
        case Panel::kOutput:
            group_add(
                g, {u->audio_pgm_level_slider, u->audio_mv_level_slider, u->audio_output_back_btn});
            if (u->audio_pgm_level_slider) lv_group_focus_obj(u->audio_pgm_level_slider);
            break;
    }
    log_entry(button, code);
}

// A widget of the right panel used before the panel was entered: enter it first, then keep the
// focus on that widget.
void take_over(lv_obj_t* target) {
    // Once the panel is entered the group is already right, and rebuilding it would throw the
    // focus back to the panel's first widget.
    if (g_page.right_entered) return;
    list_button_enter(g_page.remembered ? g_page.remembered : ui()->audio_in1_btn,
                      LV_EVENT_CLICKED);
    // list_button_enter has just focused the panel's first widget, so the focus is moved back to
    // the one in use. A target outside the panel just entered may have no group and is then left
    // alone.
    if (target && lv_obj_get_group(target)) lv_group_focus_obj(target);
}

// Brings the right side in line with a list button without touching the group, so the keys stay in
// the list. The selection is stored first because the state refresh at the end reads it back to
// pick the tab.
void right_panel_show(lv_obj_t* button) {
    ScreenSet* u = ui();
    const Source& s = source_of(button);
    page_audio_selected_input_set(s.code);
    const Panel p = panel_of(s.code);
    if (p == Panel::kVideo)
        for (lv_obj_t* o : {u->audio_in_mix_btn, u->audio_in_afv_btn, u->audio_in_off_btn,
                            u->audio_in_level_slider, u->audio_in_back_btn})
            gui_state_clear(o);
    if (p == Panel::kMic)
        for (lv_obj_t* o : {u->audio_mic_mix_btn, u->audio_mic_off_btn, u->audio_mic_level_slider,
                            u->audio_mic_setting_btn, u->audio_mic_back_btn})
            gui_state_clear(o);
    if (p == Panel::kOutput)
        for (lv_obj_t* o :
             {u->audio_pgm_level_slider, u->audio_mv_level_slider, u->audio_output_back_btn})
            gui_state_clear(o);
    show(u->audio_in_cont, p == Panel::kVideo);
    show(u->audio_mic_cont, p == Panel::kMic);
    show(u->audio_output_cont, p == Panel::kOutput);
    lv_obj_t* label = ui()->*s.label;
    if (u->audio_channel_label && label)
        lv_label_set_text(u->audio_channel_label, lv_label_get_text(label));
    if (p == Panel::kVideo) slider_show(u->audio_in_level_slider, s.code);
    if (p == Panel::kMic) slider_show(u->audio_mic_level_slider, s.code);
    if (p == Panel::kOutput) {
        slider_show(u->audio_pgm_level_slider, kAudioPositionProgram);
        slider_show(u->audio_mv_level_slider, kAudioPositionMultiView);
    }
    // The mode tabs are set only while the page is the active screen; a call made earlier leaves
    // them as they were.
    if (page_afv_audio_input_is_active()) page_afv_audio_input_state_refresh();
}

// Changes may concern a source other than the selected one, or come while another screen is up.
// The store is already updated by then, and right_panel_show reads it afresh when the source is
// next shown.
void refresh_if_showing(int source) {
    if (page_afv_audio_input_is_active() && page_audio_selected_input_get() == source)
        page_afv_audio_input_state_refresh();
}

// Outputs 0 and 1 are given the same mask, so a source is mixed into both or neither.
void mask_send(uint16_t mask) {
    audio_mix_mask_set(0, mask);
    audio_mix_mask_set(1, mask);
}

// Sources without an AFV flag, such as the microphones, give index -1 and are skipped, which lets
// the mix handlers call this for every source.
void afv_set(int source, int flag) {
    const int index = page_audio_afv_index(source);
    if (index >= 0) audio_afv_set(index, flag);
}

void tab_set(lv_obj_t* tabview, uint32_t tab) {
    if (!tabview) return;
    lv_tabview_set_act(tabview, tab, LV_ANIM_OFF);
    lv_obj_invalidate(tabview);
}

}  // namespace

int page_audio_selected_input_get() {
    return g_page.selected;
}
// Only the low byte is kept: 256 reads back as 0 and -1 as 255.
void page_audio_selected_input_set(int code) {
    g_page.selected = static_cast<uint8_t>(code & 0xFF);
}

// Packs the video codes into flag slots 0-5: 0-3 stay as they are, 7 becomes 4 and 8 becomes 5.
// Anything else has no flag and gives -1.
int page_audio_afv_index(int source) {
    if (source >= 0 && source <= 3) return source;
    if (source == 7) return 4;
    if (source == 8) return 5;
    return -1;
}

// Only the flag is set; the mix mask stays as it was, and the state refresh lets AFV win over it.
void page_afv_audio_input_event(int source) {
    std::printf("--%s--input=%d\r\n", "page_afv_audio_input_event", source);
    afv_set(source, 1);
    refresh_if_showing(source);
}

void page_afv_off_audio_input_event(int source) {
    std::printf("--%s--input=%d\r\n", "page_afv_off_audio_input_event", source);
    afv_set(source, 0);
    refresh_if_showing(source);
}

// Adds the source's bit to the current mask and leaves the others alone: with bit 4, mask 0x0003
// becomes 0x0013. The AFV flag is cleared as well, since the refresh would otherwise go on showing
// the AFV tab.
void page_mix_audio_input_event(int source) {
    std::printf("--%s--input=%d\r\n", "page_mix_audio_input_event", source);
    const uint16_t mask =
        static_cast<uint16_t>(audio_mix_mask_get() | (1u << audio_mix_bit_of_input(source)));
    afv_set(source, 0);
    mask_send(mask);
    refresh_if_showing(source);
}

// Clears both the flag and the mask bit, because the off tab is shown only when neither is set.
// With bit 1, mask 0x0013 becomes 0x0011.
void page_mix_off_audio_input_event(int source) {
    std::printf("--%s--input=%d\r\n", "page_mix_off_audio_input_event", source);
    const uint16_t mask =
        static_cast<uint16_t>(audio_mix_mask_get() & ~(1u << audio_mix_bit_of_input(source)));
    afv_set(source, 0);
    mask_send(mask);
    refresh_if_showing(source);
}

void page_afv_audio_input_refresh_if_shown(int source) {
    refresh_if_showing(source);
}

// Moves a slider only if it currently stands for `position`. The input and microphone sliders are
// shared between sources, so a change to IN 2 while IN 1 is selected must not move them; the two
// output sliders are checked only while the output is selected.
void page_afv_audio_input_volume_refresh(int position) {
    if (!page_afv_audio_input_is_active()) return;
    ScreenSet* u = ui();
    const int selected = page_audio_selected_input_get();
    if (is_video(position) && position == selected) slider_show(u->audio_in_level_slider, position);
    if (is_mic(position) && position == selected) slider_show(u->audio_mic_level_slider, position);
    if (selected == kAudioSourceOutput) {
        if (position == kAudioPositionProgram)
            slider_show(u->audio_pgm_level_slider, kAudioPositionProgram);
        if (position == kAudioPositionMultiView)
            slider_show(u->audio_mv_level_slider, kAudioPositionMultiView);
    }
}

void page_afv_audio_input_state_refresh() {
    ScreenSet* u = ui();
    const int source = page_audio_selected_input_get();
    const bool mixed = (audio_mix_mask_get() >> audio_mix_bit_of_input(source)) & 1u;
    if (is_video(source)) {
        const int afv = audio_afv_get(page_audio_afv_index(source));
        if (source <= 2) std::printf("afv_val : %d\n", afv);
        // AFV takes precedence over the mix bit: tab 1 for AFV, else 0 when mixed, else 2 for off.
        // A source with both its flag and its bit set therefore shows tab 1.
        tab_set(u->audio_in_mode_tabview, afv ? 1 : mixed ? 0 : 2);
    } else if (is_mic(source)) {
        // Microphones have no AFV tab, so off is tab 1 here, not 2.
        tab_set(u->audio_mic_mode_tabview, mixed ? 0 : 1);
    }
}

bool page_afv_audio_input_is_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && ui()->audio_scr && lv_disp_get_scr_act(d) == ui()->audio_scr;
}

int page_afv_audio_input_key_up(int value) {
    return value;
}
int page_afv_audio_input_key_down(int value) {
    return value;
}

void page_afv_audio_input_loaded() {
    ScreenSet* u = ui();
    for (const Source& s : kSources)
        gui_style_focus_ring(u->*s.button);
    for (lv_obj_t* o : {u->audio_back_btn, u->audio_in_mix_btn, u->audio_in_afv_btn,
                        u->audio_in_off_btn, u->audio_in_level_slider, u->audio_in_back_btn,
                        u->audio_mic_mix_btn, u->audio_mic_off_btn, u->audio_mic_level_slider,
                        u->audio_mic_setting_btn, u->audio_mic_back_btn, u->audio_pgm_level_slider,
                        u->audio_mv_level_slider, u->audio_output_back_btn})
        gui_style_focus_ring(o);
    list_styles_reset();
    // Picked before the group is rebuilt, since focus events during the rebuild can change the
    // remembered button. Without one kept from the last visit, IN 1 is used.
    lv_obj_t* button = g_page.remembered ? g_page.remembered : u->audio_in1_btn;
    list_group_build(button);
    // Called directly because list_group_build returns early without a default group, and the
    // panel must match the button even then.
    right_panel_show(button);
}

// The remembered button is dropped unless page_afv_audio_input_keep_selection was called since the
// last unload. `keep` is cleared each time, so it must be requested again for every departure that
// should return to the same source.
void page_afv_audio_input_unloaded() {
    if (!g_page.keep) g_page.remembered = nullptr;
    g_page.right_entered = false;
    g_page.keep = false;
}

// Focus previews a source and leaves the keys in the list; a click also hands the keys to the
// panel. Objects outside the list are ignored, because source_of would treat them as IN 1.
void page_afv_audio_input_list_event(lv_event_t* e) {
    lv_obj_t* button = lv_event_get_target(e);
    const lv_event_code_t code = lv_event_get_code(e);
    if (!is_list_button(button)) return;
    if (code == LV_EVENT_FOCUSED) {
        g_page.remembered = button;
        right_panel_show(button);
    } else if (code == LV_EVENT_CLICKED) {
        g_page.remembered = button;
        list_button_enter(button, code);
    }
}

void page_afv_audio_input_state_event(lv_event_t* e) {
    ScreenSet* u = ui();
    lv_obj_t* target = lv_event_get_target(e);
    // Must come before the source is read: take_over can change the selection to that of the
    // remembered button.
    take_over(target);
    const int source = page_audio_selected_input_get();
    if (target == u->audio_in_mix_btn || target == u->audio_mic_mix_btn)
        page_mix_audio_input_event(source);
    else if (target == u->audio_in_afv_btn)
        page_afv_audio_input_event(source);
    else if (target == u->audio_in_off_btn || target == u->audio_mic_off_btn)
        page_mix_off_audio_input_event(source);
}

void page_afv_audio_input_volume_event(lv_event_t* e) {
    ScreenSet* u = ui();
    lv_obj_t* slider = lv_event_get_target(e);
    take_over(slider);
    const int value = static_cast<int>(lv_slider_get_value(slider));
    // The output sliders have fixed positions, whereas the input and microphone sliders write to
    // whichever source is selected, hence the take-over first.
    if (slider == u->audio_pgm_level_slider)
        audio_volume_set(kAudioPositionProgram, value);
    else if (slider == u->audio_mv_level_slider)
        audio_volume_set(kAudioPositionMultiView, value);
    else if (slider == u->audio_in_level_slider || slider == u->audio_mic_level_slider)
        audio_volume_set(page_audio_selected_input_get(), value);
}

void page_afv_audio_input_panel_back() {
    list_styles_reset();
    list_group_build(g_page.remembered ? g_page.remembered : ui()->audio_in1_btn);
}

void page_afv_audio_input_keep_selection(lv_event_t*) {
    g_page.keep = true;
}

lv_obj_t* page_afv_audio_input_remembered() {
    return g_page.remembered;
}
bool page_afv_audio_input_right_entered() {
    return g_page.right_entered;
}

// Moves the volume by `count` steps, up or down, and clamps it to 0..kAudioVolumeMax: with `up` 0
// and `count` 3, a volume less than three steps above 0 ends at 0. The refresh follows the store,
// so a slider on display picks up the new value.
void page_afv_audio_input_volume_step(int position, int up, int count) {
    int volume = audio_volume_get(position) + (up ? 1 : -1) * kAudioVolumeStep * count;
    if (volume < 0) volume = 0;
    if (volume > kAudioVolumeMax) volume = kAudioVolumeMax;
    audio_volume_set(position, volume);
    page_afv_audio_input_volume_refresh(position);
}

// Copies the text of the widget's first child, which must be a label; otherwise the title keeps
// its old text.
void page_afv_audio_input_title_from(lv_obj_t* widget) {
    lv_obj_t* title = ui()->audio_channel_label;
    lv_obj_t* child = widget ? lv_obj_get_child(widget, 0) : nullptr;
    if (!title || !child || !lv_obj_check_type(child, &lv_label_class)) return;
    lv_label_set_text(title, lv_label_get_text(child));
}

// Selects a source and returns the keys to the list without resetting the buttons' states or
// entering the panel. The selection is stored directly, so it holds even when no default group
// exists.
void page_afv_audio_input_select_plain(lv_obj_t* button) {
    if (!is_list_button(button)) return;
    page_audio_selected_input_set(source_of(button).code);
    list_group_build(button, true);
}

// Forgets everything, including a pending `keep`; no widget or group is touched, so the screen
// changes only at the next load or event.
void page_afv_audio_input_reset() {
    g_page = PageMemory{};
}
