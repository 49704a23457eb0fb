#include "mediacore/commands/command_handlers.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "common/time_util.h"
#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/command_replies.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"
#include "platform/cjsonobject/cjson_object.h"

namespace {

constexpr int kRecordChannels = 7;
constexpr size_t kPushUrlMax = 1023;

CommandHandlerState state;

// The outcome of a set command, answered by the acknowledgement.
struct Outcome {
    int code = 0;
    const char* msg = "success";
    void fail(int c, const char* m) {
        if (code == 0) {
            code = c;
            msg = m;
        }
    }
    int answer() const { return engine_ack_build(code, msg); }
};

std::string member_text(const neb::CJsonObject& object, const char* key) {
    std::string text;
    object.Get(key, text);
    return text;
}

bool contains_true(const std::string& text) {
    return text.find("true") != std::string::npos;
}

bool contains_one(const std::string& text) {
    return text.find('1') != std::string::npos;
}

// (Re)starts the NDI|HX output: true when its sender runs afterwards.
// The sender reports itself working from its own thread once it has its buffers, so the answer
// waits for that (up to a second) instead of reading the status the instant the thread starts.
bool ndi_restarted() {
    CommandControllers& ctl = command_controllers();
    ctl.ndi_push_restart();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (ctl.ndi_tx_status() != 1) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A changed video setting restarts encode channel 0, which takes a few seconds; a record or push
// start that comes meanwhile (the panel sends the record settings right before the start) waits
// for the channel instead of being refused. The wait is bounded, and a channel whose run has
// already failed (no codec device) is not waited for.
constexpr auto kMainChannelStartWait = std::chrono::seconds(5);

bool main_channel_starting(CommandControllers& ctl) {
    return ctl.main_channel_starting && ctl.main_channel_starting();
}

// True when encode channel 0 runs, waiting for one that is starting.
bool main_channel_ready() {
    CommandControllers& ctl = command_controllers();
    const auto until = std::chrono::steady_clock::now() + kMainChannelStartWait;
    while (!ctl.main_channel_running()) {
        if (!main_channel_starting(ctl) || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// True when the member `key` is a JSON string.
bool entry_is_string(const neb::CJsonObject& entry, const char* key) {
    neb::CJsonObject value;
    return entry.Get(key, value) && value.IsString();
}

cfg_common_t& common() {
    return config_ctrl::instance()->cfg_common;
}

void save(Outcome& outcome) {
    if (command_controllers().save_settings() != 0) outcome.fail(kAckSaveFailed, "save failed");
}

std::string* url_setting(int n) {
    cfg_common_t& c = common();
    switch (n) {
        case 1:
            return &c.rtmp1_url;
        case 2:
            return &c.rtmp2_url;
        case 3:
            return &c.rtmp3_url;
        default:
            return &c.rtmp4_url;
    }
}

// A query answers only when its "language" text holds '1'.
bool language_accepted(const neb::CJsonObject& request) {
    return contains_one(member_text(request, "language"));
}

int answer(const neb::CJsonObject& reply) {
    return static_cast<int>(json_reply_set(reply.ToString()));
}

// Reads an array of numbers with exactly `count` elements.
bool number_list(const neb::CJsonObject& request, const char* key, int count, int32_t* out) {
    neb::CJsonObject list;
    if (!request.Get(key, list) || !list.IsArray() || list.GetArraySize() != count) return false;
    for (int i = 0; i < count; ++i) {
        std::string text;
        list.Get(i, text);
        if (!text_to_number(text, out[i])) return false;
    }
    return true;
}

// A set command: `work` acts on the parsed request; a request that is not a JSON object changes
// nothing.
template <typename Work>
int set_command(const char* payload, Work work) {
    Outcome outcome;
    neb::CJsonObject request(payload);
    if (request.Parsed() && request.IsObject())
        work(request, outcome);
    else
        outcome.fail(kAckBadRequest, "bad request");
    return outcome.answer();
}

// A query: `fill` writes the answer's members, in their order.
template <typename Fill>
int query(const char* payload, Fill fill) {
    neb::CJsonObject request(payload);
    if (!language_accepted(request)) return static_cast<int>(json_reply_set(""));
    neb::CJsonObject reply;
    fill(reply);
    return answer(reply);
}

// The main video of the common settings; "display_mode" always goes back to 0.
void common_video_set(int32_t width, int32_t height, int32_t fps, int32_t bitrate,
                      Outcome& outcome) {
    cfg_common_t& c = common();
    c.wight = width;
    c.height = height;
    c.fps = fps;
    c.BitRate = bitrate;
    c.display_mode = 0;
    save(outcome);
}

}  // namespace

CommandHandlerState& command_handler_state() {
    return state;
}

void command_handlers_reset() {
    state = CommandHandlerState{};
}

int32_t bitrate_choice_lookup(int code) {
    static const int32_t table[] = {2048, 4096, 6144, 8192, 16384, 32768};
    return code >= 0 && code < 6 ? table[code] : 16384;
}

void resolution_choice_lookup(int code, int32_t& width, int32_t& height, int32_t& fps) {
    struct Choice {
        int32_t w, h, f;
    };
    static const Choice table[] = {
        {1920, 1080, 50}, {1920, 1080, 60}, {3840, 2160, 50}, {3840, 2160, 60}, {3840, 2160, 30}};
    Choice c = code >= 0 && code < 5 ? table[code] : Choice{1920, 1080, 60};
    width = c.w;
    height = c.h;
    fps = c.f;
}

bool text_to_number(const std::string& text, int32_t& value) {
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    errno = 0;
    long v = std::strtol(p, nullptr, 10);
    if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

std::string strip_line_breaks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

bool push_url_usable(const std::string& url) {
    if (url.empty() || url.size() > kPushUrlMax) return false;
    if (strncasecmp(url.c_str(), "rtmp", 4) != 0) return false;
    std::string::size_type scheme = url.find("://");
    return scheme != std::string::npos && scheme + 3 < url.size();
}

// E0 01 00: main-channel video settings.
int cmd_video_cfg_set(const char* payload) {
    return set_command(payload, [](const neb::CJsonObject& request, Outcome& outcome) {
        state.bitrate_select = member_text(request, "bitrate_Select");
        state.display_mode_select = member_text(request, "display_mode_Select");
        state.res_select = member_text(request, "res_Select");
        std::string width_text = member_text(request, "res_width");
        std::string height_text = member_text(request, "res_height");
        std::string freq_text = member_text(request, "res_freq");
        console_print("bitrate_Select=%s\r\n", state.bitrate_select.c_str());
        console_print("display_mode_Select=%s\r\n", state.display_mode_select.c_str());
        console_print("res_Select=%s\r\n", state.res_select.c_str());
        console_print("res_width=%s\r\n", width_text.c_str());
        console_print("res_height=%s\r\n", height_text.c_str());
        console_print("res_freg=%s\r\n", freq_text.c_str());

        int32_t width = 0, height = 0, fps = 0, choice = 0;
        // A missing or unreadable number leaves the running settings as they are.
        if (!text_to_number(width_text, width) || !text_to_number(height_text, height) ||
            !text_to_number(freq_text, fps) || !text_to_number(state.bitrate_select, choice)) {
            outcome.fail(kAckBadRequest, "bad request");
            return;
        }
        int32_t bitrate = bitrate_choice_lookup(choice);
        state.main_video_cfg = MainVideoCfg{width, height, fps, bitrate, bitrate};
        CommandControllers& ctl = command_controllers();
        ctl.record_update(0, 1, width, height, fps, bitrate);
        common_video_set(width, height, fps, bitrate, outcome);
        const bool ndi_on = common().ndi_switch;
        console_print("config_ctrl::instance()->cfg_common.ndi_switch:%d\n", ndi_on ? 1 : 0);
        if (ndi_on && !ndi_restarted()) outcome.fail(kAckFailed, "ndi failed");
        // The settings stay stored for the next start; the answer says the channel does not run.
        if (ctl.restart_main_channel() != 0) outcome.fail(kAckFailed, "encoder failed");
    });
}

// E0 01 01: stream list report.
int cmd_stream_list_log(const char* payload) {
    neb::CJsonObject request(payload);
    std::string count = member_text(request, "count");
    console_print("%s\r\n", count.c_str());
    console_print("%s\r\n", member_text(request, "status").c_str());
    int32_t number = 0;
    text_to_number(count, number);
    console_print("count = %d \r\n", number);
    return engine_ack_build();
}

// E0 01 05: push on or off.
int cmd_push_set(const char* payload) {
    return set_command(payload, [](const neb::CJsonObject& request, Outcome& outcome) {
        CommandControllers& ctl = command_controllers();
        bool on = contains_true(member_text(request, "ispush"));
        bool any_in_use = false;
        for (bool in_use : state.push_url_in_use)
            any_in_use = any_in_use || in_use;
        // Pushing without pictures would publish an empty stream.
        const bool encoding = on && any_in_use && main_channel_ready();
        if (encoding) {
            ctl.push_urls_change(state.push_urls[0], state.push_urls[1], state.push_urls[2],
                                 state.push_urls[3]);
            state.pushing = true;
            state.push_start = static_cast<uint32_t>(now_ms());
            common().rtmp_switch = true;
        } else {
            ctl.push_urls_change("", "", "", "");
            state.pushing = false;
            state.push_start = 0;
            common().rtmp_switch = false;
            if (on && !any_in_use) outcome.fail(kAckNoUrl, "no url");
            if (on && any_in_use) outcome.fail(kAckFailed, "push failed");
        }
        save(outcome);
    });
}

// E0 01 06: the four push URLs.
int cmd_push_urls_set(const char* payload) {
    // An unreadable request must not read as "no URL in use" and wipe the stored ones, and a
    // request with a refused URL changes nothing: every entry is checked before any is applied.
    return set_command(payload, [](const neb::CJsonObject& request, Outcome& outcome) {
        neb::CJsonObject list;
        request.Get("deviceData", list);
        bool in_use[4] = {};
        std::string urls[4];
        for (int i = 0; i < 4; ++i) {
            neb::CJsonObject entry;
            list.Get(i, entry);
            in_use[i] = contains_one(member_text(entry, "status"));
            if (!in_use[i]) continue;
            std::string text;
            // Only a JSON string can hold a URL (a number reads as text too).
            entry.Get("url", text);
            const bool is_string = entry_is_string(entry, "url");
            urls[i] = strip_line_breaks(text);
            console_print("rtmp%d:%s\r\n", i + 1, mask_url_key(urls[i]).c_str());
            if (!is_string || !push_url_usable(urls[i])) {
                LOG_I("push url %d refused, nothing changed", i + 1);
                outcome.fail(kAckNoUrl, "bad url");
                return;
            }
        }
        for (int i = 0; i < 4; ++i) {
            const int n = i + 1;
            const std::string& url = urls[i];
            state.push_urls[i] = url;
            *url_setting(n) = url;
            save(outcome);
            state.push_url_in_use[i] = in_use[i];
        }
    });
}

// E0 03 21: audio mute.
int cmd_audio_mute_set(const char* payload) {
    return set_command(payload, [](const neb::CJsonObject& request, Outcome& outcome) {
        common().audio_mute = contains_true(member_text(request, "mute"));
        save(outcome);
    });
}

// E0 04 02: NDI output on or off.
int cmd_ndi_push_set(const char* payload) {
    return set_command(payload, [](const neb::CJsonObject& request, Outcome& outcome) {
        CommandControllers& ctl = command_controllers();
        const bool on = contains_true(member_text(request, "ispush"));
        if (on && !ndi_restarted()) {
            // Nothing runs, so the switch and the file stay as they were.
            outcome.fail(kAckFailed, "ndi failed");
            return;
        }
        if (!on) ctl.ndi_push_stop();
        common().ndi_switch = on;
        save(outcome);
    });
}

// E0 08 01: recording start or stop.
int cmd_record_set(const char* payload) {
    return set_command(payload, [](const neb::CJsonObject& request, Outcome& outcome) {
        CommandControllers& ctl = command_controllers();
        if (contains_true(member_text(request, "isStart"))) {
            // A recording needs pictures: without the programme's encode channel, or with an input
            // channel that did not start, nothing is started and no empty file is made.
            if (!main_channel_ready()) {
                LOG_I("record start refused: encode channel 0 does not run");
                outcome.fail(kAckFailed, "record failed");
                return;
            }
            if (ctl.restart_layers() != 0) {
                LOG_I("record start refused: the input encode channels did not start");
                ctl.stop_encode();
                outcome.fail(kAckFailed, "record failed");
                return;
            }
            ctl.audio_inputs_start();
            if (ctl.start_record() != 0) {
                // A partial recording would read as running: the whole start is undone.
                ctl.stop_record();
                ctl.stop_encode();
                ctl.audio_inputs_stop();
                outcome.fail(kAckFailed, "record failed");
            }
        } else {
            ctl.stop_record();
            ctl.stop_encode();
            ctl.audio_inputs_stop();
        }
    });
}

// E0 08 02: settings of the seven record channels.
int cmd_record_cfg_set(const char* payload) {
    Outcome outcome;
    neb::CJsonObject request(payload);
    int32_t enable[kRecordChannels], format[kRecordChannels], bitrate[kRecordChannels];
    struct Resolution {
        int32_t width, height, fps;
    } resolution[kRecordChannels] = {};
    neb::CJsonObject resolutions;
    request.Get("resolution", resolutions);
    bool usable = request.Parsed() && request.IsObject() && resolutions.IsArray() &&
                  resolutions.GetArraySize() >= kRecordChannels &&
                  number_list(request, "isEnable", kRecordChannels, enable) &&
                  number_list(request, "format", kRecordChannels, format) &&
                  number_list(request, "bitrate", kRecordChannels, bitrate);
    for (int c = 0; usable && c < kRecordChannels; ++c) {
        if (enable[c] == 0) continue;
        neb::CJsonObject entry;
        resolutions.Get(c, entry);
        usable = text_to_number(member_text(entry, "width"), resolution[c].width) &&
                 text_to_number(member_text(entry, "height"), resolution[c].height) &&
                 text_to_number(member_text(entry, "freq"), resolution[c].fps);
    }
    if (!usable) {
        LOG_I("record config refused: lists not as expected");
        outcome.fail(kAckBadRequest, "bad request");
        return outcome.answer();
    }

    CommandControllers& ctl = command_controllers();
    bool restart_main = false;
    for (int c = 0; c < kRecordChannels; ++c) {
        if (enable[c] == 0) {
            LOG_I("set record index:%d, enable:%d", c, enable[c]);
            ctl.record_update(c, 0, 0, 0, 0, 0);
            continue;
        }
        const Resolution& r = resolution[c];
        int32_t rate = bitrate_choice_lookup(bitrate[c]);
        LOG_I("set record index:%d, enable:%d, width:%d, height:%d, fps:%d, bitrate:%d", c,
              enable[c], r.width, r.height, r.fps, rate);
        if (c == 0) {
            MainVideoCfg& m = state.main_video_cfg;
            if (m.width != r.width || m.height != r.height || m.fps != r.fps || m.bitrate != rate)
                restart_main = true;
            m = MainVideoCfg{r.width, r.height, r.fps, rate, rate};
            common_video_set(r.width, r.height, r.fps, rate, outcome);
        }
        ctl.record_update(c, 1, r.width, r.height, r.fps, rate);
    }
    if (restart_main) ctl.restart_main_channel();
    return outcome.answer();
}

// E0 11 00: report.
int cmd_language_log(const char* payload) {
    neb::CJsonObject request(payload);
    console_print("%s\r\n", request.ToString().c_str());
    console_print("%s\r\n", member_text(request, "language").c_str());
    console_print("%s\r\n", member_text(request, "isStart").c_str());
    return engine_ack_build();
}

// E1 01 00.
int cmd_video_cfg_get(const char* payload) {
    return query(payload, [](neb::CJsonObject& reply) {
        reply.Add("bitrate_Select", state.bitrate_select);
        reply.Add("display_mode_Select", state.display_mode_select);
        reply.Add("deviceUuid", kDeviceUuid);
        reply.Add("msg", "success");
    });
}

// E1 01 01.
int cmd_push_state_get(const char* payload) {
    return query(payload, [](neb::CJsonObject& reply) {
        uint32_t seconds = 0;
        uint32_t now = static_cast<uint32_t>(now_ms());
        if (state.pushing && static_cast<int32_t>(now - state.push_start) > 0)
            seconds = (now - state.push_start) / 1000;
        // A restarting channel 0 pauses the stream; the push goes on once it runs again.
        CommandControllers& ctl = command_controllers();
        const bool pushing =
            state.pushing && (ctl.main_channel_running() || main_channel_starting(ctl));
        if (!pushing) seconds = 0;
        reply.Add("pushStatus", pushing ? "true" : "false");
        reply.Add("deviceUuid", kDeviceUuid);
        reply.Add("msg", "success");
        reply.Add("val", std::to_string(command_controllers().push_connected_mask() & 0xFF));
        reply.Add("timeDuration", std::to_string(seconds));
    });
}

// E1 03 20.
int cmd_audio_mute_get(const char* payload) {
    return query(payload, [](neb::CJsonObject& reply) {
        reply.Add("mute", common().audio_mute ? "true" : "false");
    });
}

// E1 04 00.
int cmd_ndi_push_get(const char* payload) {
    return query(payload, [](neb::CJsonObject& reply) {
        const bool running = common().ndi_switch && command_controllers().ndi_tx_status() == 1;
        reply.Add("isPush", running ? "true" : "false");
        reply.Add("deviceUuid", kDeviceUuid);
        reply.Add("msg", "success");
    });
}

// E1 08 00.
int cmd_record_state_get(const char* payload) {
    return query(payload, [](neb::CJsonObject& reply) {
        CommandControllers& ctl = command_controllers();
        bool running = ctl.recording();
        reply.Add("isStart", running ? "true" : "false");
        reply.Add("timeDuration", running ? std::to_string(ctl.record_time()) : "0");
        reply.Add("deviceUuid", kDeviceUuid);
        // A recording the disk ended says why in place of "success".
        const std::string reason =
            !running && ctl.record_end_reason ? ctl.record_end_reason() : std::string();
        reply.Add("msg", reason.empty() ? "success" : reason);
    });
}

// E1 08 55: fixed answer.
int cmd_record_success_get(const char*) {
    neb::CJsonObject reply;
    reply.Add("isSucess", "false");
    reply.Add("deviceUuid", kDeviceUuid);
    reply.Add("msg", "success");
    return answer(reply);
}

JsonHandler json_handler_find(uint8_t cmd, uint8_t code, uint8_t sub) {
    struct Entry {
        uint8_t cmd, code, sub;
        JsonHandler handler;
    };
    static const Entry table[] = {
        {0xE0, 0x01, 0x00, cmd_video_cfg_set},      {0xE0, 0x01, 0x01, cmd_stream_list_log},
        {0xE0, 0x01, 0x05, cmd_push_set},           {0xE0, 0x01, 0x06, cmd_push_urls_set},
        {0xE0, 0x03, 0x21, cmd_audio_mute_set},     {0xE0, 0x04, 0x02, cmd_ndi_push_set},
        {0xE0, 0x08, 0x01, cmd_record_set},         {0xE0, 0x08, 0x02, cmd_record_cfg_set},
        {0xE0, 0x11, 0x00, cmd_language_log},       {0xE1, 0x01, 0x00, cmd_video_cfg_get},
        {0xE1, 0x01, 0x01, cmd_push_state_get},     {0xE1, 0x03, 0x20, cmd_audio_mute_get},
        {0xE1, 0x04, 0x00, cmd_ndi_push_get},       {0xE1, 0x08, 0x00, cmd_record_state_get},
        {0xE1, 0x08, 0x55, cmd_record_success_get},
    };
    for (const Entry& e : table) {
        if (e.cmd == cmd && e.code == code && e.sub == sub) return e.handler;
    }
    return nullptr;
}
