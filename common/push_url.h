// The one rule for an RTMP push destination. The control program applies it where a URL comes in
// (the remote list, the destination file, the touch page's rows) and the engine where the list
// arrives, so a URL one program takes the other takes too, and a refusal names the same reason.
//
// A usable URL: the scheme rtmp:// or rtmps:// (either case), a host name or IPv4 address
// (letters, digits, '.', '-', '_'), then optionally ':' and a port of 1-65535, then anything up to
// the total of kPushUrlMax characters except a space or a control character (a NUL byte included).
// The engine's RTMP client (librtmp) would push somewhere else than the text says for the others:
// it reads a port beyond 65535 as its default 1935, stops a URL at a NUL, takes the user name of
// "user:pass@host" as the host (it sends no user or password), and the first ':' of a bracketed
// IPv6 address as the end of the host (it connects over IPv4 only).
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

// The longest URL: what the control program's destination table and file keep. Four of them,
// each character escaped in the JSON text, still fit one request of the engine's 4096-byte payload
// (the list always goes whole); the engine's push slots hold more.
constexpr size_t kPushUrlMax = 255;

// Why `url` cannot be pushed to, as a phrase that follows "url 2 " ("has a port outside
// 1-65535"); nullptr when it can.
const char* push_url_problem(std::string_view url);

inline bool push_url_usable(std::string_view url) {
    return push_url_problem(url) == nullptr;
}

// What a destination list's entry gives as its "url": none (or the entry is no object), a JSON
// text, or any other value (a number, true, false, null, a list, an object).
enum class PushUrlValue { kMissing, kText, kOther };

// The list's rule before a URL's text is judged, the same in both programs: an entry whose "url"
// is missing or not a text is refused whole, never read as an empty destination. The phrase follows
// "url 2 " or "entry 2 " ("is not a text"); nullptr for a text.
const char* push_url_value_problem(PushUrlValue value);

// A destination left unset: no text, or the scheme alone ("rtmp://", the placeholder the control
// program keeps in an unset row, or "rtmps://").
bool push_url_blank(std::string_view url);
