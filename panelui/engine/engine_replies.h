// Replies of the media engine to the control program's queries, and the state they leave.
//
// Every parser takes the payload text with its length (the payload is not zero-terminated). A key
// that is missing or cannot be read leaves its state as it was: a silent engine must never make a
// page show streaming, NDI output or recording as running.
#pragma once

#include <cJSON.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// JSON item helpers, shared with the cloud code.
// 1 for true, 0 for false, strings "true"/"false" (any case) likewise; -1 otherwise or missing.
int json_get_bool(const cJSON* item);
// Integer of a number, strtol value of a string, -1 otherwise or missing.
int json_get_int(const cJSON* item);
// The same in 64 bits: a number's value (held at the 64-bit limits), a string's strtoll value.
int64_t json_get_int64(const cJSON* item);
// Text of a string item, else empty.
std::string json_get_string(const cJSON* item);

// The engine's answer to a set (E0): {"code": "0", "deviceUuid": ..., "msg": "success"}; a
// refusal has another code (4: the engine could not do it, "record failed", "push failed", "ndi
// failed"). Nothing when the text is no object with a whole-number code.
struct EngineAck {
    int code = 0;
    std::string msg;
};
constexpr int kEngineAckOk = 0;
constexpr int kEngineAckFailed = 4;  // the engine could not do it
std::optional<EngineAck> engine_ack_parse(const char* text, size_t length);

// Reply parsers (E1 code/sub).
void engine_push_state_parse(const char* text, size_t length);      // 01/01
void engine_ndi_state_parse(const char* text, size_t length);       // 04/00
void engine_record_state_parse(const char* text, size_t length);    // 08/00
void engine_record_success_parse(const char* text, size_t length);  // 08/55
void engine_video_cfg_parse(const char* text, size_t length);       // 01/00
void engine_status_parse(const char* text, size_t length);          // 7F/00

// The programme video the engine reports it runs (E1 01 00): size, rate and bit rate in kbit/s.
struct EngineVideo {
    int width = 0;
    int height = 0;
    int rate = 0;
    int kbps = 0;
    bool operator==(const EngineVideo& o) const {
        return width == o.width && height == o.height && rate == o.rate && kbps == o.kbps;
    }
    bool operator!=(const EngineVideo& o) const { return !(*this == o); }
};
// The last report that carried all four; none before one (an engine that does not say them).
std::optional<EngineVideo> engine_video_get();

// The push switch and destination list the engine holds as set, whoever set them (E1 01 01
// "isPush", "pushUrl1"-"pushUrl4"; a destination not in use is empty). None before a reply that
// stated them all.
struct EnginePushSet {
    bool on = false;
    std::string urls[4];
    bool operator==(const EnginePushSet& o) const {
        for (int i = 0; i < 4; ++i)
            if (urls[i] != o.urls[i]) return false;
        return on == o.on;
    }
    bool operator!=(const EnginePushSet& o) const { return !(*this == o); }
};
std::optional<EnginePushSet> engine_push_set_get();

// State kept from the replies (main thread).
int engine_push_status_get();
int engine_push_val_get();
int engine_ndi_push_get();
int engine_record_active_get();
int engine_record_success_get();
// The recording's elapsed seconds from the last record-state reply that carried them.
int32_t engine_record_elapsed_get();
// When that reply came (now_ms); 0 before any.
uint64_t engine_record_elapsed_at_ms();
// A running time the engine reported (seconds, when it came), counted on to now.
uint32_t engine_seconds_counted_on(int32_t reported, uint64_t reported_at_ms);
// Why the engine's last recording ended or did not start ("record no space left"), as its last
// record-state reply said; empty while it said "success".
const std::string& engine_record_reason_get();
// The push's running seconds from the last push-state reply that carried them, and when it came.
int32_t engine_push_elapsed_get();
uint64_t engine_push_elapsed_at_ms();

// The input the engine's last status reply said the USB camera serves (0 IN 5, 1 IN 6, -1 none);
// none before such a reply, or since the engine went quiet.
std::optional<int> engine_usb_camera_get();

// What NDI input 0 (IN 5) or 1 (IN 6) receives as the engine's last status reply said it
// ("\"NAME\" (ADDRESS): lost (WHY)", "off"...); empty before any reply or for another input.
const std::string& engine_ndi_input_status(int input);

// How many push-state, NDI-state and record-state replies were taken so far: a comparison with
// what was set reads only replies that came after the set.
struct EngineReplyCounts {
    uint32_t push = 0;
    uint32_t ndi = 0;
    uint32_t record = 0;
};
EngineReplyCounts engine_reply_counts();

// The engine went silent: nothing it reported still holds, so no push, NDI output or recording
// is reported as running until it answers again.
void engine_reply_state_lost();

// Tests start from the initial state.
void engine_reply_state_reset();
