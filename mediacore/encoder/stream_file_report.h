// Why the encode runs cannot open their stream file ("Stream.bin" in the engine's working folder:
// a FIFO or a link planted there, a folder that cannot be written). Every run then fails and is
// tried again a second later, so all encoding stops: the reason goes to the appliance's story when
// it starts, then at most once a period with the count of failed runs, and the engine status shows
// it for as long as it lasts. Any thread.
#pragma once

#include <string>

// A run could not open its stream file, for `reason` ("Stream.bin refused: not a regular file (a
// FIFO)").
void stream_file_refused(const std::string& reason);
// A run opened its stream file: the condition is over.
void stream_file_opened();
// What the status says while runs fail on their stream file: empty when the last open worked.
std::string stream_file_refusal();
