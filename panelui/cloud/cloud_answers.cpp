/*
 * Turns raw answer bytes into checked values. The three readers share answer_parse, which cuts the
 * JSON text out of the chunk and finds its "data" object; each reader then copies what it wants
 * out before the parsed tree is freed. They keep nothing between calls, so each chunk is judged by
 * itself.
 */
#include "panelui/cloud/cloud_answers.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The parsed answer object of a chunk (nullptr when there is none) and its "data" object.
JsonPtr answer_parse(const char* chunk, size_t length, cJSON** data) {
    JsonPtr none(nullptr, cJSON_Delete);
    *data = nullptr;
    if (!chunk || length == 0) return none;
    const char* end = chunk + length;
    const char* open = static_cast<const char*>(std::memchr(chunk, '{', length));
    const char* start = open ? open : chunk;
    const char* close = nullptr;
    // Searching from the end drops trailing bytes: `x{"data":{}}` followed by a line break is cut
    // to `{"data":{}}`.
    for (const char* p = end; p > chunk; --p)
        if (p[-1] == '}') {
            close = p - 1;
            break;
        }
    if (!close || close <= chunk || close < start) return none;
    // The copy gives the parser exactly the cut text; the chunk need not end in a NUL.
    const std::string text(start, static_cast<size_t>(close - start + 1));
    JsonPtr root(cJSON_ParseWithLength(text.c_str(), text.size()), cJSON_Delete);
    if (!root) return none;
    // `data` points into the tree that `root` owns, so callers must keep the returned pointer
    // alive while they use it.
    cJSON* found = cJSON_GetObjectItem(root.get(), "data");
    if (!cJSON_IsObject(found)) return none;
    *data = found;
    return root;
}

}  // namespace

bool cloud_answer_data(const char* chunk, size_t length, std::string* data_json) {
    cJSON* data = nullptr;
    JsonPtr root = answer_parse(chunk, length, &data);
    if (!root) return false;
    if (data_json) {
        char* printed = cJSON_PrintUnformatted(data);
        *data_json = printed ? printed : "";
        cJSON_free(printed);
    }
    return true;
}

bool bind_answer_read(const char* chunk, size_t length, ZelBindInfo* info) {
    cJSON* data = nullptr;
    JsonPtr root = answer_parse(chunk, length, &data);
    if (!root) return false;
    const cJSON* code = cJSON_GetObjectItem(data, "code");
    if (cJSON_IsString(code) && code->valuestring &&
        std::strlen(code->valuestring) < sizeof(info->code)) {
        std::strncpy(info->code, code->valuestring, sizeof(info->code) - 1);
        info->code[sizeof(info->code) - 1] = 0;
    }
    const cJSON* user = cJSON_GetObjectItem(data, "userid");
    if (cJSON_IsNumber(user)) {
        const double v = user->valuedouble;
        // Checked before the cast, because converting a double outside the int32_t range is
        // undefined. 3000000000 gives 0, and so does NaN, which fails both comparisons.
        info->user_id = v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
    }
    return true;
}

bool create_addr_answer_read(const char* chunk, size_t length, CreateAddrAnswer* answer) {
    cJSON* data = nullptr;
    JsonPtr root = answer_parse(chunk, length, &data);
    if (!root) return false;
    static const char* const kNames[3] = {"rtmp", "flv_play", "m3u8"};
    for (int i = 0; i < 3; ++i) {
        const cJSON* item = cJSON_GetObjectItem(data, kNames[i]);
        answer->present[i] = cJSON_IsString(item) && item->valuestring && item->valuestring[0];
        answer->value[i] = answer->present[i] ? item->valuestring : "";
    }
    return true;
}
