/*
 * Turns a key code into a change of the mixer. panel_key_action finds the code's range in
 * kActions, and the handler derives its input, view, effect or duration from the code's place in
 * that range. Handlers that work on a layer choose it from the PIP state and the stored selection,
 * so the same key can act on different layers. CUT, TAKE and the custom keys light their LED at
 * once and leave a one-shot timer to end it. Custom keys take their action code from the settings
 * record at each press.
 */
#include "panelui/panel/key_actions.h"

#include <cstdio>

#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/overlay.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/safe_signal.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/panel/camera_select.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/runtime/settings_records.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"

namespace {

constexpr int kInputs = 6;
// Indexed by key code minus 5: key 5 mutes position 4 and key 8 position 7, but key 9 goes to 12
// and key 10 to 11.
constexpr int kMutePositions[6] = {4, 5, 6, 7, 12, 11};
constexpr uint32_t kDurationStepMs = 500;
// Indexed by key code minus 65, so key 66 gives effect 3; effect 2 has no key.
constexpr int kEffectOfKey[4] = {1, 3, 4, 5};

// The custom key pressed last, whose LED the next custom key may have to put out.
int g_previous_custom_key = kKeyCustomFirst;

// The action codes that custom_action_run hands to switchPgmSafeSignal. Their keys are left out
// when LEDs are restored after a press, so they keep their light while other custom keys go dark.
bool safe_signal_kind(int action) {
    return action >= 11 && action <= 18;
}

// Keys 11-19 give 1-9, and key 20 wraps to 0.
int custom_index(int code) {
    return (code - 10) % 10;
}

// The LED ends of CUT and TAKE: one-shot timers, so the main loop runs on meanwhile.
void cut_led_end() {
    key_led_set_send(kLedModeEnd, kKeyCut, kLedOff);
}
void take_led_end() {
    key_led_set_send(kLedModeEnd, kKeyTake, kLedOff);
}

// Runs when the restore timer ends. Keys with a safe-signal action are not set here, but they lie
// within the range that is sent.
void custom_led_restore() {
    for (int key = kKeyCustomFirst; key <= kKeyCustomLast; ++key)
        if (!safe_signal_kind(custom_key_get(custom_index(key))))
            key_led_set(kLedModeNormal, key, kLedOff);
    key_led_send(kKeyCustomFirst, kKeyCustomLast);
}

// Puts out LEDs before the new key lights. A key with a safe-signal action clears all ten, since
// it replaces whichever safe signal was shown. Another key clears just the key pressed before it,
// and not even that one if it holds a safe-signal action.
void closePreKeyCustomLed(int code) {
    const int action = custom_key_get(custom_index(code));
    std::printf("-%s--cur key_index=%d,key_value=%d\r\n", "closePreKeyCustomLed", code, action);
    if (safe_signal_kind(action)) {
        for (int key = kKeyCustomFirst; key <= kKeyCustomLast; ++key)
            key_led_set(kLedModeNormal, key, kLedOff);
        key_led_send(kKeyCustomFirst, kKeyCustomLast);
    } else {
        const int previous = custom_key_get(custom_index(g_previous_custom_key));
        std::printf("-%s--pre key_index=%d,key_value=%d\r\n", "closePreKeyCustomLed",
                    g_previous_custom_key, previous);
        if (!safe_signal_kind(previous))
            key_led_set_send(kLedModeNormal, g_previous_custom_key, kLedOff);
    }
    // Stored last, because the branch above still needs the old key.
    g_previous_custom_key = code;
}

// The preview input the preview keys act on now.
int current_preview_input() {
    // Picks the layer by the same rule as pst_input_set, so action 22 steps on from the source of
    // the very layer it then changes. In PIP, a stored selection other than 1 means layer 0.
    const int layer =
        pst_pip_active() ? (selected_layer_stored() == 1 ? 1 : 0) : pst_active_layer();
    return pst_layer_input_get(layer);
}

void custom_action_run(int action) {
    if (action == 11) {
        switchPgmSafeSignal(1, pgm_safe_index_get());
    } else if (action >= 12 && action <= 16) {
        // Codes 12-16 become indexes 0-4.
        switchPgmSafeSignal(2, action - 12);
    } else if (action == 17) {
        switchPgmSafeSignal(0, 0);
    } else if (action == 18) {
        switchPgmSafeSignal(kSafeTestPattern, 0);
    } else if (action == 21) {
        bg_loop_next();
    } else if (action == 22) {
        // Wraps around: input 5 is followed by (5 + 1) % 6 = 0.
        pst_input_set((current_preview_input() + 1) % kInputs);
    } else if (action == 121 || action == 122) {
        page_setting_fan_speed_adjust(action == 121 ? 1 : 0);
    } else if (action >= 201 && action <= 205) {
        page_ptz_setting_open_channel(action - 201);
    }
    // Any other code only lights the key.
}

void custom_key(int code) {
    const int index = custom_index(code);
    const int action = custom_key_get(index);
    std::printf("custom key =%d,value=%d\r\n", index, action);
    // An unassigned key leaves LEDs, timer and previous key as they are.
    if (action == 0) return;
    // A restore still pending from an earlier press would otherwise put out this key's LED too
    // soon.
    soft_timer_stop(custom_led_restore);
    closePreKeyCustomLed(code);
    key_led_set_send(kLedModeBusy, code, kLedRed);
    soft_timer_start(custom_led_restore, kCustomLedRestoreMs);
    custom_action_run(action);
}

// The A and B keys, k being 0 or 1. What a press does depends on how many preview layers are on:
// with both on it selects or removes a layer, with none on it brings one back, and with one on it
// adds the second or removes the first.
void layer_key(int k) {
    const int on0 = pst_layer_enabled(0), on1 = pst_layer_enabled(1);
    std::printf("layer %d on off = %d,%d,sel=%d\r\n", k, on0, on1, selected_layer_stored());
    auto changed = [] {
        std::printf("layer on off = %d,%d,sel=%d,lay_act=%d\r\n", pst_layer_enabled(0) ? 1 : 0,
                    pst_layer_enabled(1) ? 1 : 0, selected_layer_stored(), pst_active_layer());
    };
    if (on0 && on1) {
        std::printf("layer PIP MODE\r\n");
        // The first press on the layer not selected only selects it; a second press switches it
        // off. With layer 0 selected, B selects layer 1, and B again leaves layer 0 alone on.
        if (k != selected_layer_stored()) {
            selected_layer_set(k);
        } else {
            pst_layer_enable_set(k, 0);
            selected_layer_set(0);
            changed();
        }
    } else if (!on0 && !on1) {
        // Either key brings back the active layer, whichever letter was pressed.
        const int l = pst_active_layer();
        pst_layer_enable_set(l, 1);
        std::printf("layer empty layer_act =%d\r\n", l);
        selected_layer_set(0);
        changed();
    } else {
        // Here A always switches off the single layer, even when that is layer 1, because l is the
        // active layer and not k.
        const int l = pst_active_layer();
        if (k == 1)
            pst_layer_enable_set(1 - l, 1);  // B adds the other layer: PIP
        else
            pst_layer_enable_set(l, 0);
        std::printf("layer sigle layer_act =%d\r\n", l);
        selected_layer_set(k);
        changed();
    }
    page_pip_adjust_refresh_if_shown();
}

void program_source(int input) {
    // A source chosen by key takes the program off any safe signal first.
    pgm_safe_signal_reset();
    int layer;
    if (pgm_pip_active()) {
        // A selection above 1 is no layer index, so it falls back to 0 before it indexes the
        // view's layers.
        layer = selected_layer_stored() > 1 ? 0 : selected_layer_stored();
    } else {
        layer = pgm_active_layer();
        selected_layer_set(0);
    }
    // Recorded locally and then sent; the delayed query afterwards reads the layer states back.
    settings_view_get()->layers[layer].source = static_cast<uint8_t>(input);
    pgm_layer_input_send(layer, input);
    soft_timer_start(layer_states_query, kSourceQueryDelayMs);
}

// The actions of codes 1-68 (index = code).
using KeyAction = void (*)(int code);

void afv(int code) {
    const int i = code - 1;
    audio_afv_set(i, !audio_afv_get(i));
    page_afv_audio_input_refresh_if_shown(i);
}
void mute(int code) {
    const int p = kMutePositions[code - 5];
    audio_mute_set(p, !audio_mute_get(p));
}
void pip_key(int code) {
    // Keys 21-25 give modes 1-5; key 27 lies apart and gives mode 6.
    pip_layout_key(code == 27 ? 6 : code - 20);
}
void fullscreen(int) {
    layer_fullscreen_key();
}
void chroma(int) {
    const bool next = !chroma_key_enable_get();
    key_led_set_send(kLedModeNormal, kKeyChroma, next ? kLedGreen : kLedOff);
    chroma_key_enable_set(next);
    page_chroma_key_update_enable_ui();
}
void ab(int code) {
    layer_key(code - 29);
}
void view(int code) {
    view_key_recall(code - kKeyView1);
}
void pgm(int code) {
    // Keys 41-45 give inputs 0-4. The sixth input sits at 48, because 46 and 47 are background and
    // logo.
    program_source(code == 48 ? 5 : code - 41);
}
void pst(int code) {
    pst_input_set(code == 58 ? 5 : code - 51);
}
void background(int) {
    bg_enable_set(!bg_enable_get());
}
void logo(int) {
    logo_enable_set(!logo_enable_get());
}
void pgm_ftb(int) {
    setFtbOnOff(1, ftb_state_get(1) ? 0 : 1);
}
void pst_ftb(int) {
    pst_view_is_cleared() ? pst_view_restore() : pst_view_clear();
}
void cut(int) {
    key_led_set_send(kLedModeNormal, kKeyCut, kLedRed);
    program_take(kTakeCut);
    soft_timer_start(cut_led_end, kCutLedMs);
}
void take(int) {
    key_led_set_send(kLedModeBusy, kKeyTake, kLedRed);
    program_take(kTakeAuto);
    // The LED stays red for as long as the transition is set to last, whereas CUT uses a fixed
    // time.
    soft_timer_start(take_led_end, transition_time_get());
}
void duration(int code) {
    // Key 61 gives 500 ms, key 64 gives 2000 ms.
    transition_time_set(kDurationStepMs * static_cast<uint32_t>(code - 60));
    key_led_duration_update(true);
}
void effect(int code) {
    transition_effect_set(kEffectOfKey[code - 65]);
    key_led_effect_update(true);
}

struct KeyActionRange {
    int first, last;
    KeyAction run;
};
// The ranges cover 1-68 without gap or overlap. Handlers index their arrays and compute inputs
// without checking the code, so a range may only be widened together with its handler.
constexpr KeyActionRange kActions[] = {
    {1, 4, afv},          {5, 10, mute},      {11, 20, custom_key}, {21, 25, pip_key},
    {26, 26, fullscreen}, {27, 27, pip_key},  {28, 28, chroma},     {29, 30, ab},
    {31, 40, view},       {41, 45, pgm},      {46, 46, background}, {47, 47, logo},
    {48, 48, pgm},        {49, 49, pgm_ftb},  {50, 50, cut},        {51, 55, pst},
    {56, 56, background}, {57, 57, logo},     {58, 58, pst},        {59, 59, pst_ftb},
    {60, 60, take},       {61, 64, duration}, {65, 68, effect},
};

}  // namespace

