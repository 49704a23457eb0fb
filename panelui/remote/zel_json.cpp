/*
 * Builds JSON replies in one shared text buffer and sends them as frame, text and trailer byte. A
 * reply takes three steps in order: a build function prints its object into g_text and returns the
 * length, zel_json_answer_set puts that length into the shared remote_answer() frame, and an ack
 * joins the two, empties the buffer and picks the channel from the requester's type. Since buffer
 * and frame are shared, a reply must be sent before the next one is built.
 */
#include "panelui/remote/zel_json.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/appliance_story.h"
#include "common/time_util.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/remote/remote_udp.h"
#include "panelui/runtime/log_text.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "platform/repeat_limit.h"

namespace {

// The extra byte holds the terminating zero. The longest text kept is 102399 characters, so text
// and trailer together come to at most kZelJsonTextSize.
char g_text[kZelJsonTextSize + 1];
size_t g_length = 0;

// Takes ownership of `root`. A failed print or an overlong text leaves the buffer empty and
// returns 0; a text is never cut, as half an object would not parse.
int text_store(cJSON* root) {
    char* printed = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    g_length = 0;
    g_text[0] = 0;
    if (!printed) return 0;
    size_t n = std::strlen(printed);
    // One place stays free for the trailer byte.
    if (n >= kZelJsonTextSize) n = 0;
    std::memcpy(g_text, printed, n);
    g_text[n] = 0;
    g_length = n;
    cJSON_free(printed);
    static RepeatLimit reply_log{kAnswerLogPeriodMs};
    uint64_t count = 0;
    if (reply_log.note(now_ms(), &count))
        std::printf("buffer:%s%s\r\n", log_text(g_text, n).c_str(),
                    repeat_suffix(count, "replies").c_str());
    return static_cast<int>(n);
}

// cJSON copies the strings it is given, so the local `id` may go out of scope before the object is
// printed.
void add_identity(cJSON* root, const char* msg = "success") {
    char id[29];
    zel_device_id(id);
    cJSON_AddStringToObject(root, "deviceUuid", id);
    cJSON_AddStringToObject(root, "msg", msg);
}

}  // namespace

// 8 prefix characters and 20 of the serial fill out[0] to out[27], which leaves index 28 for the
// terminator.
void zel_device_id(char out[29]) {
    std::memcpy(out, "pemo_dax", 8);
    const devInfo* info = dev_info_get();
    for (int i = 0; i < kSerialLength; ++i)
        out[8 + i] = info->serial[i];
    out[28] = 0;
}

// `data` is consumed on every path: freed here when no root can be made, otherwise attached to the
// root and freed with it in text_store. With a null `data` the reply has no "data" member.
int zel_json_reply_build(cJSON* data, const char* msg) {
    cJSON* root = cJSON_CreateObject();
    if (!root) {
        cJSON_Delete(data);
        return 0;
    }
    if (data) cJSON_AddItemToObject(root, "data", data);
    add_identity(root, msg);
    cJSON_AddNumberToObject(root, "code", 0);
    return text_store(root);
}

int zel_json_code_reply_build(int code, const char* msg) {
    cJSON* root = cJSON_CreateObject();
    if (!root) return 0;
    add_identity(root, msg);
    cJSON_AddNumberToObject(root, "code", code);
    return text_store(root);
}

const char* zel_json_text() {
    return g_text;
}

size_t zel_json_text_length() {
    return g_length;
}

// The length goes low byte first: a text of 299 is announced as 300 (0x012C), so d2 is 0x2C and d3
// is 0x01. An empty text announces 1, the trailer alone.
void zel_json_answer_set(uint8_t cmd, uint8_t code, uint8_t sub, int text_length) {
    LinkFrame& a = remote_answer();
    const uint32_t announced = static_cast<uint32_t>(text_length) + 1;
    a.cmd = cmd;
    a.d0 = code;
    a.d1 = sub;
    a.d2 = static_cast<uint8_t>(announced);
    a.d3 = static_cast<uint8_t>(announced >> 8);
}

void zel_json_ack() {
    zel_json_ack_to(command_source_current(), remote_request().addr, remote_request().serial);
}

// Address and serial have to be in the frame before frame_text turns it into characters.
void zel_json_ack_to(const CommandSource& to, uint8_t addr, uint8_t serial) {
    LinkFrame& a = remote_answer();
    a.addr = addr;
    a.serial = serial;
    const LinkFrameText frame = frame_text(a, 'F');
    std::vector<uint8_t> message(frame.begin(), frame.end());
    message.insert(message.end(), g_text, g_text + g_length);
    message.push_back(kZelJsonTrailer);
    // Answers may carry push URLs: bounded, keys masked.
    static RepeatLimit ack_log{kAnswerLogPeriodMs};
    uint64_t count = 0;
    if (ack_log.note(now_ms(), &count))
        std::printf(
            "--------dbg %s,%d, %s %s\n", "zel_json_ack", __LINE__,
            log_text(reinterpret_cast<const char*>(message.data()), message.size(), 2048).c_str(),
            repeat_suffix(count, "answers").c_str());
    // The message holds its own copy by now; clearing the buffer keeps a later ack from sending
    // this text again.
    g_length = 0;
    g_text[0] = 0;
    if (to.type == kSourceUdp1000)
        udp1000_send(to.key, message.data(), message.size());
    else if (to.type == kSourceUdp2000)
        udp2000_send(to.key, message.data(), message.size());
    else
        remote_hooks().zel_publish(message.data(), message.size());
}

void zel_record_code_ack(int code, const CommandSource& to, uint8_t addr, uint8_t serial,
                         const char* msg) {
    const int length = zel_json_code_reply_build(code, msg);
    zel_json_answer_set(0xE0, 8, 1, length);
    zel_json_ack_to(to, addr, serial);
}

std::string zel_request_name(uint8_t cmd, uint8_t group, uint8_t sub) {
    char name[12];
    std::snprintf(name, sizeof name, "%02X %02X %02X", cmd, group, sub);
    return name;
}

// A null `msg` becomes an empty reason, because a null pointer must not be joined to a
// std::string.
void zel_refusal_story(uint8_t cmd, uint8_t group, uint8_t sub, int code, const char* msg) {
    story_refusal("remote request " + zel_request_name(cmd, group, sub) + " refused (code " +
                  std::to_string(code) + "): " + (msg ? msg : ""));
}

void zel_record_ack() {
    const int code = record_state_get() == IndicatorState::On ? 1 : 0;
    zel_record_code_ack(code, command_source_current(), remote_request().addr,
                        remote_request().serial);
}
