#include "panelui/remote/zel_commands.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "common/output_rules.h"
#include "common/push_url.h"
#include "common/time_util.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_session.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/mixer/safe_signal.h"
#include "panelui/mixer/takes.h"
#include "panelui/network/camera_channels.h"
#include "panelui/network/camera_jobs.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/record_answers.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/zel_json.h"
#include "panelui/remote/zel_members.h"
#include "panelui/remote/zel_ops.h"
#include "panelui/runtime/log_text.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/video/video_format.h"
#include "platform/repeat_limit.h"

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

constexpr int kNoValue = -1;
constexpr int kZelRefused = 1;     // answer code of a request refused as it stands
constexpr int kZelSaveFailed = 2;  // answer code of a change the card did not take
constexpr int kZelNoUrl = 3;       // a push that no stream URL can carry (the engine's code)
constexpr int kZelFailed = kEngineAckFailed;  // it could not be done (the engine's code)
constexpr int kFanIndexMax = 10;              // speed 100 %
constexpr int kFanSpeedStep = 10;
constexpr int kVolumeMax = 100;
constexpr int kBitrateIndexMax = 5;     // 2 to 32 Mbit/s
constexpr int kLanguageMax = 1;         // English, Chinese
constexpr int kAudioInputIndexMax = 5;  // inputs 1-6
constexpr int kPictureLast = 10;        // pictures 1-10 of the image library
// The largest action code a custom key takes (its PTZ channel actions end at 205).
constexpr int kCustomKeyActionMax = 255;
constexpr size_t kUrlMax = kPushUrlMax;
constexpr int kFormatIds[5] = {76, 75, 74, 10, 12};
constexpr int kReportFormatIds[6] = {124, 76, 75, 74, 10, 12};

// The request being answered.
struct Request {
    const cJSON* root;
    size_t json_length;
    const cJSON* get(const char* key) const { return cJSON_GetObjectItem(root, key); }
    // kNoValue for a missing member and for one that is not a whole number fitting an int.
    int number(const char* key) const { return zel_whole_number(get(key)).value_or(kNoValue); }
    // The member when it is a whole number from `low` to `high`; nothing otherwise.
    std::optional<int> ranged(const char* key, int low, int high) const {
        const std::optional<int> value = zel_whole_number(get(key));
        if (value && *value >= low && *value <= high) return value;
        return std::nullopt;
    }
    // A switch: true/false (also as text in any case) or a number (0 off); -1 for anything else.
    int flag(const char* key) const {
        const cJSON* item = get(key);
        if (cJSON_IsNumber(item)) return item->valuedouble != 0 ? 1 : 0;
        return json_get_bool(item);
    }
};

void failure_reply(int code, const char* msg);

// The saved records (ZelRecord) the write being handled changed: they are written before its
// success is answered, and a record the card did not take answers "save failed" with the reason.
unsigned g_write_saves = 0;

void reply(cJSON* data, const char* msg = "success") {
    const unsigned saves = g_write_saves;
    g_write_saves = 0;
    const std::string why =
        saves != 0 && zel_ops().records_save ? zel_ops().records_save(saves) : std::string();
    if (!why.empty()) {
        cJSON_Delete(data);
        failure_reply(kZelSaveFailed, ("save failed: " + why).c_str());
        return;
    }
    const LinkFrame& r = remote_request();
    zel_json_answer_set(r.cmd, r.d0, r.d1, zel_json_reply_build(data, msg));
    zel_json_ack();
}

// Who asked: an answer that leaves later (after a file was read) still goes to them.
struct Asker {
    uint8_t cmd, group, sub, addr, serial;
    CommandSource to;
};

Asker asker_now() {
    const LinkFrame& r = remote_request();
    return Asker{r.cmd, r.d0, r.d1, r.addr, r.serial, command_source_current()};
}

// The envelope without "data", with a failure code and its reason; the refusal is told in the
// appliance's story (a request repeated is told once a minute with its count).
void failure_reply_to(const Asker& a, int code, const char* msg) {
    zel_refusal_story(a.cmd, a.group, a.sub, code, msg);
    zel_json_answer_set(a.cmd, a.group, a.sub, zel_json_code_reply_build(code, msg));
    zel_json_ack_to(a.to, a.addr, a.serial);
}

void failure_reply(int code, const char* msg) {
    failure_reply_to(asker_now(), code, msg);
}

// A refused write on the console, at most once a period (a held key repeats its request).
void refusal_print(const std::string& why) {
    static RepeatLimit refusal_log{kAnswerLogPeriodMs};
    uint64_t count = 0;
    const LinkFrame& r = remote_request();
    if (refusal_log.note(now_ms(), &count))
        std::printf("remote %s %s refused: %s%s\n", r.cmd == 0xE1 ? "read" : "write",
                    zel_request_name(r.cmd, r.d0, r.d1).c_str(), why.c_str(),
                    repeat_suffix(count, "refusals").c_str());
}

void bare_ack(const Request& q) {
    const LinkFrame& r = remote_request();
    zel_json_answer_set(r.cmd, r.d0, r.d1, static_cast<int>(q.json_length) - 1);
    zel_json_ack();
}

