// Mixer commands that stand apart from the overlay and view state: the HDMI connector pair shown
// on the input page, the logo switch sent without storing it, the output format, and two queries
// whose answers the link handler reads (or ignores). Main thread.
#pragma once

#include "panelui/runtime/settings_records.h"

// The HDMI input pair whose connectors the input page shows (119/75; 0 = IN 1, 1 = IN 2).
void input_group_select_send(int pair);
// Logo on or off (146/6) without touching the stored state: the image library switches the old
// picture off before it selects another one.
void logo_enable_send(int on);
// Asks the mixer for the output format id (116/1). The answer never changes the format the
// control program holds (the one the engine was sent and the pages and reads show): a mixer that
// reports another is told the held one again (output_format_tell_mixer).
void output_format_query();
// The output format id to the mixer (116/0).
void output_format_send(int id);
// The custom output format's width, height and rate to the mixer (116/22, parts 0-2, then 3).
void custom_format_words_send(const CustomFormatWords& words);
// The output format the control program holds, told the mixer again: the custom words first when
// it is the custom format, then the id.
void output_format_tell_mixer();
// Asks for block 9 (241/9); nothing reads its answer.
void link_read_block9_request();
