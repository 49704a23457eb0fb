/*
 * Turns the media engine's JSON replies into the state that the getters hand out. Each parser
 * checks the text through parse_reply and copies the members it can read into g_state; a missing
 * or unreadable one leaves the earlier value. engine_ack_parse instead returns its result and
 * stores nothing. No lock is taken here, so parsers and getters must not run at the same time on
 * different threads. engine_reply_state_lost clears part of the state, engine_reply_state_reset
 * all of it.
 */
#include "panelui/engine/engine_replies.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/time_util.h"

namespace {

// Before the first reply push_val is -1 and the optionals are empty. Each elapsed value is paired
// with the now_ms() of its arrival, where 0 means none was reported yet.
struct ReplyState {
    int push_status = 0;
    int push_val = -1;
    int ndi_push = 0;
    int record_active = 0;
    int record_success = 0;
    int32_t record_elapsed = 0;
    uint64_t record_elapsed_at_ms = 0;
    std::string record_reason;
    int32_t push_elapsed = 0;
    uint64_t push_elapsed_at_ms = 0;
    EngineReplyCounts counts;
    std::string ndi_inputs[2];  // the status reply's "ndiInputs"
    std::optional<EngineVideo> video;
    std::optional<EnginePushSet> push_set;
    std::optional<int> usb_camera;  // the status reply's "usbCamera"
};
ReplyState g_state;

// Frees the whole tree on every return path. Items and their strings belong to the tree, so the
// parsers copy a text they keep before the root goes out of scope.
struct JsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// Parses the text within its length; on failure prints `format` with the text near the error.
JsonPtr parse_reply(const char* text, size_t length, const char* format) {
    const char* end = nullptr;
    // The final 0 means the JSON need not be followed by a zero byte, so text after the object is
    // accepted. Null or empty text never reaches the parser.
    cJSON* root = (text && length) ? cJSON_ParseWithLengthOpts(text, length, &end, 0) : nullptr;
    if (!root || !cJSON_IsObject(root)) {
        // Reached with a valid array or plain value too, which must be freed here; cJSON_Delete
        // accepts null.
        cJSON_Delete(root);
        std::string near;
        if (text) {
            // On a syntax error `end` marks the place of the error. It is used only when it lies
            // within the text, otherwise the whole text is shown.
            size_t at = (end && end >= text && end <= text + length) ? end - text : 0;
            // Copied by length because the text need not end in a zero byte, which printing with
            // %s relies on.
            near.assign(text + at, length - at);
        }
        // `format` must hold exactly one string conversion, so callers pass fixed texts here,
        // never text from a reply.
        std::printf(format, near.c_str());
        return nullptr;
    }
    return JsonPtr(root);
}

// A whole decimal integer from a string item; false when the text is not one.
bool decimal_value(const cJSON* item, long* value) {
    const char* s = item->valuestring;
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // errno catches what does not fit a long, and the INT limits matter where long is wider than
    // int. "12x" fails because `end` stops at the x; " 12" passes, as strtol skips leading blanks.
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    *value = v;
    return true;
}

// Reads an integer member that may be a number or a decimal string; false when missing or not one.
bool readable_int(const cJSON* item, int* value) {
    // cJSON has already cut the number to an int: 2.9 reads as 2, and values beyond the int range
    // are held at its limits.
    if (cJSON_IsNumber(item)) {
        *value = item->valueint;
        return true;
    }
    long v = 0;
    if (cJSON_IsString(item) && decimal_value(item, &v)) {
        *value = static_cast<int>(v);
        return true;
    }
    return false;
}

// Stores a switch only when the reply states it.
void store_switch(const cJSON* item, int* target) {
    // The -1 for a missing or unreadable member changes nothing, so silence is not taken as "off".
    int flag = json_get_bool(item);
    if (flag == 0 || flag == 1) *target = flag;
}

}  // namespace

// Only true and false, or these words as strings in either case, count. A JSON number 1 or 0 gives
// -1, the answer for "not stated".
int json_get_bool(const cJSON* item) {
    if (!item) return -1;
    if (cJSON_IsTrue(item)) return 1;
    if (cJSON_IsFalse(item)) return 0;
    if (cJSON_IsString(item) && item->valuestring) {
        if (strcasecmp(item->valuestring, "true") == 0) return 1;
        if (strcasecmp(item->valuestring, "false") == 0) return 0;
    }
    return -1;
}

// Looser than readable_int: the string "12abc" gives 12 and "abc" gives 0. A -1 can mean a missing
// item or a true -1.
int json_get_int(const cJSON* item) {
    if (!item) return -1;
    if (cJSON_IsNumber(item)) return item->valueint;
    if (cJSON_IsString(item) && item->valuestring)
        return static_cast<int>(std::strtol(item->valuestring, nullptr, 10));
    return -1;
}

