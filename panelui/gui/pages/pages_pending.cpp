#include "panelui/gui/pages/pages_pending.h"

#include "panelui/mixer/board_status_link.h"
#include "panelui/runtime/pending_calls.h"

namespace {
constexpr int kInputs = 6;
std::string g_labels[kInputs];
uint32_t g_record_seconds = 0;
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

void lang_dump_glyphs() {
    pending_note("lang_dump_glyphs");
}

void page_output_record_cmd(int on) {
    pending_note("page_output_record_cmd %d", on);
}

uint32_t page_output_record_seconds() {
    return g_record_seconds;
}

void page_output_record_seconds_set(uint32_t seconds) {
    g_record_seconds = seconds;
}

void pages_pending_reset() {
    page_pvw_input_format_labels_clear();
    g_record_seconds = 0;
}
