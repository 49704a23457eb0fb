// The effect page's items: what each tile edits, its bounds from the board's parameter table,
// its steps, and one step or a slider value applied to the board.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_advanced.h"
#include "panelui/gui/pages/page_audio_effect.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/runtime/soft_timers.h"

namespace {

// Numbers of the board's equaliser variables, passed with a band to audio_eq_var_get and
// audio_eq_var_set; they are not tile numbers.
constexpr int kEqFrequency = 5;
constexpr int kEqGain = 7;
constexpr int kEchoDelayItem = 3;
constexpr int kEchoMaxDelayItem = 4;

// Tiles 1-3 edit the frequency and tiles 4-6 the gain of bands 2, 1 and 0 in that order, so tile 5
// (index 4) is the gain of band 1. The array order is the tile order, and the length has to match
// page_audio_effect_item_count.
const AudioEffectItem kEqItems[] = {
    {88, kEqFrequency, 2, "%dHz", 50, 500}, {89, kEqFrequency, 1, "%dHz", 50, 500},
    {90, kEqFrequency, 0, "%dHz", 50, 500}, {91, kEqGain, 2, "%ddB", 2, 3},
    {92, kEqGain, 1, "%ddB", 2, 3},         {93, kEqGain, 0, "%ddB", 2, 3},
};
const AudioEffectItem kReverbItems[] = {
    {77, 1, 0, "%d%%", 20, 40}, {78, 2, 0, "%d%%", 30, 60}, {79, 3, 0, "%d%%", 10, 20},
    {81, 4, 0, "%d%%", 10, 20}, {80, 5, 0, "%d%%", 10, 20},
};
// Board variables run 1, 2, 3, 4, 6, 7, so tile 5 edits variable 6 and a tile number can't stand
// in for a variable number. Delay and Max Delay must stay in third and fourth place, because
// kEchoDelayItem and kEchoMaxDelayItem find them by position.
const AudioEffectItem kEchoItems[] = {
    {82, 1, 0, "%dHz", 50, 500}, {83, 2, 0, "%ddB", 5, 10},  {84, 3, 0, "%dms", 50, 100},
    {85, 4, 0, "%dms", 50, 100}, {86, 6, 0, "%d%%", 10, 20}, {87, 7, 0, "%d%%", 10, 20},
};
const AudioEffectItem kVoiceItems[] = {
    {75, 1, 0, "%d%%", 30, 50},
    {76, 2, 0, "%d%%", 20, 40},
};
// Noise reduction has no item table, so page_audio_effect_step_size takes its speed steps from
// here.
constexpr int kDenoiseStep1 = 5;
constexpr int kDenoiseStep2 = 10;

// A type outside the known range counts as the equaliser, so the lookups below get a type they
// have a case for.
int items_type_now() {
    const int t = page_audio_effect_type_get();
    return t >= kAudioEffectEq && t <= kAudioEffectDenoise ? t : kAudioEffectEq;
}

const AudioEffectItem* item_now(int item) {
    return page_audio_effect_item(items_type_now(), item);
}

// Gives the raw board value, not yet divided by the item's scale. The band matters for the
// equaliser alone.
int stored_get(int type, const AudioEffectItem& it, int ch) {
    switch (type) {
        case kAudioEffectEq:
            return audio_eq_var_get(ch, it.variable, it.band);
        case kAudioEffectReverb:
            return audio_reverb_var_get(ch, it.variable);
        case kAudioEffectEcho:
            return audio_echo_var_get(ch, it.variable);
        case kAudioEffectVoice:
            return audio_voice_change_var_get(ch, it.variable);
        default:
            return 0;
    }
}

void stored_set(int type, const AudioEffectItem& it, int ch, int value) {
    switch (type) {
        case kAudioEffectEq:
            audio_eq_var_set(ch, it.variable, it.band, value);
            break;
        case kAudioEffectReverb:
            audio_reverb_var_set(ch, it.variable, value);
            break;
        case kAudioEffectEcho:
            audio_echo_var_set(ch, it.variable, value);
            break;
        case kAudioEffectVoice:
            AudioEffect_SetVoiceChangeVar(ch, it.variable, value);
            break;
        default:
            break;
    }
}

// A missing item gets the range 0-0 with scale 1, and a scale of zero or less becomes 1, because
// page_audio_effect_item_shown divides by it.
AudioParamRange range_of(int item) {
    const AudioEffectItem* it = item_now(item);
    if (!it) return AudioParamRange{0, 0, 0, 1};
    AudioParamRange r = audio_effect_param_range(items_type_now(), it->variable, it->band);
    if (r.scale <= 0) r.scale = 1;
    return r;
}

int echo_shown(int item) {
    return page_audio_effect_item_shown(item);
}

// The lower bound of a downward change and the upper bound of an upward one, with Delay and Max
// Delay holding each other in order.
int floor_of(int item) {
    int lower = range_of(item).lower;
    if (items_type_now() == kAudioEffectEcho && item == kEchoMaxDelayItem) {
        const int delay = echo_shown(kEchoDelayItem);
        // With Delay at 300, Max Delay can't go below 300. When Delay sits at its own lower bound,
        // Max Delay's table bound applies alone.
        if (delay > range_of(kEchoDelayItem).lower) lower = std::max(lower, delay);
    }
    return lower;
}
int ceiling_of(int item) {
    int upper = range_of(item).upper;
    if (items_type_now() == kAudioEffectEcho && item == kEchoDelayItem) {
        const int max_delay = echo_shown(kEchoMaxDelayItem);
        // The mirror case: with Max Delay at 400 and under its own upper bound, Delay stops at 400
        // or at its table bound, whichever is lower.
        if (max_delay < range_of(kEchoMaxDelayItem).upper) upper = std::min(upper, max_delay);
    }
    return upper;
}

void items_dirty_timer_arm() {
    soft_timer_start(audio_board_dirty_timer_cb, kAudioDirtyDelayMs);
}

// Turns a shown value back into board units: with scale 10, a shown 25 is stored as 250. Nothing
// is clamped here, so callers bound the value first.
void store_shown(int item, int shown) {
    const AudioEffectItem* it = item_now(item);
    if (!it) return;
    const int scale = range_of(item).scale;
    if (scale != 1) std::printf("value plus set =%d,%x\r\n", shown * scale, shown * scale);
    stored_set(items_type_now(), *it, page_audio_effect_channel(), shown * scale);
}

}  // namespace