int64_t json_get_int64(const cJSON* item) {
    if (!item) return -1;
    if (cJSON_IsNumber(item)) {
        // Read from the double because valueint ends at the int range. Whole numbers above 2^53
        // may already have been rounded by then.
        const double v = item->valuedouble;
        if (!(v == v)) return -1;  // NaN
        // As a double this limit rounds up to 2^63, the first value that no longer fits, so the
        // test must be >=. Casting such a value to int64_t would be undefined.
        if (v >= 9223372036854775807.0) return INT64_MAX;
        if (v <= -9223372036854775808.0) return INT64_MIN;
        return static_cast<int64_t>(v);
    }
    if (cJSON_IsString(item) && item->valuestring)
        return static_cast<int64_t>(std::strtoll(item->valuestring, nullptr, 10));
    return -1;
}

// A missing item, another type and an empty string all give an empty string. cJSON_IsString
// answers false for null, so no separate test is needed.
std::string json_get_string(const cJSON* item) {
    if (cJSON_IsString(item) && item->valuestring) return item->valuestring;
    return std::string();
}

void engine_push_state_parse(const char* text, size_t length) {
    JsonPtr root = parse_reply(text, length, "JSON parse error near: [%s]\n");
    if (!root) return;
    // Counts each reply that is a JSON object, even when none of its members can be read.
    ++g_state.counts.push;
    store_switch(cJSON_GetObjectItemCaseSensitive(root.get(), "pushStatus"), &g_state.push_status);
    int val = 0;
    if (readable_int(cJSON_GetObjectItemCaseSensitive(root.get(), "val"), &val))
        g_state.push_val = val;
    else
        std::printf("val: invalid type/value\n");
    int seconds = 0;
    // The seconds and their arrival time are stored together, since engine_seconds_counted_on
    // needs a matching pair; a reply without them leaves both as they were.
    if (readable_int(cJSON_GetObjectItemCaseSensitive(root.get(), "timeDuration"), &seconds)) {
        g_state.push_elapsed = seconds;
        g_state.push_elapsed_at_ms = now_ms();
    }
    // The switch and the list as set there: kept only when the reply states all of them.
    EnginePushSet set;
    const int on = json_get_bool(cJSON_GetObjectItemCaseSensitive(root.get(), "isPush"));
    bool whole = on == 0 || on == 1;
    set.on = on == 1;
    // `whole` ends the loop at the first missing address: with pushUrl3 absent, pushUrl4 is not
    // looked at and the earlier set stays complete in g_state.
    for (int i = 0; i < 4 && whole; ++i) {
        const std::string key = "pushUrl" + std::to_string(i + 1);
        const cJSON* url = cJSON_GetObjectItemCaseSensitive(root.get(), key.c_str());
        whole = cJSON_IsString(url) && url->valuestring;
        if (whole) set.urls[i] = url->valuestring;
    }
    if (whole) g_state.push_set = set;
}

void engine_ndi_state_parse(const char* text, size_t length) {
    JsonPtr root = parse_reply(text, length, "NDI JSON parse error: %s\n");
    if (!root) return;
    ++g_state.counts.ndi;
    // This lookup ignores the case of the key, unlike the case-sensitive one used for the push and
    // status replies.
    store_switch(cJSON_GetObjectItem(root.get(), "isPush"), &g_state.ndi_push);
}

void engine_status_parse(const char* text, size_t length) {
    JsonPtr root = parse_reply(text, length, "engine status JSON parse error: %s\n");
    if (!root) return;
    int camera = 0;
    if (readable_int(cJSON_GetObjectItemCaseSensitive(root.get(), "usbCamera"), &camera))
        g_state.usb_camera = camera;
    const cJSON* inputs = cJSON_GetObjectItemCaseSensitive(root.get(), "ndiInputs");
    // Without the array both texts stay, although a camera value from the same reply has already
    // been stored.
    if (!cJSON_IsArray(inputs)) return;
    for (int i = 0; i < 2; ++i) {
        // Past the end of a short array this is null and the slot keeps its text: an array of one
        // string changes only slot 0.
        const cJSON* item = cJSON_GetArrayItem(inputs, i);
        if (cJSON_IsString(item) && item->valuestring) g_state.ndi_inputs[i] = item->valuestring;
    }
}

// The reference points into g_state, so its text changes with a later status reply or a reset;
// copy it to keep it. Inputs other than 0 and 1 share one empty string.
const std::string& engine_ndi_input_status(int input) {
    static const std::string none;
    return input == 0 || input == 1 ? g_state.ndi_inputs[input] : none;
}

std::optional<EngineAck> engine_ack_parse(const char* text, size_t length) {
    JsonPtr root = parse_reply(text, length, "engine answer JSON parse error: %s\n");
    if (!root) return std::nullopt;
    EngineAck ack;
    // Without a readable code there is no answer at all, while a missing msg only leaves that
    // field at its default.
    if (!readable_int(cJSON_GetObjectItem(root.get(), "code"), &ack.code)) return std::nullopt;
    const cJSON* msg = cJSON_GetObjectItem(root.get(), "msg");
    if (cJSON_IsString(msg) && msg->valuestring) ack.msg = msg->valuestring;
    return ack;
}

