// Appending to a log file that may not grow without end (on the device /tmp is a RAM disk).
#pragma once

#include <cstddef>
#include <string>

// Appends `text` to the file at `path` (made when missing). When the file holds something and the
// text would take it past `half_limit` bytes, it is first renamed "<path>.1", replacing the older
// one, and a new file begins: the two together stay within twice `half_limit`. False when the file
// cannot be opened or written, or something other than a regular file (a link, a FIFO) stands at
// `path`: nothing is written through it.
bool bounded_append(const std::string& path, const std::string& text, size_t half_limit);
