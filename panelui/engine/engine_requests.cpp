/*
 * Builds the media engine's requests as plain data and sends nothing itself. The JSON builders
 * fill a cJSON object and pass it to json_request, which prints it, refuses text over the payload
 * limit, puts the length into d2 and d3 and appends the sum byte. The binary builders lay out
 * frame and bytes directly, and the camera switch is a frame alone. No state is kept here between
 * calls. url_mask_key stands apart: it prepares a push URL for the console.
 */
#include "panelui/engine/engine_requests.h"

#include <cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/link_frame.h"
#include "panelui/video/output_format_codes.h"

namespace {

struct RequestJsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using RequestJsonPtr = std::unique_ptr<cJSON, RequestJsonDeleter>;

// Prints the object compactly and makes it a request; the whole text or nothing.
std::optional<EngineRequest> json_request(uint8_t cmd, uint8_t code, uint8_t sub,
                                          const RequestJsonPtr& object) {
    // Builders do not check new_object() themselves: cJSON's add calls do nothing on a null
    // object, and the failed allocation is caught here.
    if (!object) return std::nullopt;
    char* printed = cJSON_PrintUnformatted(object.get());
    if (!printed) {
        std::printf("engine request %02x %02x %02x: JSON print failed\n", cmd, code, sub);
        return std::nullopt;
    }
    // The text is copied so that cJSON's buffer can be released at once, before the early return
    // for an overlong request.
    std::string text(printed);
    cJSON_free(printed);
    // The sum byte counts towards the limit, so the longest text that passes is 4095 bytes.
    size_t length = text.size() + 1;
    if (length > kEnginePayloadMax) {
        std::printf("engine request %02x %02x %02x too long: %zu bytes, limit %zu; not sent\n", cmd,
                    code, sub, length, kEnginePayloadMax);
        return std::nullopt;
    }
    EngineRequest request;
    request.kind = EngineRequestKind::Json;
    request.cmd = cmd;
    request.d0 = code;
    request.d1 = sub;
    // The length goes low byte first and includes the sum byte: a text of 300 bytes gives 301 =
    // 0x012D, so d2 is 0x2D and d3 is 0x01.
    request.d2 = static_cast<uint8_t>(length & 0xFF);
    request.d3 = static_cast<uint8_t>(length >> 8);
    request.payload.assign(text.begin(), text.end());
    // The sum covers the text alone; it is worked out before push_back adds the trailer behind it.
    request.payload.push_back(sum_of_bytes(request.payload.data(), text.size()));
    return request;
}

RequestJsonPtr new_object() {
    return RequestJsonPtr(cJSON_CreateObject());
}

void add_number(const RequestJsonPtr& object, const char* key, double value) {
    cJSON_AddNumberToObject(object.get(), key, value);
}

void add_bool(const RequestJsonPtr& object, const char* key, bool value) {
    cJSON_AddBoolToObject(object.get(), key, value ? 1 : 0);
}

// An array of seven numbers taken from the channel table.
template <typename Get>
void add_channel_array(const RequestJsonPtr& object, const char* key,
                       const std::array<EngineRecordChannel, kRecordChannels>& channels, Get get) {
    cJSON* array = cJSON_AddArrayToObject(object.get(), key);
    if (!array) return;
    // The arrays carry no channel number: an entry's position is its channel, so the table's order
    // must be kept.
    for (const auto& channel : channels)
        cJSON_AddItemToArray(array, cJSON_CreateNumber(get(channel)));
}

}  // namespace

std::string EngineRequest::text() const {
    // The other kinds carry no JSON text. The empty check also keeps end() - 1 valid below.
    if (kind != EngineRequestKind::Json || payload.empty()) return std::string();
    return std::string(payload.begin(), payload.end() - 1);
}

uint8_t engine_resolution_code(uint8_t format_id) {
    return static_cast<uint8_t>(engine_display_mode_code(format_id));
}