std::string dotted(const uint8_t b[4]) {
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

// ---- writes ----

bool any_url_valid() {
    for (int slot = 0; slot < kStreamUrlCount; ++slot)
        if (page_output_stream_url_valid(slot)) return true;
    return false;
}

// The pushes asked for (1/5): a push on that waits for the stream URL file is carried out only
// when no later push request came meanwhile.
uint32_t g_push_requests = 0;

// A push on, judged on the table as the card holds it: one the engine would refuse (no URL to carry
// it) is refused here with its reason and changes nothing; any other is answered once the engine
// answered its push switch: success only when it took it, else its code and reason.
void push_on(const Asker& a, uint32_t request) {
    if (request != g_push_requests) {
        failure_reply_to(a, kZelFailed, "push failed: a later request replaced it");
        return;
    }
    if (!stream_urls_loaded()) {
        failure_reply_to(a, kZelFailed, "push failed: the stream URL file is still being read");
        return;
    }
    if (!any_url_valid()) {
        failure_reply_to(a, kZelNoUrl, "no url: no stream URL is set");
        return;
    }
    for (int slot = 0; slot < kStreamUrlCount; ++slot)
        page_output_stream_url_enable_set(slot, page_output_stream_url_valid(slot));
    push_answer_expect_to(stream_session_push(true), a.to, a.addr, a.serial);
}

// The start-up leaves the destinations empty until the stream URL file is read: a push on that
// comes first reads it (off the main loop) and is judged and answered then.
void write_push(const Request& q) {
    const int on = q.flag("ispush");
    if (on == kNoValue) {
        failure_reply(kZelRefused, "\"ispush\" must be true or false");
        return;
    }
    const uint32_t request = ++g_push_requests;
    if (!on) {
        for (int slot = 0; slot < kStreamUrlCount; ++slot)
            page_output_stream_url_enable_set(slot, 0);
        push_answer_expect(stream_session_push(false));
        return;
    }
    const Asker a = asker_now();
    stream_urls_when_loaded([a, request] { push_on(a, request); });
}

// What a list item gives as its "url"; an item that is no object has none.
PushUrlValue url_value(const cJSON* item) {
    const cJSON* url = cJSON_IsObject(item) ? cJSON_GetObjectItem(item, "url") : nullptr;
    if (!url) return PushUrlValue::kMissing;
    return cJSON_IsString(url) && url->valuestring ? PushUrlValue::kText : PushUrlValue::kOther;
}

// The text a list entry sets: a text of up to 5 characters, or a slot the list does not reach,
// leaves the slot unset.
std::string url_entry_text(const cJSON* item) {
    const std::string url = json_get_string(cJSON_GetObjectItem(item, "url"));
    return url.size() > 5 ? url : kStreamUrlPlaceholder;
}

// A list with one URL the engine could not push to, or an item whose "url" is missing or not a
// text (the rules both programs apply), is refused whole with the entry's number and reason: the
// stored destinations, the URL file and the push stay as they were, and the engine is sent nothing.
// During a push the new destinations are pushed to at once, and the answer is the engine's answer
// to that push; a list that would leave the push no destination is refused (code 3, the words of
// common/output_rules.h) and nothing changes. Where no push runs an empty list sets the four slots
// unset and stores nothing (the file, and so the next read, keep the URLs).
void write_urls(const Request& q) {
    const cJSON* list = q.get("deviceData");
    if (!cJSON_IsArray(list)) {
        failure_reply(kZelRefused, "\"deviceData\" must be a list");
        return;
    }
    std::string urls[kStreamUrlCount];
    for (int slot = 0; slot < kStreamUrlCount; ++slot) {
        const cJSON* item = cJSON_GetArrayItem(list, slot);
        if (!item) {
            urls[slot] = kStreamUrlPlaceholder;
            continue;
        }
        if (const char* problem = push_url_value_problem(url_value(item))) {
            std::printf("stream url[%d] refused: %s\n", slot, problem);
            const std::string why = "url " + std::to_string(slot + 1) + " " + problem;
            failure_reply(kZelRefused, why.c_str());
            return;
        }
        urls[slot] = url_entry_text(item);
        if (push_url_blank(urls[slot])) continue;
        if (const char* problem = stream_url_problem(urls[slot])) {
            std::printf("stream url[%d] refused: %s: %s\n", slot,
                        log_text(urls[slot].data(), urls[slot].size(), kUrlMax).c_str(), problem);
            const std::string why = "url " + std::to_string(slot + 1) + " " + problem;
            failure_reply(kZelRefused, why.c_str());
            return;
        }
    }
    if (stream_session_urls_leave_push_none(urls)) {
        std::printf("stream url list refused: %s\n", kPushListLeavesNone);
        failure_reply(kZelNoUrl, kPushListLeavesNone);
        return;
    }
    std::string before[kStreamUrlCount];
    int before_in_use[kStreamUrlCount];
    for (int slot = 0; slot < kStreamUrlCount; ++slot) {
        before[slot] = page_output_stream_url_get(slot);
        before_in_use[slot] = page_output_stream_url_enable_get(slot);
        const std::string& url = urls[slot];
        page_output_stream_url_set(slot, url.c_str(), url.size());
        std::printf("stream url[%d] = %s\n", slot,
                    log_text(url.data(), url.size(), kUrlMax).c_str());
    }
    if (cJSON_GetArraySize(list) > 0 && !page_output_stream_ini_save()) {
        // The card did not take the list: the table goes back to what the file still holds.
        for (int slot = 0; slot < kStreamUrlCount; ++slot) {
            page_output_stream_url_set(slot, before[slot].c_str(), before[slot].size());
            page_output_stream_url_enable_set(slot, before_in_use[slot]);
        }
        failure_reply(kZelSaveFailed,
                      ("save failed: " + page_output_stream_ini_save_failure()).c_str());
        return;
    }
    unsigned changed = 0;
    for (int slot = 0; slot < kStreamUrlCount; ++slot)
        if (urls[slot] != before[slot]) changed |= 1u << slot;
    const uint32_t push_ticket = stream_session_urls_changed(changed);
    stream_session_urls_show();
    if (push_ticket != 0)
        push_answer_expect(push_ticket, 1, 6);
    else
        reply(nullptr);
}

void write_net_reset(const Request&) {
    UserPref* pref = user_pref_get();
    std::memset(pref->ip, 0, 4);
    std::memset(pref->gateway, 0, 4);
    std::memset(pref->netmask, 0, 4);
    reply(nullptr);
    zel_ops().ip_setting_apply();
}

void write_fan(const Request& q) {
    // Below 1 or none: automatic control; 1 to 10: manual speed in tens of percent; others are
    // refused by the members' check.
    const std::optional<int> index = q.ranged("index", INT_MIN, kFanIndexMax);
    if (!index || *index < 1) {
        zel_ops().fan_auto_set(1);
    } else {
        zel_ops().fan_auto_set(0);
        zel_ops().fan_speed_set(*index * kFanSpeedStep);
    }
    reply(nullptr);
}

// Mix mode of an audio entry: 0 out, 1 in, 2 audio-follow-video (inputs only).
void mix_mode_apply(int position, int mode, bool afv_allowed) {
    ZelOps& o = zel_ops();
    if (mode == 1) o.audio_mix_in(position);
    if (mode == 2 && afv_allowed) o.audio_afv_in(position);
    if (mode == 0) o.audio_mix_off(position);
}

std::optional<int> volume_of(const cJSON* item) {
    const std::optional<int> v = zel_whole_number(cJSON_GetObjectItem(item, "voiceValue"));
    if (v && *v >= 0 && *v <= kVolumeMax) return v;
    return std::nullopt;
}

int mode_of(const cJSON* item) {
    return zel_whole_number(cJSON_GetObjectItem(item, "effectModel")).value_or(kNoValue);
}

void write_audio(const Request& q) {
    ZelOps& o = zel_ops();
    const cJSON* inputs = q.get("audiInfoIn");
    for (int i = 0; i < 6 && cJSON_IsArray(inputs); ++i) {
        const cJSON* item = cJSON_GetArrayItem(inputs, i);
        if (!item) break;
        const int index =
            zel_whole_number(cJSON_GetObjectItem(item, "audioIndex")).value_or(kNoValue);
        // An index that names no input (a missing one too) is refused, never read as IN 1.
        if (index < 0 || index > kAudioInputIndexMax) continue;
        const int position = index <= 3 ? index : index == 4 ? 7 : index == 5 ? 8 : 0;
        const std::optional<int> volume = volume_of(item);
        if (volume) o.audio_volume_set(position, *volume);
        mix_mode_apply(position, mode_of(item), true);
    }
    const cJSON* mics = q.get("audioInfoMic");
    for (int k = 0; k < 2 && cJSON_IsArray(mics); ++k) {
        const cJSON* item = cJSON_GetArrayItem(mics, k);
        if (!item) break;
        const std::optional<int> volume = volume_of(item);
        if (volume) o.audio_volume_set(4 + k, *volume);
        o.audio_volume_refresh(4 + k);
        mix_mode_apply(4 + k, mode_of(item), false);
    }
    const cJSON* line = cJSON_GetArrayItem(q.get("audioInfoLineIn"), 0);
    if (cJSON_IsArray(q.get("audioInfoLineIn")) && line) {
        const std::optional<int> volume = volume_of(line);
        if (volume) o.audio_volume_set(6, *volume);
        o.audio_volume_refresh(6);
        mix_mode_apply(6, mode_of(line), false);
    }
    const cJSON* outputs = q.get("audioInfoOut");
    int n = 0;
    for (const cJSON* item = cJSON_IsArray(outputs) ? outputs->child : nullptr; item;
         item = item->next, ++n) {
        const cJSON* index = cJSON_GetObjectItem(item, "audioIndex");
        const cJSON* volume = cJSON_GetObjectItem(item, "voiceValue");
        if (!index || !volume || !volume_of(item)) {
            std::printf("Missing required field in audioOut[%d]\n", n);
            continue;
        }
        // Any output index from 0 sets the output level; one below 0 names none.
        if (zel_whole_number(index).value_or(kNoValue) < 0) continue;
        o.audio_volume_set(11, *volume_of(item));
        o.audio_volume_refresh(11);
    }
    reply(nullptr);
}

void write_language(const Request& q) {
    const std::optional<int> language =
        zel_whole_number(cJSON_GetObjectItemCaseSensitive(q.root, "language"));
    if (language && *language >= 0 && *language <= kLanguageMax) {
        zel_ops().language_set(*language);
        // A language the card did not take is put back by the setter: the answer says it failed,
        // and why where the file's write says.
        if (zel_ops().language_get() != *language) {
            const std::string why = zel_ops().save_failure ? zel_ops().save_failure() : "";
            failure_reply(kZelSaveFailed,
                          ("save failed" + (why.empty() ? "" : ": " + why)).c_str());
            return;
        }
    }
    reply(nullptr);
}

void write_factory_reset(const Request& q) {
    bare_ack(q);
    zel_ops().factory_reset();
}

// A port the input cannot take (IN 3 and IN 4 have one; the USB camera in use by the other of
// IN 5 and IN 6) is refused with the reason the input page shows, and changes nothing.
void write_input_source(const Request& q) {
    const int index = q.number("index");
    const int type = q.number("portType");
    if (const char* problem = zel_ops().input_source_problem(index, type)) {
        failure_reply(kZelRefused, problem);
        return;
    }
    zel_ops().input_source_set(index, type);
    reply(nullptr);
}

// A change of the engine's programme video (a format, 16/21; a bit rate, 8/0) taken is answered
// once the engine answered it; one refused at once (a size the channels cannot take, the engine
// records) with its reason.
void format_answer(const FormatChange& change, uint8_t group = 16, uint8_t sub = 21) {
    if (!change) {
        std::printf("remote request %d/%d refused: %s\n", group, sub, change.refusal.c_str());
        failure_reply(change.code, change.refusal.c_str());
    } else if (change.ticket == 0) {
        reply(nullptr);
    } else {
        format_answer_expect(change.ticket, group, sub);
    }
}

// The bit rate restarts the engine's programme channel as a format does, and is answered the same
// way: once the engine answered it, with its code and reason when it refused it (and the rate it
// ran kept); refused at once while the engine records, whose file keeps one bit rate.
void write_bitrate(const Request& q) {
    const std::optional<int> index = q.ranged("bitrate_Select", 0, kBitrateIndexMax);
    if (!index) {
        reply(nullptr);
        return;
    }
    format_answer(zel_ops().stream_bitrate_set(*index), 8, 0);
}

// The record answer's code 0 or 1 is the record state: a refused record request is answered
// with code 4 and its reason, never with a code a PC would read as a state. Every record request
// is acknowledged first and then answered.
void record_refusal(const char* why) {
    const LinkFrame& r = remote_request();
    zel_refusal_story(r.cmd, r.d0, r.d1, kZelFailed, why);
    zel_record_code_ack(kZelFailed, command_source_current(), r.addr, r.serial, why);
}

void refuse_record(const Request& q, const char* why) {
    bare_ack(q);
    record_refusal(why);
}

// A start without a USB disk is refused with its reason, as the RECORD key refuses it; one the
// engine refuses (too little free space) is answered with the engine's reason.
void write_record(const Request& q) {
    ZelOps& o = zel_ops();
    const std::optional<DiskEntry> disk = o.disk_get(0);
    const int start = q.flag("isStart");
    bare_ack(q);
    if (disk && disk->valid) {
        record_answer_expect(output_session_record(start != 0));
    } else if (start == 1) {
        std::printf("remote record start refused: no USB disk\n");
        record_refusal("record failed: no USB disk");
    } else {
        o.record_ack_now();
    }
}

void write_pst_input(const Request& q) {
    const int index = q.number("index");
    const int input = q.number("inputPort");
    if ((index == 0 || index == 1) && input >= 0 && input <= 6) {
        zel_ops().selected_layer_set(index);
        zel_ops().pst_input_set(input);
    }
    reply(nullptr);
}

void write_view(const Request& q) {
    const int view = q.number("selIndex");
    if (view >= 0 && view <= 9) zel_ops().view_recall_take(view);
    reply(nullptr);
}

void write_pip(const Request& q) {
    const int mode = q.number("pipMode");
    if (mode == 0) zel_ops().pip_enable_set(0);
    if (mode >= 1 && mode <= 19) zel_ops().pip_mode_set(mode);
    reply(nullptr);
}

void write_effect(const Request& q) {
    const int effect = q.number("effectMode");
    if (effect >= 0 && effect <= 14)
        zel_ops().transition_effect_set(effect);
    else
        std::printf("===============effect_json ---- error========================\r\n");
    reply(nullptr);
}

// The picture a layer write names: its "resIndex" (0 is none, as a read reports before one was
// chosen), or the layer's own when the write names none.
int picture_named(const Request& q, int (*current)()) {
    return q.get("resIndex") ? q.number("resIndex") : current();
}

// What a layer write comes to: done by the setters, nothing to do (the layer is on with that
// picture already, as a read reports it, also when its file is gone), or refused with the reason.
// Switched on, the picture must be one the mixer can show. Switched off, a picture the write names
// is sent to the mixer as the layer's choice: one whose file is there but cannot be shown is
// refused as well, while a missing one may be chosen ahead of its file.
enum class LayerOn { kSet, kAsItIs, kRefused };
LayerOn layer_write(bool on, bool named, int picture, bool on_now, int picture_now,
                    PictureCheck (*check)(int)) {
    if (!on && !named) return LayerOn::kSet;
    const PictureCheck c = check(picture);
    if (c.usable() || (!on && c.missing)) return LayerOn::kSet;
    if (on && on_now && picture == picture_now) return LayerOn::kAsItIs;
    std::printf("%s\n", c.problem.c_str());
    failure_reply(kZelRefused, c.problem.c_str());
    return LayerOn::kRefused;
}

// The position is placed against the picture the write applies (the one it names, else the
// logo's own): its size is taken first, so a small logo may stand where a larger one could not. The
// setters keep it inside the output (a position read before the output shrank is taken so); then
// the picture and the switch.
void write_logo(const Request& q) {
    ZelOps& o = zel_ops();
    const bool on = q.flag("enable") == 1;
    const bool named = q.get("resIndex") != nullptr;
    const int picture = picture_named(q, o.logo_index_get);
    const LayerOn result = layer_write(on, named, picture, o.logo_enable_get() != 0,
                                       o.logo_index_get(), o.logo_picture_check);
    if (result == LayerOn::kRefused) return;
    o.logo_size_load(picture);
    o.logo_pos_x_set(q.number("x"));
    o.logo_pos_y_set(q.number("y"));
    if (on && result == LayerOn::kSet) {
        o.fore_img_set(picture - 1);
    } else if (!on) {
        o.logo_enable_set(0);
        if (named) o.logo_select(picture);
    }
    reply(nullptr);
}

void write_background(const Request& q) {
    ZelOps& o = zel_ops();
    const bool on = q.flag("enable") == 1;
    const bool named = q.get("resIndex") != nullptr;
    const int picture = picture_named(q, o.bg_index_get);
    const LayerOn result = layer_write(on, named, picture, o.bg_enable_get() != 0, o.bg_index_get(),
                                       o.bg_picture_check);
    if (result == LayerOn::kRefused) return;
    if (result == LayerOn::kSet) {
        if (named) o.bg_select(picture);
        o.bg_enable_set(on ? 1 : 0);
    }
    std::printf("background x %d y %d\n", q.number("x"), q.number("y"));
    reply(nullptr);
}

// The refusal of a format name that is none of the accepted ones names them.
std::string unknown_format_text() {
    std::string text = "unknown output format: one of";
    for (int id : kFormatIds)
        text += std::string(" ") + video_format_name(id) + ",";
    return text + " or WIDTHxHEIGHTxRATE CUSTOM";
}

// A format is answered with success only once the engine runs it: a name that is none of the
// table's, or a custom size or rate the engine's channels cannot take, is refused with the reason
// and neither applied nor saved; one the engine refuses is undone and answered with its reason.
void write_output_format(const Request& q) {
    const std::string text = json_get_string(q.get("outputFormat"));
    for (int id : kFormatIds)
        if (text == video_format_name(id)) {
            format_answer(zel_ops().output_format_set(id));
            return;
        }
    int width = 0, height = 0, rate = 0;
    if (!video_format_custom_name_read(text, &width, &height, &rate)) {
        char word[16] = {};
        const int fields =
            std::sscanf(text.c_str(), "%5dx%5dx%3d %15s", &width, &height, &rate, word);
        std::printf(" set custom parse_result =%d ,%s\r\n", fields,
                    log_text(text.data(), text.size(), 64).c_str());
        failure_reply(kZelRefused, unknown_format_text().c_str());
        return;
    }
    const FormatChange change = zel_ops().output_custom_format_set(width, height, rate);
    if (change) std::printf("set custom %d x %d x %d \r\n", width, height, rate);
    format_answer(change);
}

void write_take(const Request& q) {
    const cJSON* types = q.get("type");
    const int type = cJSON_IsArray(types)
                         ? zel_whole_number(cJSON_GetArrayItem(types, 0)).value_or(kNoValue)
                         : kNoValue;
    ZelOps& o = zel_ops();
    if (type == 1) o.program_take(0);
    if (type == 2) o.take_cut();
    if (type == 3) o.manual_take_start();
    if (type == 4) o.manual_take_end();
    reply(nullptr);
}

void write_safe_index(const Request& q) {
    const std::optional<int> index = q.ranged("safeIndex", 0, kSafeIndexMax);
    if (index) zel_ops().safe_index_set(*index);
    reply(nullptr);
}

void write_key(const Request& q) {
    zel_virtual_key(q.number("keyValue"));
    std::printf("keyStatus %d\n", q.number("keyStatus"));
    reply(nullptr);
}

void write_tbar(const Request& q) {
    const int value = q.number("value");
    if (value >= 0 && value <= 1024) zel_ops().tbar_position_set(value);
    reply(nullptr);
}

void write_camera(const Request& q) {
    ZelOps& o = zel_ops();
    const int channel = q.number("cameraIndex");
    if (channel < 0 || channel > 8) {
        reply(nullptr);
        return;
    }
    int a, b, c, d;
    const std::string ip = json_get_string(q.get("ipaddress"));
    if (std::sscanf(ip.c_str(), "%3d.%3d.%3d.%3d", &a, &b, &c, &d) == 4 && a >= 0 && a <= 255 &&
        b >= 0 && b <= 255 && c >= 0 && c <= 255 && d >= 0 && d <= 255) {
        const uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
        o.camera_ip_set(channel, bytes);
    }
    const int port = q.number("port");
    if (port >= 0 && port <= 0xFFFF) o.camera_port_set(channel, static_cast<uint16_t>(port));
    const int speed = q.number("btnSpeed");
    if (speed >= 1 && speed <= 17) o.camera_speed_set(speed);
    const int enable = q.flag("btnEnable");
    if (enable != kNoValue) o.camera_enable_set(channel, enable);
    uint8_t stored[4] = {};
    o.camera_ip_get(channel, stored);
    cJSON* data = cJSON_CreateObject();
    cJSON_AddStringToObject(data, "ipaddress", dotted(stored).c_str());
    cJSON_AddNumberToObject(data, "port", o.camera_port_get(channel));
    cJSON_AddNumberToObject(data, "cameraIndex", channel);
    cJSON_AddNumberToObject(data, "btnEnable", o.camera_enable_get(channel));
    cJSON_AddNumberToObject(data, "btnSpeed", o.camera_speed_get());
    cJSON_AddNumberToObject(data, "language", o.language_get());
    reply(data);
}

// The action goes to the camera the request names, and only when that camera takes it (the PTZ
// page's own decision); otherwise the request is refused with the reason and nothing is sent.
// Which camera the PTZ page drives stays as it was.
// The answer waits for what the camera did (camera_answer_expect), off the main loop: success
// once it answered (a move once it was sent), or that it did not answer.
void write_ptz(const Request& q) {
    ZelOps& o = zel_ops();
    const int channel = q.number("cameraIndex");
    const int key = q.number("keyValue");
    const int status = q.number("keyStatus");
    const std::string why = o.ptz_refusal(channel, zel_ptz_action_of(key, status));
    if (!why.empty()) {
        refusal_print(why);
        failure_reply(kZelRefused, why.c_str());
        return;
    }
    CameraJobBatch jobs;
    zel_ptz_action(channel, key, status);
    if (!jobs.first() && !jobs.refused()) {
        reply(cJSON_CreateObject());  // nothing for the camera to do
        return;
    }
    camera_answer_expect(jobs.tickets(channel));
}

void write_custom_keys(const Request& q) {
    for (int n = 0; n < 10; ++n) {
        const std::string key = "key_" + std::to_string(n);
        const std::optional<int> value = q.ranged(key.c_str(), 0, kCustomKeyActionMax);
        if (!value) continue;
        zel_ops().custom_key_set(n, *value);
        std::printf("set shortcut key[%d]=%d\r\n", n, *value);
    }
    reply(nullptr);
}

// ---- reads ----

// The stream destinations as the 1/1 read reports them. A destination's "status" is what runs: 1
// while the engine pushes and reports it connected, else 0 (empty, not pushed, or failing or still
// connecting, which `mediacore_cmd status` explains).
cJSON* streams_report() {
    cJSON* data = cJSON_CreateObject();
    cJSON* history = cJSON_AddArrayToObject(data, "historyData");
    const int connected = stream_session_pushing() ? engine_push_val_get() : 0;
    for (int i = 0; i < kStreamUrlCount; ++i) {
        cJSON* item = cJSON_CreateObject();
        const char* url = page_output_stream_url_get(i);
        const bool running =
            connected > 0 && ((connected >> i) & 1) && page_output_stream_url_valid(i);
        cJSON_AddNumberToObject(item, "index", i);
        cJSON_AddStringToObject(item, "url", url);
        cJSON_AddNumberToObject(item, "status", running ? 1 : 0);
        cJSON_AddBoolToObject(item, "defaultZelRtmp", false);
        cJSON_AddItemToArray(history, item);
    }
    cJSON_AddBoolToObject(data, "pushStatus", stream_session_pushing());
    return data;
}

// The answer leaves once the stream URL file is read (off the main loop), to the request's source.
void read_streams(const Request&) {
    const LinkFrame request = remote_request();
    const CommandSource to = command_source_current();
    stream_urls_load_start([request, to] {
        zel_json_answer_set(request.cmd, request.d0, request.d1,
                            zel_json_reply_build(streams_report()));
        zel_json_ack_to(to, request.addr, request.serial);
    });
}

void read_network(const Request&) {
    ZelOps& o = zel_ops();
    const UserPref* pref = user_pref_get();
    cJSON* data = cJSON_CreateObject();
    cJSON_AddNumberToObject(data, "dhcp", pref->dhcp);
    cJSON_AddStringToObject(data, "ethType", "eth0");
    const bool live = o.carrier_up();
    const std::string gateway = live ? o.live_address(1) : dotted(pref->gateway);
    const std::string ip = live ? o.live_address(0) : dotted(pref->ip);
    const std::string netmask = live ? o.live_address(2) : dotted(pref->netmask);
    cJSON_AddStringToObject(data, "gateway", gateway.c_str());
    cJSON_AddStringToObject(data, "ipaddress", ip.c_str());
    cJSON_AddStringToObject(data, "netmask", netmask.c_str());
    cJSON_AddNumberToObject(data, "language", o.language_get());
    cJSON_AddNumberToObject(data, "type", 1);
    reply(data);
}

void read_fan(const Request&) {
    ZelOps& o = zel_ops();
    cJSON* data = cJSON_CreateObject();
    cJSON_AddNumberToObject(data, "index", o.fan_auto_get() ? 0 : o.fan_speed_get() / 10);
    cJSON_AddNumberToObject(data, "mcu", o.fan_speed_get());
    reply(data);
}

cJSON* audio_entry(int index, int position, bool input, bool number_enable) {
    ZelOps& o = zel_ops();
    cJSON* item = cJSON_CreateObject();
    cJSON_AddNumberToObject(item, "audioIndex", index);
    if (number_enable)
        cJSON_AddNumberToObject(item, "enable", 1);
    else
        cJSON_AddBoolToObject(item, "enable", true);
    cJSON_AddNumberToObject(item, "voiceValue", o.audio_volume_get(position));
    int model = 0;
    if (input && o.audio_afv_get(index))
        model = 2;
    else if (o.audio_mix_mask_get() & (1u << o.audio_mix_bit_of_input(position)))
        model = 1;
    cJSON_AddNumberToObject(item, "effectModel", model);
    return item;
}

void read_audio(const Request&) {
    static constexpr int kInputPositions[6] = {0, 1, 2, 3, 7, 8};
    cJSON* data = cJSON_CreateObject();
    cJSON* in = cJSON_AddArrayToObject(data, "audiInfoIn");
    for (int i = 0; i < 6; ++i)
        cJSON_AddItemToArray(in, audio_entry(i, kInputPositions[i], true, false));
    cJSON* mic = cJSON_AddArrayToObject(data, "audioInfoMic");
    for (int k = 0; k < 2; ++k)
        cJSON_AddItemToArray(mic, audio_entry(6 + k, 4 + k, false, false));
    cJSON* line = cJSON_AddArrayToObject(data, "audioInfoLineIn");
    cJSON_AddItemToArray(line, audio_entry(8, 6, false, true));
    cJSON* out = cJSON_AddArrayToObject(data, "audioInfoOut");
    for (int index : {9, 10}) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "audioIndex", index);
        // Both outputs report the position that the write sets for them.
        cJSON_AddNumberToObject(item, "voiceValue", zel_ops().audio_volume_get(11));
        cJSON_AddItemToArray(out, item);
    }
    reply(data);
}

