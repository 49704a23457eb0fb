// The LED task and its updaters: each group of keys mirrors one part of the mixer state and is
// sent only when that part changed since the group was last sent.
#include <cstdio>

#include "common/time_util.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/record_disk_watch.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/mixer/overlay.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/panel/camera_select.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/keypad.h"
#include "panelui/panel/tally_state.h"
#include "panelui/runtime/startup_clock.h"
#include "panelui/runtime/user_setting.h"

namespace {

// Values no state produces, so that the next pass after a reset sends every group.
constexpr int kNoColour = 14;
// Sits in the mode caches after a reset; a mode that differs from its cache entry makes apply()
// store the key again even when the colour matches.
constexpr int kNoMode = 4;
constexpr int kNoValue = -1;
constexpr int kNoSignal = 127;

constexpr int kViews = 10;
constexpr int kMutes = 6;
constexpr int kAfvs = 4;
constexpr int kPipKeys = 6;

constexpr int kPgmKeys[kInputKeyCount] = {41, 42, 43, 44, 45, 48};
constexpr int kPstKeys[kInputKeyCount] = {51, 52, 53, 54, 55, 58};
// Argument of audio_mute_get for each mute key, not a key code: entry i belongs to key 5 + i, so
// key 9 (entry 4) shows position 12 and key 10 position 11.
constexpr int kLedMutePositions[kMutes] = {4, 5, 6, 7, 12, 11};
// Entry k lights for mode k + 1. Code 26 is left out because it is the full-screen key, so mode 6
// lights key 27.
constexpr int kPipModeKeys[kPipKeys] = {21, 22, 23, 24, 25, 27};  // PIP modes 1-6
// Entry k is the effect that lights key 65 + k: effect 3 lights key 66, while effect 2 is not in
// the list and lights none.
constexpr int kLedEffectOfKey[4] = {1, 3, 4, 5};                  // EFFECT_1-4
constexpr int kKeyPipFull = 26, kLedKeyChroma = 28, kKeyA = 29, kKeyB = 30;
constexpr int kKeyPgmBg = 46, kKeyPgmLogo = 47, kKeyPgmFtb = 49;
constexpr int kKeyPstBg = 56, kKeyPstLogo = 57, kKeyPstFtb = 59;
// The same codes as the sixth entries of kPgmKeys and kPstKeys; the still keys and the input rows
// each compare against their own cache entries.
constexpr int kKeyPgmStill = 48, kKeyPstStill = 58;
constexpr int kLedKeyView1 = 31, kKeyEffect1 = 65, kKeyDuration1 = 61, kKeyPtz = 72;
constexpr uint32_t kLedDurationStepMs = 500;

// What each key last showed. The group updaters and the single-key functions share these entries,
// so a key sent alone is not sent again by the next pass unless its state has moved on.
struct LedCaches {
    int pgm_colour[kInputKeyCount], pgm_mode[kInputKeyCount];
    int pst_colour[kInputKeyCount], pst_mode[kInputKeyCount];
    int mute[kMutes], afv[kAfvs];
    int logo[2], bg[2], still[2];  // [0] PST key, [1] PGM key
    int pgm_ftb, pst_ftb, a, b, chroma, fullscreen, pip_mode;
    int views[kViews];
    // Wider than the uint32_t it is compared with, so that kNoValue (-1) can't equal any real
    // duration.
    int64_t duration;
    int effect, ptz;
};

LedCaches g_cache;
// Its initialiser runs the reset during static initialisation; zeros left in g_cache could
// otherwise pass for colours already shown.
const bool g_cache_ready = (key_led_caches_reset(), true);
bool g_started = false;
uint32_t g_last_pass = 0;
uint32_t g_last_cycle = 0;
int g_cycle_index = 0;

// Stores a key whose colour or mode differs from its cache entry; true when it did.
bool apply(int code, int colour, int& cached_colour, int mode = kLedModeNormal,
           int* cached_mode = nullptr) {
    // Without a cached_mode only the colour is compared. The call changes the LED table and the
    // cache but sends nothing; the caller sends the range once its group is done.
    const bool changed = colour != cached_colour || (cached_mode && mode != *cached_mode);
    if (!changed) return false;
    cached_colour = colour;
    if (cached_mode) *cached_mode = mode;
    key_led_set(mode, code, colour);
    return true;
}

int signal_colour(int input) {
    return input_format_id_get(input) == kNoSignal ? kLedOff : kLedWhite;
}

// Starts each key from its signal colour, then lets the enabled preview layers override it. With
// layer 0 on input 2, layer 1 on input 4 and layer 1 selected, key 53 turns green and key 55 blue.
// If both layers show the same input, that key is blue.
bool update_preview_row() {
    int colour[kInputKeyCount];
    for (int i = 0; i < kInputKeyCount; ++i)
        colour[i] = signal_colour(i);
    const bool both = pst_pip_active();
    // The stored selection counts only while both layers are in use, and a value other than 1 is
    // taken as layer 0; otherwise the active layer decides.
    const int selected_layer = both ? (selected_layer_stored() == 1 ? 1 : 0) : pst_active_layer();
    const int selected = pst_layer_input_get(selected_layer);
    for (int l = 0; l < 2; ++l) {
        if (!pst_layer_enabled(l)) continue;
        const int source = pst_layer_input_get(l);
        // The source indexes a six-entry array, so a layer without one of the six inputs must be
        // skipped.
        if (source < 0 || source >= kInputKeyCount) continue;
        colour[source] = source == selected ? kLedBlue : kLedGreen;
    }
    bool changed = false;
    for (int i = 0; i < kInputKeyCount; ++i)
        changed |= apply(kPstKeys[i], colour[i], g_cache.pst_colour[i], kLedModeNormal,
                         &g_cache.pst_mode[i]);
    if (changed) std::printf("updatePstInputKeyLed\r\n");
    return changed;
}

// Unlike the preview row there is no selected layer here: the input of every enabled program layer
// is red, even when it has no signal.
bool update_program_row() {
    int colour[kInputKeyCount];
    for (int i = 0; i < kInputKeyCount; ++i)
        colour[i] = signal_colour(i);
    for (int l = 0; l < 2; ++l) {
        if (!pgm_layer_enabled(l)) continue;
        const int source = pgm_layer_input_get(l);
        if (source >= 0 && source < kInputKeyCount) colour[source] = kLedRed;
    }
    bool changed = false;
    for (int i = 0; i < kInputKeyCount; ++i)
        changed |= apply(kPgmKeys[i], colour[i], g_cache.pgm_colour[i], kLedModeNormal,
                         &g_cache.pgm_mode[i]);
    if (changed) std::printf("updatePgmInputKeyLed\r\n");
    return changed;
}

// A picture pair (logo or background): PST key first; the PGM key is compared on the next pass
// when the PST key changed.
bool update_picture_pair(int pst_key, int pgm_key, int cache[2], bool on, bool present,
                         const char* message) {
    // Without a file both keys stay dark, whether the picture is on or not. With one, off means
    // white on both keys, and on means green for PST and red for PGM.
    const int off_colour = present ? kLedWhite : kLedOff;
    const int pst = on ? (present ? kLedGreen : kLedOff) : off_colour;
    const int pgm = on ? (present ? kLedRed : kLedOff) : off_colour;
    // Switching a present picture on therefore takes two calls: the first turns PST from white to
    // green, the second turns PGM from white to red.
    bool changed = apply(pst_key, pst, cache[0]);
    if (!changed) changed = apply(pgm_key, pgm, cache[1]);
    if (changed) std::printf("%s\r\n", message);
    return changed;
}

void update_input_rows() {
    // Both rows are updated before the test below; calling them inside the || would skip the
    // program row whenever the preview row changed.
    const bool pst = update_preview_row();
    const bool pgm = update_program_row();
    if (pst || pgm) {
        // Tally and the window border follow the input rows only, so a logo, background or FTB
        // change does not reach them.
        tally_states_update();
        page_pvw_input_window_border_check(0);
    }
    bool changed = pst || pgm;
    changed |= update_picture_pair(kKeyPstLogo, kKeyPgmLogo, g_cache.logo, logo_enable_get() != 0,
                                   logo_current_file_exists(), "updateLogoKeyLed");
    changed |= update_picture_pair(kKeyPstBg, kKeyPgmBg, g_cache.bg, bg_enable_get() != 0,
                                   bg_current_file_exists(), "updateBgKeyLed");
    if (apply(kKeyPgmFtb, ftb_state_get(1) ? kLedRed : kLedOff, g_cache.pgm_ftb)) {
        std::printf("updatePgmFtbKeyLed\r\n");
        changed = true;
    }
    if (apply(kKeyPstFtb, pst_view_is_cleared() ? kLedGreen : kLedOff, g_cache.pst_ftb)) {
        std::printf("updatePstFtbKeyLed\r\n");
        changed = true;
    }
    // One range, 41 to 59, spans both rows with their logo, background and FTB keys, so several
    // changes in a pass cost one send.
    if (changed) key_led_send(kPgmKeys[0], kKeyPstFtb);
}

void update_layer_keys() {
    bool changed = false;
    const int mode = pip_mode_get();
    // One cached mode stands for all six keys: on a change each is rewritten, which also turns the
    // old one off. A mode outside 1-6 leaves them all dark.
    if (mode != g_cache.pip_mode) {
        g_cache.pip_mode = mode;
        for (int k = 0; k < kPipKeys; ++k)
            key_led_set(kLedModeNormal, kPipModeKeys[k], k + 1 == mode ? kLedGreen : kLedOff);
        page_pip_refresh_if_shown();
        changed = true;
    }
    if (apply(kKeyPipFull, sel_layer_is_fullscreen() ? kLedGreen : kLedOff, g_cache.fullscreen)) {
        page_pip_refresh_if_shown();
        changed = true;
    }
    // B lights only while both layers are in use. With a single layer enabled, whichever it is, A
    // alone lights: blue when layer 0 is selected, else green.
    int a = kLedOff, b = kLedOff;
    const int selected = selected_layer_stored();
    if (pst_pip_active()) {
        a = selected == 0 ? kLedBlue : kLedGreen;
        b = selected == 1 ? kLedBlue : kLedGreen;
    } else if (pst_layer_enabled(0) || pst_layer_enabled(1)) {
        a = selected == 0 ? kLedBlue : kLedGreen;
    }
    changed |= apply(kKeyA, a, g_cache.a);
    changed |= apply(kKeyB, b, g_cache.b);
    changed |= apply(kLedKeyChroma, chroma_key_enable_get() ? kLedGreen : kLedOff, g_cache.chroma);
    if (changed) {
        // The range 21 to 30 also takes in full screen (26), chroma (28), A and B, the other keys
        // compared here.
        key_led_send(kPipModeKeys[0], kKeyB);
        std::printf("updateLayerKeyLed\r\n");
    }
}

void update_audio_keys() {
    bool mutes = false;
    for (int i = 0; i < kMutes; ++i)
        mutes |= apply(5 + i, audio_mute_get(kLedMutePositions[i]) ? kLedWhite : kLedOff,
                       g_cache.mute[i]);
    if (mutes) {
        key_led_send(5, 10);
        std::printf("updateAudioMuteLed\r\n");
    }
    bool afvs = false;
    for (int i = 0; i < kAfvs; ++i) {
        const int on = audio_afv_get(i) ? 1 : 0;
        if (apply(1 + i, on ? kLedWhite : kLedOff, g_cache.afv[i])) {
            std::printf("updateAfvKeyLed ch=%d,onoff=%d\r\n", i, on);
            afvs = true;
        }
    }
    if (afvs) {
        key_led_send(1, 4);
        std::printf("updateAFVLed\r\n");
    }
}

void update_ptz_key() {
    const int colour = ptz_current_camera_ready() ? kLedWhite : kLedOff;
    if (colour == g_cache.ptz) return;
    g_cache.ptz = colour;
    key_led_set_send(kLedModeNormal, kKeyPtz, colour);
}

}  // namespace