void engine_record_state_parse(const char* text, size_t length) {
    JsonPtr root = parse_reply(text, length, "USB record JSON parse error: %s\n");
    if (!root) return;
    ++g_state.counts.record;
    store_switch(cJSON_GetObjectItem(root.get(), "isStart"), &g_state.record_active);
    int seconds = 0;
    if (readable_int(cJSON_GetObjectItem(root.get(), "timeDuration"), &seconds)) {
        g_state.record_elapsed = seconds;
        g_state.record_elapsed_at_ms = now_ms();
    }
    // "success", or why the last recording ended or did not start.
    const cJSON* msg = cJSON_GetObjectItem(root.get(), "msg");
    // "success" is stored as an empty reason, so any text left here names a problem. A reply
    // without msg keeps the reason from before.
    if (cJSON_IsString(msg) && msg->valuestring)
        g_state.record_reason =
            std::strcmp(msg->valuestring, "success") == 0 ? "" : msg->valuestring;
}

void engine_record_success_parse(const char* text, size_t length) {
    JsonPtr root = parse_reply(text, length, "USB record JSON parse error: %s\n");
    if (!root) return;
    int flag = json_get_bool(cJSON_GetObjectItem(root.get(), "isSucess"));
    // An unreadable flag keeps the last result instead of turning it into a failure.
    if (flag < 0) {
        std::printf("isSucess: invalid type/value or not found\n");
        return;
    }
    g_state.record_success = flag;
}

void engine_video_cfg_parse(const char* text, size_t length) {
    // The %.0s takes the error text as its argument but prints none of it.
    JsonPtr root = parse_reply(text, length, "video cfg parse error%.0s\n");
    if (!root) return;
    // The two selections are only checked and reported; neither is stored, and a bad one does not
    // stop the numbers below from being read.
    if (!cJSON_IsString(cJSON_GetObjectItem(root.get(), "bitrate_Select")))
        std::printf("bitrate_Select: invalid or missing\n");
    if (!cJSON_IsString(cJSON_GetObjectItem(root.get(), "display_mode_Select")))
        std::printf("display_mode_Select: invalid or missing\n");
    // Filled aside and stored only when all four numbers were read, so a size from one reply is
    // never mixed with a rate from another.
    EngineVideo v;
    if (readable_int(cJSON_GetObjectItem(root.get(), "res_width"), &v.width) &&
        readable_int(cJSON_GetObjectItem(root.get(), "res_height"), &v.height) &&
        readable_int(cJSON_GetObjectItem(root.get(), "res_freq"), &v.rate) &&
        readable_int(cJSON_GetObjectItem(root.get(), "bitrate"), &v.kbps))
        g_state.video = v;
}

std::optional<EngineVideo> engine_video_get() {
    return g_state.video;
}

std::optional<EnginePushSet> engine_push_set_get() {
    return g_state.push_set;
}

std::optional<int> engine_usb_camera_get() {
    return g_state.usb_camera;
}

int engine_push_status_get() {
    return g_state.push_status;
}
int engine_push_val_get() {
    return g_state.push_val;
}
int engine_ndi_push_get() {
    return g_state.ndi_push;
}
int engine_record_active_get() {
    return g_state.record_active;
}
int engine_record_success_get() {
    return g_state.record_success;
}
int32_t engine_record_elapsed_get() {
    return g_state.record_elapsed;
}
uint64_t engine_record_elapsed_at_ms() {
    return g_state.record_elapsed_at_ms;
}
// Carries a reported duration on to the present: 10 seconds reported at 5000 ms and asked for at
// 8700 ms give 10 + 3 = 13. A negative report counts as 0, and an arrival time of 0 adds nothing.
// The time must come from now_ms() and not lie ahead of it, or the unsigned difference wraps.
uint32_t engine_seconds_counted_on(int32_t reported, uint64_t reported_at_ms) {
    const uint64_t since = reported_at_ms > 0 ? now_ms() - reported_at_ms : 0;
    return static_cast<uint32_t>(reported > 0 ? reported : 0) + static_cast<uint32_t>(since / 1000);
}
const std::string& engine_record_reason_get() {
    return g_state.record_reason;
}
int32_t engine_push_elapsed_get() {
    return g_state.push_elapsed;
}
uint64_t engine_push_elapsed_at_ms() {
    return g_state.push_elapsed_at_ms;
}

EngineReplyCounts engine_reply_counts() {
    return g_state.counts;
}

// Drops what described the running engine: the switches, the reason, the input texts, the push set
// and the camera. The reply counts, the last video configuration, the last recording result and
// the elapsed times stay. push_val becomes 0 here, not the -1 it has before any reply.
void engine_reply_state_lost() {
    g_state.push_status = 0;
    g_state.push_val = 0;
    g_state.ndi_push = 0;
    g_state.record_active = 0;
    g_state.record_reason.clear();
    g_state.ndi_inputs[0].clear();
    g_state.ndi_inputs[1].clear();
    g_state.push_set.reset();
    g_state.usb_camera.reset();
}

void engine_reply_state_reset() {
    // Replacing the whole struct also covers fields added later, and brings the counts and
    // push_val back to their initial values.
    g_state = ReplyState();
}