void read_device_info(const Request&) {
    ZelOps& o = zel_ops();
    o.firmware_versions_refresh();
    char id[29];
    zel_device_id(id);
    char text[32];
    cJSON* data = cJSON_CreateObject();
    cJSON_AddStringToObject(data, "devicename", "pemo_dax");
    cJSON_AddNumberToObject(data, "languageindex", o.language_get());
    cJSON_AddStringToObject(data, "serialnumber", id + 8);
    cJSON_AddStringToObject(data, "currentversion", "1.0");
    const std::string ip = o.carrier_up() ? o.live_address(0) : dotted(user_pref_get()->ip);
    cJSON_AddStringToObject(data, "ethernetip", ip.c_str());
    cJSON_AddStringToObject(data, "powertime", zel_powertime_text(o.ms_since_startup()).c_str());
    cJSON_AddStringToObject(data, "devicetype", "pemo_dax");
    cJSON_AddArrayToObject(data, "upgrades");
    cJSON_AddBoolToObject(data, "standby", false);
    std::snprintf(text, sizeof text, "%d.%02d", 2, 39);
    cJSON_AddStringToObject(data, "currentSoftwareVersion", text);
    const uint8_t* fpga = o.fpga_version_get();
    std::snprintf(text, sizeof text, "V%d.%02d", fpga[0], fpga[1]);
    cJSON_AddStringToObject(data, "currentFPGAversion", text);
    const uint8_t* mcu = o.mcu_version_get();
    std::snprintf(text, sizeof text, "V%d.%02d", mcu[0], mcu[1]);
    cJSON_AddStringToObject(data, "currentMCUversion", text);
    cJSON_AddNumberToObject(data, "networkInterfaceType", 1);
    reply(data);
}

