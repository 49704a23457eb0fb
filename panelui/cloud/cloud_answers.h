// Readers of the cloud service's HTTPS answers. Outside input: every text is bounded, a chunk
// that does not parse is ignored. Any thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ZelBindInfo {
    int32_t user_id = 0;
    char code[9] = {};  // up to 8 characters
};

// The "data" object of one answer chunk: the bytes from its first '{' (the chunk's start when
// there is none) through its last '}', parsed; false when there is no '}' after the first byte,
// the text does not parse or has no object "data". `data_json` receives "data" unformatted.
bool cloud_answer_data(const char* chunk, size_t length, std::string* data_json);

// Bind-code answer: "code" (a string of at most 8 characters) and "userid" (a number) of "data"
// into `info`; fields that are absent or do not fit leave their part as it was. False when the
// chunk has no "data".
bool bind_answer_read(const char* chunk, size_t length, ZelBindInfo* info);

// Create-address answer: "rtmp", "flv_play", "m3u8" of "data"; a member that is missing, not a
// string or empty stays absent (present == false).
struct CreateAddrAnswer {
    bool present[3] = {};
    std::string value[3];  // rtmp, flv_play, m3u8
};
bool create_addr_answer_read(const char* chunk, size_t length, CreateAddrAnswer* answer);
