// The few page operations the mixer control calls, in their least form until the pages exist:
// each keeps what the page would show so that it can be read back.
#pragma once

#include <string>

// Sets the home screen's format label of input 0-5 to input_format_text(input).
void page_pvw_input_format_refresh(int input);
// The label text as last set ("" before any); "" for inputs outside 0-5.
std::string page_pvw_input_format_label(int input);
// Tests: every label back to "".
void page_pvw_input_format_labels_clear();

// Re-highlights the current transition effect while the effect screen is shown; no screen is
// shown yet, so nothing happens.
void page_effect_refresh_if_shown();