void read_language(const Request&) {
    cJSON* data = cJSON_CreateObject();
    cJSON_AddNumberToObject(data, "language", zel_ops().language_get());
    reply(data);
}

void read_status(const Request&) {
    ZelOps& o = zel_ops();
    char text[48];
    cJSON* data = cJSON_CreateObject();
    cJSON_AddNumberToObject(data, "cpuOccupy", o.cpu_load_get());
    cJSON_AddNumberToObject(data, "memoriesOccupy", o.mem_use_get());
    std::snprintf(text, sizeof text, "%.3f KBps", static_cast<double>(o.tx_kbps_get()));
    cJSON_AddStringToObject(data, "upSpeed", text);
    std::snprintf(text, sizeof text, "%.3f KBps", static_cast<double>(o.rx_kbps_get()));
    cJSON_AddStringToObject(data, "downSpeed", text);
    std::snprintf(text, sizeof text, "%d℃", o.temperature_get());
    cJSON_AddStringToObject(data, "deviceTemperature", text);
    cJSON_AddStringToObject(data, "powertime", zel_powertime_text(o.ms_since_startup()).c_str());
    reply(data);
}

void read_ports(const Request&) {
    static const char* const kNames[6][2] = {{"HDMI 1", "HDMI 2"},   {"HDMI 3", "HDMI 4"},
                                             {"SDI 1", nullptr},     {"SDI 2", nullptr},
                                             {"NDI Decoder", "UVC"}, {"NDI Decoder", "UVC"}};
    ZelOps& o = zel_ops();
    cJSON* data = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(data, "PortInfo");
    for (int i = 0; i < 6; ++i) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "index", i);
        cJSON_AddNumberToObject(item, "portType", o.input_port_type_get(i));
        const char* format = o.input_format_text(i);
        cJSON_AddStringToObject(item, "resolution", format ? format : "");
        cJSON* names = cJSON_AddArrayToObject(item, "typeList");
        for (const char* name : kNames[i])
            if (name) cJSON_AddItemToArray(names, cJSON_CreateString(name));
        cJSON_AddItemToArray(list, item);
    }
    reply(data);
}