void panel_key_action(int code, uint32_t /*step*/) {
    for (const KeyActionRange& a : kActions)
        if (code >= a.first && code <= a.last) {
            a.run(code);
            return;
        }
}

void pst_input_set(int input) {
    int layer;
    if (pst_pip_active()) {
        // In PIP the selection is brought to 0 or 1 and written back, so that later keys act on
        // the same layer.
        layer = selected_layer_stored() == 1 ? 1 : 0;
        selected_layer_set(layer);
        std::printf("1111set pst layer =%d,input=%d\r\n", layer, input);
    } else {
        layer = pst_active_layer();
        selected_layer_set(0);
        std::printf("2222set pst layer =%d,input=%d\r\n", layer, input);
    }
    view_working_copy_get()->layers[layer].source = static_cast<uint8_t>(input);
    pst_layer_input_send(layer, input);
    soft_timer_start(layer_states_query, kSourceQueryDelayMs);
    // Inputs 4 and 5 have no camera, and this call ignores them.
    ptz_camera_select_by_input(input);
}

void custom_key_set(int index, int code) {
    if (index < 0 || index >= kCustomKeys) return;
    settings_get()->custom_key_actions[index] = static_cast<uint32_t>(code);
}

int custom_key_get(int index) {
    if (index < 0 || index >= kCustomKeys) return 0;
    // The record holds unsigned values; the signed cast gives a negative code back as it was set.
    return static_cast<int32_t>(settings_get()->custom_key_actions[index]);
}

