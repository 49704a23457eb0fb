// The one line a program says when a device file or folder it reads, scans or changes is refused
// by the opener (platform/device_open.h) because a name on its way leaves the device root or is a
// link: "<device path> refused: leaves the device root (/sys/block on its way is a link)". The
// scans repeat every second or two, so the line goes through the story's repeat limit: told when
// it first comes, then at most once a period with the count.
#pragma once

#include <string>

// When the failure `error` (errno) of a call on `path` was such a refusal, tells it and answers
// true; else says nothing and answers false. errno is kept.
bool device_refusal_tell(const std::string& path, int error);

// The line's text for `path` ("" when no name on its way is refused); for tests and callers that
// print it their own way.
std::string device_refusal_text(const std::string& path);
