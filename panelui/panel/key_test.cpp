/*
 * Turns one panel event into text for the key-test label: faders and the T-bar show their reading,
 * passed in as the step, and other codes their name. Events are consumed on each path, so a code
 * outside 1-99 or one without a name just leaves the old text standing.
 */
#include "panelui/panel/key_test.h"

#include <cstdio>

#include "panelui/panel/key_names.h"
#include "panelui/panel/panel_screens.h"

namespace {

constexpr int kFaderRawFull = 1009;  // above this a fader reads the fixed 100

// With a null label pointer the text is dropped.
void label_show(const char* text) {
    lv_obj_t* label = panel_screens().setting_key_test_label;
    if (label) lv_label_set_text(label, text);
}

}  // namespace

bool menu_test_process_key_callback(const PanelKeyEvent& event, uint32_t step) {
    std::printf("-----%s,%d,key:%d,%d,%d --\n", "menu_test_process_key_callback", 723,
                static_cast<int>(event.key_state), static_cast<int>(event.key_value),
                static_cast<int>(step));
    if (!key_test_mode_get()) {
        key_test_mode_set(false);
        return true;
    }
    const int code = static_cast<int>(event.key_value);
    if (code < 1 || code > kKeyTbar) return true;
    char text[32];
    if (code >= kKeyFaderBase + 1 && code <= kKeyFaderBase + kFaders) {
        const int fader = code - kKeyFaderBase;
        // Dividing by 10 gives 100 for 1000-1009 but 101 from 1010 on, hence the fixed text above
        // the limit.
        if (step <= static_cast<uint32_t>(kFaderRawFull))
            std::snprintf(text, sizeof text, "AUDIO_%d:%u", fader, step / 10);
        else
            std::snprintf(text, sizeof text, "AUDIO_%d:100", fader);
        label_show(text);
    } else if (code == kKeyTbar) {
        std::snprintf(text, sizeof text, "T-Bar:%u", step);
        label_show(text);
    } else if (const char* name = key_name(code)) {
        label_show(name);  // the rocker diagonals have no name and leave the label
    }
    return true;
}