void read_disk(const Request&) {
    ZelOps& o = zel_ops();
    const std::optional<DiskEntry> disk = o.disk_get(0);
    const bool recording = o.recording_get();
    cJSON* data = cJSON_CreateObject();
    cJSON_AddNumberToObject(data, "availableSize",
                            disk && disk->valid ? static_cast<double>(disk->free_kib) * 1024 : 0);
    cJSON* bits = cJSON_AddArrayToObject(data, "bit");
    for (const char* b : {"2Mbps", "4Mbps", "6Mbps", "8Mbps", "16Mbps", "32Mbps"})
        cJSON_AddItemToArray(bits, cJSON_CreateString(b));
    cJSON_AddNumberToObject(data, "bitrate_Select", o.stream_bitrate_get());
    cJSON_AddNumberToObject(data, "capacity",
                            disk && disk->valid ? static_cast<double>(disk->total_kib) * 1024 : 0);
    cJSON_AddBoolToObject(data, "isStart", recording);
    // The engine's own running time of the recording, counted on from its last report.
    cJSON_AddNumberToObject(data, "timeDuration", recording ? o.record_seconds_get() : 0);
    // Why the last recording ended or did not start, as the engine keeps it until the next start.
    const std::string reason = recording ? std::string() : o.record_reason_get();
    reply(data, reason.empty() ? "success" : reason.c_str());
}