namespace {

// The effect keys in the table; true when they changed (or `force`).
bool effect_store(bool force) {
    // Updates the table and cache without sending; the caller decides whether a frame follows.
    const int effect = settings_get()->transition_effect;
    if (!force && effect == g_cache.effect) return false;
    g_cache.effect = effect;
    for (int k = 0; k < 4; ++k)
        key_led_set(kLedModeNormal, kKeyEffect1 + k,
                    kLedEffectOfKey[k] == effect ? kLedWhite : kLedOff);
    return true;
}

bool duration_store(bool force) {
    const uint32_t duration = transition_time_get();
    if (!force && duration == g_cache.duration) return false;
    g_cache.duration = duration;
    // Only the four durations of the keys light one; any other shows none.
    const uint32_t n = duration % kLedDurationStepMs == 0 ? duration / kLedDurationStepMs : 0;
    // k starts at 1, so n = 0 matches no key. 1500 ms gives n = 3 and lights key 63; 700 ms gives
    // 0 and 2500 ms gives 5, and neither lights one.
    for (uint32_t k = 1; k <= 4; ++k)
        key_led_set(kLedModeNormal, kKeyDuration1 + static_cast<int>(k) - 1,
                    k == n ? kLedWhite : kLedOff);
    return true;
}

// One key sent alone when its colour differs from the cached one.
bool single_update(int code, int colour, int& cached) {
    if (colour == cached) return false;
    cached = colour;
    key_led_set_send(kLedModeNormal, code, colour);
    return true;
}

}  // namespace

