// Helpers for the settings-language tests.
#pragma once

#include <string>

#include "mediacore/encoder/config/cfg_tokenizer.h"

// The value tokens of a text, up to the end of its first line.
inline Tokens cfg_value_of(const std::string& text) {
    cfg_tokenizer tz(text, false);
    Tokens value;
    for (Token t = cfg_next_token(tz); t.kind != EndOfLine && t.kind != EndOfFile;
         t = cfg_next_token(tz))
        value.push_back(t);
    return value;
}

// The message of the exception `f` throws, or "(no error)".
template <typename F>
std::string cfg_error_of(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}
