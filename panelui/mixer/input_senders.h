// Mixer commands of the INPUT and image library pages that stand apart from the overlay and view
// state: the HDMI connector pair shown on the input page, the logo switch sent without storing it,
// and two queries whose answers the link handler reads (or ignores). Main thread.
#pragma once

// The HDMI input pair whose connectors the input page shows (119/75; 0 = IN 1, 1 = IN 2).
void input_group_select_send(int pair);
// Logo on or off (146/6) without touching the stored state: the image library switches the old
// picture off before it selects another one.
void logo_enable_send(int on);
// Asks the mixer for the output format id (116/1); the answer sets the stored id.
void output_format_query();
// Asks for block 9 (241/9); nothing reads its answer.
void link_read_block9_request();
