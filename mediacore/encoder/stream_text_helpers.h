// Console and text-reading helpers of the encoder application's output module (kept for the
// tools; nothing in the engine calls them).
#pragma once

#include <istream>

// "\r  Encoding picture #<n> - " on the verbose console (verbosity 7 and more); flushes stdout.
void DisplayFrameStatus(int picture);

// The leading base-10 integer of the next line; -1 when the stream has failed.
int read_int_line(std::istream& in);

// One line "... fr: <n> ... x_d: <x> ... y_d: <y> ..." : the frame number minus 1 (the two motion
// values, 0 when absent, go to `x` and `y`); -1 when the stream has failed.
int read_motion_line(std::istream& in, int& x, int& y);