void custom_keys_factory_assign() {
    // Position i belongs to index i + 1, so CUSTOM_2 (index 2) gets 17.
    static constexpr int kFactory[] = {11, 17, 18, 12, 13, 14, 15, 16};
    for (int i = 0; i < 8; ++i)
        custom_key_set(i + 1, kFactory[i]);
}

void still_key_toggle() {
    still_enable_set(still_enable_get() ? 0 : 1);
}

void view_key_recall(int v) {
    view_recall(v);
    key_led_views_update(true);
    page_view_type_refresh_if_shown(v);
}

void view_key_save(int v) {
    std::printf("--key save view %d\r\n", v);
    page_view_save_view_key(v);
    key_led_views_update(true);
}

void pip_layout_key(int mode) {
    pip_mode_set(mode);
}

// Acts on the selected layer in PIP and on the active layer otherwise. With no preview layer on
// there is nothing to enlarge, so the key is ignored.
void layer_fullscreen_key() {
    int layer;
    if (pst_pip_active()) {
        layer = selected_layer_stored() == 1 ? 1 : 0;
    } else if (pst_layer_enabled(0) || pst_layer_enabled(1)) {
        layer = pst_active_layer();
        selected_layer_set(0);
    } else {
        return;
    }
    // The new geometry must be in place before it is sent, and the change is applied once it has
    // been sent.
    layer_make_fullscreen(layer, 1);
    layer_geometry_send(layer);
    layer_apply_change();
}

void custom_key_leds_off() {
    for (int key = kKeyCustomFirst; key <= kKeyCustomLast; ++key)
        key_led_set(kLedModeNormal, key, kLedOff);
    key_led_send(kKeyCustomFirst, kKeyCustomLast);
}

void key_actions_state_reset() {
    g_previous_custom_key = kKeyCustomFirst;
}
