// The board-status operations that go over the mixer link: EDID read and write of an HDMI input,
// the record formats, and the reaction to a changed input format.
#pragma once

#include <cstdint>

// Request 241/12 for input port p; when the answer brought an EDID, keeps its first detailed
// timing (edid_stored).
void edid_sync_read(int port);
// edid_sync_read, then the kept size and rate.
void edid_get(int port, int* width, int* height, int* rate);
// Sends the template with its first detailed timing replaced by the reduced-blanking timing of
// width x height at rate (the template's own timing for sizes above 4095) as 240/12. A timing
// whose pixel clock does not fit the EDID is refused: nothing is sent and the answer is false.
bool edid_custom_write(int port, int width, int height, int rate);
// edid_custom_write with the kept size and rate.
bool edid_rewrite(int port);
// Sends the template unchanged as 240/12.
void ResetDefaultEDID(int port);

// The programme and the first three enabled input record channels as 240/179.
void record_formats_send();

// An input's reported format changed: prints and refreshes the input's format text on the home
// screen.
void inputFormatChange(int input);
// The text of input i's format slot (N/A above 5).
const char* input_format_text(int input);