void key_led_effect_update(bool force) {
    if (effect_store(force)) key_led_send(kKeyEffect1, kKeyEffect1 + 3);
}

void key_led_duration_update(bool force) {
    if (duration_store(force)) key_led_send(kKeyDuration1, kKeyDuration1 + 3);
}

// The cache already holds the new effect afterwards, so an unforced key_led_effect_update finds no
// change and sends nothing. The caller has to see to the send itself.
bool key_led_effect_store() {
    return effect_store(false);
}

bool key_led_duration_store() {
    return duration_store(false);
}

bool key_led_afv_single_update(int input) {
    // The index is used on the cache array as well as for the key code, so it must be checked
    // first.
    if (input < 0 || input >= kAfvs) return false;
    const int on = audio_afv_get(input) ? 1 : 0;
    const bool sent = single_update(1 + input, on ? kLedWhite : kLedOff, g_cache.afv[input]);
    if (sent) std::printf("updateAfvKeyLed ch=%d,onoff=%d\r\n", input, on);
    return sent;
}

bool key_led_mute_single_update(int index) {
    if (index < 0 || index >= kMutes) return false;
    const bool muted = audio_mute_get(kLedMutePositions[index]);
    return single_update(5 + index, muted ? kLedWhite : kLedOff, g_cache.mute[index]);
}