void add_rect(cJSON* item, int sx, int sy, int sw, int sh, int cx, int cy, int cw, int ch) {
    cJSON_AddNumberToObject(item, "scaleX", sx);
    cJSON_AddNumberToObject(item, "scaleY", sy);
    cJSON_AddNumberToObject(item, "scaleW", sw);
    cJSON_AddNumberToObject(item, "scaleH", sh);
    cJSON_AddNumberToObject(item, "cropX", cx);
    cJSON_AddNumberToObject(item, "cropY", cy);
    cJSON_AddNumberToObject(item, "cropW", cw);
    cJSON_AddNumberToObject(item, "cropH", ch);
}

void read_layer(const Request& q) {
    ZelOps& o = zel_ops();
    const int index = q.number("index");
    cJSON* data = cJSON_CreateObject();
    cJSON* item = cJSON_CreateObject();
    bool known = true;
    int input = 0, enable = 0;
    if (index == 0 || index == 1) {
        const LayerState& l = view_working_copy_get()->layers[index];
        add_rect(item, l.scale_x, l.scale_y, l.scale_width, l.scale_height, l.crop_x, l.crop_y,
                 l.crop_width, l.crop_height);
        input = l.source;
        enable = view_working_copy_get()->layer_alpha[index] != 0;
    } else if (index == 10 || index == 12) {
        const bool background = index == 12;
        int w = 0, h = 0;
        o.picture_size_get(background, background ? o.bg_index_get() : o.logo_index_get(), &w, &h);
        const int x = background ? 0 : o.logo_pos_x_get();
        const int y = background ? 0 : o.logo_pos_y_get();
        add_rect(item, x, y, w, h, x, y, w, h);
        enable = background ? o.bg_enable_get() : o.logo_enable_get();
    } else {
        known = false;
    }
    if (known) {
        cJSON_AddNumberToObject(item, "index", index);
        cJSON_AddNumberToObject(item, "inputPort", input);
        cJSON_AddBoolToObject(item, "enable", enable != 0);
        cJSON_AddBoolToObject(item, "status", false);
        cJSON_AddItemToArray(cJSON_AddArrayToObject(data, "layerInfo"), item);
    } else {
        cJSON_Delete(item);
    }
    reply(data);
}

void read_views(const Request&) {
    ZelOps& o = zel_ops();
    cJSON* data = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(data, "bankInfo");
    for (int v = 0; v < 10; ++v) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "index", v);
        cJSON_AddBoolToObject(item, "enable", o.view_empty_get(v) == 0);
        cJSON_AddItemToArray(list, item);
    }
    cJSON_AddNumberToObject(data, "selIndex", o.current_view_get());
    reply(data);
}

void read_one_number(const char* key, int value) {
    cJSON* data = cJSON_CreateObject();
    cJSON_AddNumberToObject(data, key, value);
    reply(data);
}

void read_pip(const Request&) {
    read_one_number("pipMode", zel_ops().pip_enable_get() ? zel_ops().pip_mode_get() : 0);
}
void read_effect(const Request&) {
    read_one_number("effectMode", zel_ops().transition_effect_get());
}
void read_layer_index(const Request&) {
    read_one_number("layerIndex", 3);
}
void read_safe_index(const Request&) {
    read_one_number("safeIndex", zel_ops().safe_index_get());
}

void read_formats(const Request&) {
    const char* current = video_format_name(zel_ops().output_format_get());
    cJSON* data = cJSON_CreateObject();
    cJSON_AddStringToObject(data, "outputFormat", current ? current : "");
    cJSON* list = cJSON_AddArrayToObject(data, "outputFormatList");
    for (int i = 0; i < 6; ++i) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "index", i);
        const char* name = video_format_name(kReportFormatIds[i]);
        cJSON_AddStringToObject(item, "format", name ? name : "");
        cJSON_AddItemToArray(list, item);
    }
    reply(data);
}

void read_overlay(bool background) {
    ZelOps& o = zel_ops();
    cJSON* data = cJSON_CreateObject();
    cJSON_AddBoolToObject(data, "enable",
                          (background ? o.bg_enable_get() : o.logo_enable_get()) != 0);
    cJSON_AddNumberToObject(data, "x", background ? 0 : o.logo_pos_x_get());
    cJSON_AddNumberToObject(data, "y", background ? 0 : o.logo_pos_y_get());
    cJSON_AddNumberToObject(data, "resIndex", background ? o.bg_index_get() : o.logo_index_get());
    reply(data);
}
void read_logo(const Request&) {
    read_overlay(false);
}
void read_background(const Request&) {
    read_overlay(true);
}

void read_camera(const Request& q) {
    ZelOps& o = zel_ops();
    const int channel = q.number("cameraIndex");
    uint8_t ip[4] = {};
    o.camera_ip_get(channel, ip);
    cJSON* data = cJSON_CreateObject();
    cJSON_AddStringToObject(data, "ipaddress", dotted(ip).c_str());
    cJSON_AddNumberToObject(data, "port", o.camera_port_get(channel));
    cJSON_AddNumberToObject(data, "btnEnable", o.camera_enable_get(channel));
    cJSON_AddNumberToObject(data, "btnSpeed", o.camera_speed_get());
    cJSON_AddNumberToObject(data, "cameraIndex", channel);
    cJSON_AddNumberToObject(data, "language", o.language_get());
    reply(data);
}

void read_custom_keys(const Request&) {
    cJSON* data = cJSON_CreateObject();
    for (int n = 0; n < 10; ++n) {
        const int value = zel_ops().custom_key_get(n);
        cJSON_AddNumberToObject(data, ("key_" + std::to_string(n)).c_str(), value);
        std::printf("read shortcut key[%d]=%d\r\n", n, value);
    }
    reply(data);
}

// ---- what each write takes ----
//
// Every write is checked against its members before anything changes: a member missing, of the
// wrong kind or out of range refuses the request whole (code 1, the reason in "msg"). Members that
// are only logged ("enable" of a microphone, "keyStatus" of a key, the background's "x" and "y")
// are not checked. The URLs of the destination list are checked by the list's own rule. What a
// write gives a meaning is taken: list items after those a write uses are ignored, an audio item
// without its index is skipped, a position beyond the output goes to the setters that keep the
// logo inside it, a picture number of 0 is none (as the reads report it), a camera speed of 0 or
// none leaves the speed, and every read's answer can be written back.