const AudioEffectItem* page_audio_effect_item(int type, int item) {
    // The count check keeps item - 1 inside the tables. Noise reduction and unknown types have
    // count 0, so they end here with null.
    if (item < 1 || item > page_audio_effect_item_count(type)) return nullptr;
    switch (type) {
        case kAudioEffectEq:
            return &kEqItems[item - 1];
        case kAudioEffectReverb:
            return &kReverbItems[item - 1];
        case kAudioEffectEcho:
            return &kEchoItems[item - 1];
        case kAudioEffectVoice:
            return &kVoiceItems[item - 1];
        default:
            return nullptr;
    }
}

int page_audio_effect_item_count(int type) {
    switch (type) {
        case kAudioEffectEq:
            return 6;
        case kAudioEffectReverb:
            return 5;
        case kAudioEffectEcho:
            return 6;
        case kAudioEffectVoice:
            return 2;
        default:
            return 0;
    }
}

int page_audio_effect_step_size(int item, int level) {
    if (level <= 0) return 1;
    // Tested before the item lookup, which finds nothing for noise reduction and would give a step
    // of 1.
    if (items_type_now() == kAudioEffectDenoise) return level == 1 ? kDenoiseStep1 : kDenoiseStep2;
    const AudioEffectItem* it = item_now(item);
    if (!it) return 1;
    return level == 1 ? it->step1 : it->step2;
}

int page_audio_effect_count_step(int item, int count) {
    // On an equaliser frequency tile, 2 turns move the value by 2, 4 turns by 50 and 6 turns by
    // 500.
    if (count > 5) return page_audio_effect_step_size(item, 2);
    if (count > 2) return page_audio_effect_step_size(item, 1);
    return count;
}

int page_audio_effect_channel() {
    const int s = page_audio_selected_input_get();
    return s >= 4 && s <= 6 ? s - 4 : 0;
}

int page_audio_effect_item_shown(int item) {
    const AudioEffectItem* it = item_now(item);
    if (!it) return 0;
    // Integer division drops a remainder: a stored 255 with scale 10 shows as 25, and the next
    // upward step of 1 stores 260.
    return stored_get(items_type_now(), *it, page_audio_effect_channel()) / range_of(item).scale;
}

void page_audio_effect_item_bounds(int item, int* lower, int* upper) {
    const AudioParamRange r = range_of(item);
    *lower = r.lower;
    *upper = r.upper;
}

int page_audio_effect_item_scale(int item) {
    return range_of(item).scale;
}

void page_audio_effect_item_text(int item, char* out, int size) {
    const AudioEffectItem* it = item_now(item);
    if (!it) {
        if (size > 0) out[0] = '\0';
        return;
    }
    std::snprintf(out, static_cast<size_t>(size), it->format, page_audio_effect_item_shown(item));
}

void page_audio_effect_item_minus_value(int item, int step) {
    std::printf("--%s--step=%d\r\n", "page_audio_effect_item_minus_value", step);
    if (item_now(item)) {
        // The lower limit alone is tested, so step is expected to be positive. Shown 100 less step
        // 500 with a floor of 20 gives 20.
        const int shown = std::max(page_audio_effect_item_shown(item) - step, floor_of(item));
        store_shown(item, shown);
        page_audio_effect_tile_refresh(item);
    }
    // Armed even when the current effect has no such item, unlike in
    // page_audio_effect_item_set_value.
    items_dirty_timer_arm();
}

void page_audio_effect_item_plus_value(int item, int step) {
    std::printf("--%s--step=%d\r\n", "page_audio_effect_item_plus_value", step);
    if (item_now(item)) {
        const int shown = std::min(page_audio_effect_item_shown(item) + step, ceiling_of(item));
        // Stored before the tile is refreshed, since the shown value is read back from the board's
        // variable and not kept in this file.
        store_shown(item, shown);
        page_audio_effect_tile_refresh(item);
    }
    items_dirty_timer_arm();
}

// A value outside the limits moves to the nearest one, so the slider can't carry Delay past Max
// Delay either.
void page_audio_effect_item_set_value(int item, int shown) {
    if (!item_now(item)) return;
    // floor_of and ceiling_of are the item's bounds, narrowed for Delay and Max Delay.
    const int v = std::min(std::max(shown, floor_of(item)), ceiling_of(item));
    store_shown(item, v);
    page_audio_effect_tile_refresh(item);
    items_dirty_timer_arm();
}