bool key_led_chroma_update() {
    return single_update(kLedKeyChroma, chroma_key_enable_get() ? kLedGreen : kLedOff,
                         g_cache.chroma);
}

// Sends without comparing. Because the cache takes these colours, the next views update sees where
// they differ from the real view state and replaces them.
void key_led_views_show(const int colours[kViews]) {
    for (int v = 0; v < kViews; ++v) {
        g_cache.views[v] = colours[v];
        key_led_set(kLedModeNormal, kLedKeyView1 + v, colours[v]);
    }
    key_led_send(kLedKeyView1, kLedKeyView1 + kViews - 1);
}

void key_led_views_update(bool force) {
    int colour[kViews];
    bool changed = force;
    const int current = current_view_get();
    for (int v = 0; v < kViews; ++v) {
        // The current view is tested first, so it is red even when it is empty.
        colour[v] = v == current ? kLedRed : view_is_empty(v) ? kLedOff : kLedGreen;
        changed |= colour[v] != g_cache.views[v];
    }
    if (!changed) return;
    for (int v = 0; v < kViews; ++v) {
        g_cache.views[v] = colour[v];
        key_led_set(kLedModeNormal, kLedKeyView1 + v, colour[v]);
    }
    key_led_send(kLedKeyView1, kLedKeyView1 + kViews - 1);
}

