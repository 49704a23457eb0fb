// The few page operations the mixer control calls, in their least form until the pages exist:
// each keeps what the page would show so that it can be read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"

// Sets the home screen's format label of input 0-5 to input_format_text(input).
void page_pvw_input_format_refresh(int input);
// The label text as last set ("" before any); "" for inputs outside 0-5.
std::string page_pvw_input_format_label(int input);
// Tests: every label back to "".
void page_pvw_input_format_labels_clear();

// Re-highlights the current transition effect while the effect screen is shown; no screen is
// shown yet, so nothing happens.
void page_effect_refresh_if_shown();

// Writes the glyphs the interface's texts use (noted in the pending-call trace).
void lang_dump_glyphs();
// The output page's record command (0 stops a running recording; noted in the trace) and the
// recording duration it shows, in seconds.
void page_output_record_cmd(int on);
uint32_t page_output_record_seconds();
void page_output_record_seconds_set(uint32_t seconds);
// Tests: the labels and the recording duration back to their start.
void pages_pending_reset();

// The custom format page's callbacks, attached by the screen's own binder. Until the page lands
// each notes the event codes it acts on (screen loaded and unloaded; clicked), and the first load
// runs page_custom_format_event_init, which notes its call and makes the text area neither
// clickable nor click-focusable as the page does.
void page_custom_format_screen_event(lv_event_t* e);
void page_custom_format_back_event(lv_event_t* e);
void page_custom_format_arrow_right_event(lv_event_t* e);
void page_custom_format_arrow_left_event(lv_event_t* e);
void page_custom_format_event_init();
struct PageEventSeen {
    std::string callback;  // e.g. "page_custom_format_back_event"
    lv_event_code_t code;
};
// Oldest first; only the last 256 are kept.
const std::vector<PageEventSeen>& page_custom_format_events_seen();
// Tests: forgets the seen events and the first load.
void page_custom_format_reset();