std::optional<EngineRequest> engine_video_cfg_request(int bitrate, int display_mode, uint8_t format,
                                                      const EngineVideoSize& size) {
    RequestJsonPtr object = new_object();
    add_number(object, "bitrate_Select", bitrate);
    add_number(object, "display_mode_Select", display_mode);
    // The resolution code comes from the format id, while width, height and rate are sent as the
    // caller gave them; nothing here checks that the two agree.
    add_number(object, "res_Select", engine_resolution_code(format));
    add_number(object, "language", 1);
    add_number(object, "res_width", size.width);
    add_number(object, "res_height", size.height);
    add_number(object, "res_freq", size.freq);
    return json_request(0xE0, 0x01, 0x00, object);
}

std::optional<EngineRequest> engine_stream_push_request(bool on) {
    RequestJsonPtr object = new_object();
    // This key is all lower case, whereas the NDI switch uses "isPush". JSON keys keep their case,
    // so the two spellings must not be merged.
    add_bool(object, "ispush", on);
    add_number(object, "language", 1);
    return json_request(0xE0, 0x01, 0x05, object);
}

std::optional<EngineRequest> engine_stream_urls_request(
    const std::array<EngineStreamUrl, 4>& table) {
    RequestJsonPtr object = new_object();
    cJSON* list = cJSON_AddArrayToObject(object.get(), "deviceData");
    // A null object gives a null list as well, so this one check covers both failed allocations.
    if (!list) return std::nullopt;
    for (const auto& entry : table) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "url", entry.url.c_str());
        // The full table sends 1 or 0 from in_use and ignores the entry's status word. The
        // single-entry request sends the status word itself: an entry in use with status 5 goes
        // out as 1 here and as 5 there.
        cJSON_AddNumberToObject(item, "status", entry.in_use ? 1 : 0);
        // The list takes ownership of the item, so deleting the root object frees it too.
        cJSON_AddItemToArray(list, item);
    }
    add_number(object, "language", 1);
    return json_request(0xE0, 0x01, 0x06, object);
}

std::optional<EngineRequest> engine_stream_url_request(int index, const EngineStreamUrl& entry) {
    RequestJsonPtr object = new_object();
    cJSON* list = cJSON_AddArrayToObject(object.get(), "deviceData");
    if (!list) return std::nullopt;
    // Any other index still produces a request, with "deviceData" as an empty array.
    if (index >= 1 && index <= 4) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "url", entry.url.c_str());
        cJSON_AddNumberToObject(item, "status", entry.status);
        cJSON_AddItemToArray(list, item);
    }
    add_number(object, "language", 1);
    return json_request(0xE0, 0x01, 0x06, object);
}

std::optional<EngineRequest> engine_ndi_push_request(bool on) {
    RequestJsonPtr object = new_object();
    add_bool(object, "isPush", on);
    add_number(object, "language", 1);
    return json_request(0xE0, 0x04, 0x02, object);
}

std::optional<EngineRequest> engine_record_request(bool on) {
    RequestJsonPtr object = new_object();
    add_number(object, "language", 1);
    add_bool(object, "isStart", on);
    return json_request(0xE0, 0x08, 0x01, object);
}

std::optional<EngineRequest> engine_multi_config_request(
    const std::array<EngineRecordChannel, kRecordChannels>& channels) {
    RequestJsonPtr object = new_object();
    add_channel_array(object, "isEnable", channels,
                      [](const EngineRecordChannel& c) { return c.enabled ? 1 : 0; });
    add_channel_array(object, "format", channels, [](const EngineRecordChannel& c) {
        return engine_resolution_code(c.format_id);
    });
    add_channel_array(object, "bitrate", channels,
                      [](const EngineRecordChannel& c) { return c.bitrate; });
    // Unlike the three arrays above, the sizes go as one object per channel, each naming its
    // channel in "index".
    cJSON* resolution = cJSON_AddArrayToObject(object.get(), "resolution");
    if (!resolution) return std::nullopt;
    for (size_t i = 0; i < channels.size(); ++i) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "index", static_cast<double>(i));
        cJSON_AddNumberToObject(item, "width", channels[i].width);
        cJSON_AddNumberToObject(item, "height", channels[i].height);
        cJSON_AddNumberToObject(item, "freq", channels[i].freq);
        cJSON_AddItemToArray(resolution, item);
    }
    return json_request(0xE0, 0x08, 0x02, object);
}

std::optional<EngineRequest> engine_query_request(uint8_t code, uint8_t sub) {
    RequestJsonPtr object = new_object();
    add_number(object, "language", 1);
    return json_request(0xE1, code, sub, object);
}