constexpr int kPortTypeLast = 1;     // HDMI or SDI pair, or the NDI decoder or UVC
constexpr int kInputSourceLast = 5;  // the six inputs
constexpr int kLayerLast = 1;        // layers A and B
constexpr int kPstInputLast = 6;     // inputs 1-6 and the seventh source
constexpr int kViewLast = 9;         // stored views 1-10
constexpr int kPipModeLast = 19;     // 0 PIP off
constexpr int kEffectLast = 14;      // the fifteen transition effects
constexpr int kKeyValueFirst = 95;   // panel keys 41-60
constexpr int kKeyValueLast = 114;
constexpr int kTakeTypeLast = 4;  // auto take, cut, manual take start and end
constexpr int kCameraSpeedLast = 17;
constexpr int kPtzKeyLast = 14;
constexpr int kMixModeLast = 2;     // out, in, audio-follow-video
constexpr int kMicMixModeLast = 1;  // out, in

constexpr ZelMember kPushMembers[] = {member_switch("ispush"), member_end()};
constexpr ZelMember kUrlListMembers[] = {member_list("deviceData", 0, kStreamUrlCount, nullptr),
                                         member_end()};
constexpr ZelMember kFanMembers[] = {optional_member(member_whole("index", INT_MIN, kFanIndexMax)),
                                     member_end()};
constexpr ZelMember kAudioInputItem[] = {
    skipping_member(member_whole("audioIndex", 0, kAudioInputIndexMax),
                    ItemSkip::kAbsentOrNegative),
    optional_member(member_whole("voiceValue", 0, kVolumeMax)),
    optional_member(member_whole("effectModel", 0, kMixModeLast)), member_end(1)};
constexpr ZelMember kAudioMicItem[] = {
    optional_member(member_whole("voiceValue", 0, kVolumeMax)),
    optional_member(member_whole("effectModel", 0, kMicMixModeLast)), member_end(1)};
constexpr ZelMember kAudioOutItem[] = {
    skipping_member(member_whole("audioIndex", 0, INT_MAX), ItemSkip::kAbsentOrNegative),
    skipping_member(member_whole("voiceValue", 0, kVolumeMax), ItemSkip::kAbsent), member_end()};
// An empty list sets nothing, as a list whose items are all skipped.
constexpr ZelMember kAudioMembers[] = {
    optional_member(member_list("audiInfoIn", 0, kAudioInputIndexMax + 1, kAudioInputItem)),
    optional_member(member_list("audioInfoMic", 0, 2, kAudioMicItem)),
    optional_member(member_list("audioInfoLineIn", 0, 1, kAudioMicItem)),
    optional_member(member_list("audioInfoOut", 0, INT_MAX, kAudioOutItem)), member_end(1)};
constexpr ZelMember kLanguageMembers[] = {
    exact_case_member(member_whole("language", 0, kLanguageMax)), member_end()};
constexpr ZelMember kInputSourceMembers[] = {member_whole("index", 0, kInputSourceLast),
                                             member_whole("portType", 0, kPortTypeLast),
                                             member_end()};
constexpr ZelMember kBitrateMembers[] = {member_whole("bitrate_Select", 0, kBitrateIndexMax),
                                         member_end()};
constexpr ZelMember kRecordMembers[] = {member_switch("isStart"), member_end()};
constexpr ZelMember kPstInputMembers[] = {member_whole("index", 0, kLayerLast),
                                          member_whole("inputPort", 0, kPstInputLast),
                                          member_end()};
constexpr ZelMember kViewMembers[] = {member_whole("selIndex", 0, kViewLast), member_end()};
constexpr ZelMember kPipMembers[] = {member_whole("pipMode", 0, kPipModeLast), member_end()};
constexpr ZelMember kEffectMembers[] = {member_whole("effectMode", 0, kEffectLast), member_end()};
constexpr ZelMember kLogoMembers[] = {
    member_switch("enable"), member_whole("x", 0, INT_MAX), member_whole("y", 0, INT_MAX),
    optional_member(member_whole("resIndex", 0, kPictureLast)), member_end()};
constexpr ZelMember kBackgroundMembers[] = {
    member_switch("enable"), optional_member(member_whole("resIndex", 0, kPictureLast)),
    member_end()};
constexpr ZelMember kFormatMembers[] = {member_text("outputFormat"), member_end()};
constexpr ZelMember kTakeType[] = {member_whole(nullptr, 1, kTakeTypeLast)};
constexpr ZelMember kTakeMembers[] = {member_list("type", 1, 1, kTakeType), member_end()};
constexpr ZelMember kSafeMembers[] = {member_whole("safeIndex", 0, kSafeIndexMax), member_end()};
constexpr ZelMember kKeyMembers[] = {member_whole("keyValue", kKeyValueFirst, kKeyValueLast),
                                     member_end()};
constexpr ZelMember kTbarMembers[] = {member_whole("value", 0, kTbarMax), member_end()};
constexpr ZelMember kCameraMembers[] = {
    member_whole("cameraIndex", 0, kCameraSlots - 1),
    member_address("ipaddress"),
    member_whole("port", 1, 0xFFFF),
    member_switch("btnEnable"),
    optional_member(member_whole("btnSpeed", 0, kCameraSpeedLast)),
    member_end()};
// Key 10 has no action; a movement starts on 1, 4, 8 or 16 and stops on 0 or 2.
bool ptz_key_acts(int key) {
    return key != 10;
}
bool ptz_status_known(int status) {
    return status == 0 || status == 1 || status == 2 || status == 4 || status == 8 || status == 16;
}
constexpr ZelMember kCameraReadMembers[] = {member_whole("cameraIndex", 0, kCameraSlots - 1),
                                            member_end()};
constexpr ZelMember kPtzMembers[] = {
    member_choice("keyValue", 0, kPtzKeyLast, ptz_key_acts, "a key 0-9 or 11-14"),
    member_choice("keyStatus", 0, 16, ptz_status_known, "0, 1, 2, 4, 8 or 16"),
    member_whole("cameraIndex", 0, kCameraSlots - 1), member_end()};
constexpr ZelMember kCustomKeyMembers[] = {
    optional_member(member_whole("key_0", 0, kCustomKeyActionMax)),
    optional_member(member_whole("key_1", 0, kCustomKeyActionMax)),
    optional_member(member_whole("key_2", 0, kCustomKeyActionMax)),
    optional_member(member_whole("key_3", 0, kCustomKeyActionMax)),
    optional_member(member_whole("key_4", 0, kCustomKeyActionMax)),
    optional_member(member_whole("key_5", 0, kCustomKeyActionMax)),
    optional_member(member_whole("key_6", 0, kCustomKeyActionMax)),
    optional_member(member_whole("key_7", 0, kCustomKeyActionMax)),
    optional_member(member_whole("key_8", 0, kCustomKeyActionMax)),
    optional_member(member_whole("key_9", 0, kCustomKeyActionMax)),
    member_end(1)};
// The writes that take no members.
constexpr ZelMember kNoMembers[] = {member_end()};

// A refused write's answer: the common failure reply (code 1 and the reason) unless its row
// answers refusals its own way.
void refuse_write(const Request&, const char* why) {
    failure_reply(kZelRefused, why);
}

struct Row {
    int group;
    int sub;
    void (*handle)(const Request&);
    const ZelMember* members = kNoMembers;  // what the request must hold
    void (*refuse)(const Request&, const char* why) = refuse_write;
    unsigned saves = 0;  // the saved records (ZelRecord) a write changes
};

