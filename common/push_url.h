// The one rule for an RTMP push destination. The control program applies it where a URL comes in
// (the remote list, the destination file, the touch page's rows) and the engine where the list
// arrives, so a URL one program takes the other takes too, and a refusal names the same reason.
//
// A usable URL: the scheme rtmp:// or rtmps:// (either case), a host name or address (letters,
// digits, '.', '-', '_'), then optionally ':' and a port of 1-65535, then anything up to the
// total of kPushUrlMax characters except a space or a control character (a NUL byte included).
// librtmp reads a port beyond 65535 as its default 1935 and stops a URL at a NUL, so either would
// push somewhere else than the text says.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

// The longest URL the engine keeps (its push slots hold 1024 bytes with the terminating zero).
constexpr size_t kPushUrlMax = 1023;

// Why `url` cannot be pushed to, as a phrase that follows "url 2 " ("has a port outside
// 1-65535"); nullptr when it can.
const char* push_url_problem(std::string_view url);

inline bool push_url_usable(std::string_view url) {
    return push_url_problem(url) == nullptr;
}

// A destination left unset: no text, or the scheme alone ("rtmp://", the placeholder the control
// program keeps in an unset row, or "rtmps://").
bool push_url_blank(std::string_view url);