// Touches only the caches: the table and the LEDs keep their colours until an updater runs.
void key_led_caches_reset() {
    for (int i = 0; i < kInputKeyCount; ++i) {
        g_cache.pgm_colour[i] = g_cache.pst_colour[i] = kNoColour;
        g_cache.pgm_mode[i] = g_cache.pst_mode[i] = kNoMode;
    }
    for (int& c : g_cache.mute)
        c = kNoColour;
    for (int& c : g_cache.afv)
        c = kNoColour;
    for (int& c : g_cache.views)
        c = kNoColour;
    g_cache.logo[0] = g_cache.logo[1] = g_cache.bg[0] = g_cache.bg[1] = kNoColour;
    g_cache.still[0] = g_cache.still[1] = kNoColour;
    g_cache.pgm_ftb = g_cache.pst_ftb = g_cache.a = g_cache.b = kNoColour;
    g_cache.chroma = g_cache.fullscreen = g_cache.ptz = kNoColour;
    g_cache.pip_mode = g_cache.effect = kNoValue;
    g_cache.duration = kNoValue;
}

void key_leds_restore() {
    // The defaults overwrite the table without going through the caches, so the old entries must
    // be forgotten or unchanged groups would stay at their defaults.
    key_led_caches_reset();
    key_led_defaults_send();
}

void key_led_updaters_run() {
    update_input_rows();
    update_layer_keys();
    update_audio_keys();
    key_led_effect_update(false);
    key_led_duration_update(false);
    key_led_views_update(false);
    update_ptz_key();
}

void key_test_led_cycle_step() {
    static constexpr int kCycle[] = {kLedRed, kLedGreen, kLedBlue, kLedWhite};
    key_led_all_set_compact_send(kCycle[g_cycle_index]);
    g_cycle_index = (g_cycle_index + 1) % 4;
}

void panel_led_task() {
    const uint32_t now = static_cast<uint32_t>(now_ms());
    if (!g_started) {
        if (!since_startup_elapsed(kLedStartDelayMs)) return;
        g_started = true;
        // Counting from here leaves the defaults showing for one update interval before the first
        // pass of the updaters.
        g_last_pass = now;
        key_leds_restore();
        Live_RecordDiskStatusCheck();
        return;
    }
    if (!elapsed_ms(g_last_pass, kLedUpdateMs)) return;
    g_last_pass = now;
    if (key_test_mode_get()) {
        // Checked only when a pass is due, so a test step falls on a pass boundary.
        if (elapsed_ms(g_last_cycle, kKeyTestCycleMs)) {
            g_last_cycle = now;
            key_test_led_cycle_step();
        }
        // Leaving here keeps the updaters from painting mixer state over the test colours.
        return;
    }
    key_led_updaters_run();
}

int input_key_led_color_get(int program, int index) {
    if (index < 0 || index >= kInputKeyCount) return kKeyLedOff;
    const int colour = program ? g_cache.pgm_colour[index] : g_cache.pst_colour[index];
    // After a reset the entry holds a placeholder that is no colour, so callers are given off
    // instead.
    return colour == kNoColour ? kKeyLedOff : colour;
}

void input_key_led_color_store(int program, int index, int colour) {
    if (program < 0 || program > 1 || index < 0 || index >= kInputKeyCount) return;
    (program ? g_cache.pgm_colour : g_cache.pst_colour)[index] = colour;
}

// The modes are left alone: a differing colour is enough for apply() to store the key again.
void input_key_leds_reset() {
    for (int i = 0; i < kInputKeyCount; ++i)
        g_cache.pgm_colour[i] = g_cache.pst_colour[i] = kNoColour;
}

void key_leds_state_reset() {
    key_led_table_reset();
    key_led_caches_reset();
    // Makes the LED task go through its start branch again, with the delay check, the defaults and
    // the disk check.
    g_started = false;
    g_last_pass = 0;
    g_last_cycle = 0;
    g_cycle_index = 0;
}

bool key_led_still_update() {
    const bool changed =
        update_picture_pair(kKeyPstStill, kKeyPgmStill, g_cache.still, still_enable_get() != 0,
                            still_current_file_exists(), "updateStillKeyLed");
    if (changed) key_led_send(kKeyPgmStill, kKeyPstStill);
    return changed;
}