constexpr Row kWrites[] = {
    {1, 5, write_push, kPushMembers},
    {1, 6, write_urls, kUrlListMembers},
    {3, 0, write_net_reset, kNoMembers, refuse_write, kZelUserPrefRecord},
    {3, 16, write_fan, kFanMembers, refuse_write, kZelUserPrefRecord},
    {3, 33, write_audio, kAudioMembers, refuse_write, kZelSettingsRecord},
    {3, 49, write_language, kLanguageMembers},
    {3, 50, write_factory_reset},
    {3, 54, write_input_source, kInputSourceMembers, refuse_write, kZelSettingsRecord},
    {3, 129, bare_ack},
    {8, 0, write_bitrate, kBitrateMembers},
    {8, 1, write_record, kRecordMembers, refuse_record},
    {16, 0, write_pst_input, kPstInputMembers},
    {16, 1, write_view, kViewMembers},
    {16, 2, write_pip, kPipMembers, refuse_write, kZelSettingsRecord},
    {16, 3, write_effect, kEffectMembers, refuse_write, kZelSettingsRecord},
    {16, 4, bare_ack},
    {16, 5, bare_ack},
    {16, 6, bare_ack},
    {16, 7, bare_ack},
    {16, 9, bare_ack},
    {16, 16, bare_ack},
    {16, 19, write_logo, kLogoMembers, refuse_write, kZelSettingsRecord},
    {16, 20, write_background, kBackgroundMembers, refuse_write, kZelSettingsRecord},
    {16, 21, write_output_format, kFormatMembers},
    {16, 22, write_take, kTakeMembers},
    {16, 23, write_safe_index, kSafeMembers, refuse_write, kZelSettingsRecord},
    {17, 0, write_key, kKeyMembers},
    {17, 1, write_tbar, kTbarMembers},
    {18, 1, write_camera, kCameraMembers, refuse_write, kZelCameraRecord},
    {18, 2, write_ptz, kPtzMembers},
    {21, 0, bare_ack},
    {32, 2, write_custom_keys, kCustomKeyMembers, refuse_write, kZelSettingsRecord},
};

constexpr Row kReads[] = {
    {1, 1, read_streams},      {3, 0, read_network},      {3, 16, read_fan},
    {3, 32, read_audio},       {3, 48, read_device_info}, {3, 52, read_language},
    {3, 53, read_status},      {3, 54, read_ports},       {3, 55, bare_ack},
    {3, 128, bare_ack},        {8, 0, read_disk},         {16, 0, read_layer},
    {16, 1, read_views},       {16, 2, read_pip},         {16, 3, read_effect},
    {16, 4, bare_ack},         {16, 5, bare_ack},         {16, 9, bare_ack},
    {16, 6, read_formats},     {16, 7, read_layer_index}, {16, 19, read_logo},
    {16, 20, read_background}, {16, 23, read_safe_index}, {17, 4, bare_ack},
    {21, 0, bare_ack},         {21, 1, bare_ack},         {18, 0, read_camera, kCameraReadMembers},
    {32, 2, read_custom_keys},
};

bool blank(const char* text, size_t length) {
    for (size_t i = 0; i < length && text[i] != '\0'; ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// An escaped NUL inside a string ("\u0000") would cut the text short where the setters read it.
bool holds_escaped_nul(const char* text, size_t length) {
    for (size_t i = 0; i + 1 < length; ++i) {
        if (text[i] != '\\') continue;
        if (text[i + 1] == 'u' && i + 5 < length && std::strncmp(text + i + 2, "0000", 4) == 0)
            return true;
        ++i;  // the escaped character is not an escape of its own
    }
    return false;
}

// The request's JSON object; nothing when the text is no JSON object, holds more after it, or
// holds a NUL, escaped or as a byte (the parser takes a raw one into a string, where the setters
// would stop at it: a URL would be cut short without a word).
JsonPtr parse_request(const char* text, size_t length) {
    JsonPtr none(nullptr, cJSON_Delete);
    if (!text || holds_escaped_nul(text, length)) return none;
    const char* end = nullptr;
    JsonPtr root(cJSON_ParseWithLengthOpts(text, length, &end, 0), cJSON_Delete);
    if (!cJSON_IsObject(root.get()) || !end) return none;
    const size_t used = static_cast<size_t>(end - text);
    if (std::memchr(text, '\0', used) != nullptr) return none;
    if (!blank(end, length - used)) return none;
    return root;
}

template <size_t N>
void dispatch(const Row (&rows)[N], const char* text, size_t length, bool write) {
    const LinkFrame& r = remote_request();
    for (const Row& row : rows) {
        if (row.group != r.d0 || row.sub != r.d1) continue;
        JsonPtr root = parse_request(text, length);
        JsonPtr empty(cJSON_CreateObject(), cJSON_Delete);
        const Request q{root ? root.get() : empty.get(), length};
        // A write whose text is not one JSON object changes nothing; an empty text, and any text
        // of a read, reads as one without keys.
        if (!root && write && text && !blank(text, length)) {
            std::printf("remote write %s: malformed JSON refused\n",
                        zel_request_name(r.cmd, r.d0, r.d1).c_str());
            row.refuse(q, "malformed JSON");
            return;
        }
        // A read is checked as a write is: one that names a camera the device has not, say, is
        // refused rather than answered with another's data.
        if (const std::optional<std::string> why = zel_members_refusal(q.root, row.members)) {
            refusal_print(*why);
            row.refuse(q, why->c_str());
            return;
        }
        g_write_saves = row.saves;
        row.handle(q);
        g_write_saves = 0;
        return;
    }
}

}  // namespace

std::string zel_powertime_text(uint32_t ms) {
    const uint32_t seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, ms < 363600000u ? "%02d:%02d:%02d" : "%d:%02d:%02d",
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

std::vector<ZelRowMembers> zel_row_members() {
    std::vector<ZelRowMembers> rows;
    for (const Row& row : kWrites)
        rows.push_back({0xE0, row.group, row.sub, row.members, row.saves});
    for (const Row& row : kReads)
        rows.push_back({0xE1, row.group, row.sub, row.members, 0});
    return rows;
}

void process_zel_json_write(const char* text, size_t length) {
    dispatch(kWrites, text, length, true);
}

void zel_json_get_device_info(const char* text, size_t length) {
    dispatch(kReads, text, length, false);
}

void zel_virtual_key(int key_value) {
    if (key_value >= 95 && key_value <= 114) zel_ops().panel_key_action(key_value - 54);
}

int zel_ptz_action_of(int key, int status) {
    struct PtzRow {
        int start;  // -1: none
        int stop;   // -1: one-shot key
    };
    static constexpr PtzRow kKeys[15] = {
        {kPtzZoomWide, kPtzZoomStop},
        {kPtzZoomTele, kPtzZoomStop},
        {kPtzReset, -1},
        {kPtzFocusNear, kPtzFocusStop},
        {kPtzFocusFar, kPtzFocusStop},
        {kPtzAutoFocusToggle, -1},
        {kPtzUp, kPtzPanTiltStop},
        {kPtzDown, kPtzPanTiltStop},
        {kPtzLeft, kPtzPanTiltStop},
        {kPtzRight, kPtzPanTiltStop},
        {-2, -2},
        {kPtzUpLeft, kPtzPanTiltStop},
        {kPtzUpRight, kPtzPanTiltStop},
        {kPtzDownLeft, kPtzPanTiltStop},
        {kPtzDownRight, kPtzPanTiltStop},
    };
    if (key < 0 || key > 14) return -1;
    const bool starts = status == 1 || status == 4 || status == 8 || status == 16;
    const bool stops = status == 0 || status == 2;
    const PtzRow& row = kKeys[key];
    if (row.start == -2 || (!starts && !stops)) return -1;
    if (row.stop == -1) return row.start;
    return starts ? row.start : row.stop;
}

void zel_ptz_action(int channel, int key, int status) {
    const int action = zel_ptz_action_of(key, status);
    if (action >= 0) zel_ops().ptz_action(channel, action);
}