std::optional<EngineRequest> engine_ndi_connect_request(uint8_t input, const std::string& name,
                                                        bool on, const std::string& address) {
    // The 2 stands for the switch byte and the sum byte; an address adds its own length and the 0
    // byte before it. A name of 5 bytes with an address of 8 gives 5 + 2 + 9 = 16. This must match
    // the bytes appended below, since d2 and d3 are filled from it.
    size_t length = name.size() + 2 + (address.empty() ? 0 : address.size() + 1);
    if (length > kEnginePayloadMax) {
        std::printf("engine request f0 62 %02x too long: %zu bytes, limit %zu; not sent\n", input,
                    length, kEnginePayloadMax);
        return std::nullopt;
    }
    EngineRequest request;
    request.kind = EngineRequestKind::FrameThenBytes;
    request.cmd = 0xF0;
    request.d0 = 0x62;
    request.d1 = input;
    request.d2 = static_cast<uint8_t>(length & 0xFF);
    request.d3 = static_cast<uint8_t>(length >> 8);
    request.payload.push_back(on ? 1 : 0);
    request.payload.insert(request.payload.end(), name.begin(), name.end());
    // Without an address the 0 byte is left out too, and the sum follows the name directly.
    if (!address.empty()) {
        request.payload.push_back(0);
        request.payload.insert(request.payload.end(), address.begin(), address.end());
    }
    // Everything appended so far is summed, including the switch byte, so this has to stay the
    // last append.
    request.payload.push_back(sum_of_bytes(request.payload.data(), request.payload.size()));
    return request;
}

EngineRequest engine_ndi_refresh_request() {
    EngineRequest request;
    request.kind = EngineRequestKind::FrameThenBytes;
    request.cmd = 0xF0;
    request.d0 = 0x69;
    request.d1 = 0;
    request.d2 = 2;
    request.d3 = 0;
    // The bytes are written out by hand: the second is the sum of the first, and d2 above is their
    // count. Changing the payload means changing all three.
    request.payload = {0x01, 0x01};
    return request;
}

EngineRequest engine_uvc_switch_request(uint8_t index, bool on) {
    EngineRequest request;
    // With no payload to measure, d1 and d2 carry the switch and the camera index instead of a
    // length.
    request.kind = EngineRequestKind::FrameOnly;
    request.cmd = 0xC0;
    request.d0 = 0xE1;
    request.d1 = on ? 1 : 0;
    request.d2 = index;
    request.d3 = 0;
    return request;
}

std::string url_mask_key(const std::string& url) {
    size_t scheme = url.find("://");
    size_t path_start = (scheme == std::string::npos) ? 0 : scheme + 3;
    size_t slash = url.find('/', path_start);
    if (slash == std::string::npos) return url;  // host only: no key
    // The key may carry a query part ("key?auth=..."); everything after the last '/' before it
    // goes.
    size_t query = url.find('?', slash);
    size_t last = url.rfind('/', query == std::string::npos ? std::string::npos : query);
    if (last + 1 >= url.size()) return url;  // ends with '/': no key
    return url.substr(0, last + 1) + "****";
}

std::optional<EngineRequest> engine_payload_request(uint8_t cmd, uint8_t code, uint8_t sub,
                                                    const uint8_t* bytes, size_t size) {
    // The size includes the last byte, which the sum replaces, so callers must leave room for it
    // at the end of their data. At the limit, 4096 = 0x1000 goes out as d2 0x00 and d3 0x10.
    if (!bytes || size == 0 || size > kEnginePayloadMax) {
        std::printf("engine request %02x %02x %02x: payload of %zu bytes refused (1-%zu)\n", cmd,
                    code, sub, size, kEnginePayloadMax);
        return std::nullopt;
    }
    EngineRequest request;
    request.kind = EngineRequestKind::FrameThenBytes;
    request.cmd = cmd;
    request.d0 = code;
    request.d1 = sub;
    request.d2 = static_cast<uint8_t>(size & 0xFF);
    request.d3 = static_cast<uint8_t>(size >> 8);
    request.payload.assign(bytes, bytes + size);
    // The sum is written into the request's own copy; the caller's bytes stay untouched.
    payload_checksum(request.payload.data(), request.payload.size());
    return request;
}
