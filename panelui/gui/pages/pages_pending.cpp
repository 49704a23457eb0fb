#include "panelui/gui/pages/pages_pending.h"

#include "panelui/mixer/board_status_link.h"

namespace {
constexpr int kInputs = 6;
std::string g_labels[kInputs];
}  // namespace

void page_pvw_input_format_refresh(int input) {
    if (input < 0 || input >= kInputs) return;
    g_labels[input] = input_format_text(input);
}

std::string page_pvw_input_format_label(int input) {
    if (input < 0 || input >= kInputs) return "";
    return g_labels[input];
}

void page_pvw_input_format_labels_clear() {
    for (auto& label : g_labels)
        label.clear();
}

void page_effect_refresh_if_shown() {}
