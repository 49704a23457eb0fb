#include "mediacore/commands/command_handlers.h"
#include "mediacore/commands/engine_status.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "common/appliance_story.h"
#include "common/output_rules.h"
#include "common/push_url.h"
#include "common/time_util.h"
#include "common/video_limits.h"
#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/command_replies.h"
#include "mediacore/commands/no_thread_reasons.h"
#include "mediacore/commands/push_report.h"
#include "mediacore/commands/request_checks.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/log_repeat.h"
#include "mediacore/runtime/logger.h"
#include "platform/cjsonobject/cjson_object.h"

namespace {

constexpr int kRecordChannels = 7;

CommandHandlerState state;

// The outcome of a set command, answered by the acknowledgement.
struct Outcome {
    int code = 0;
    std::string msg = "success";
    // The first failure decides the answer; `reason`, when given, follows the text after ": ".
    void fail(int c, const char* m, const std::string& reason = std::string()) {
        if (code == 0) {
            code = c;
            msg = reason.empty() ? std::string(m) : std::string(m) + ": " + reason;
        }
    }
    int answer() const { return engine_ack_build(code, msg.c_str()); }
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

// (Re)starts the NDI|HX output: "" when its sender runs afterwards, else why not.
// The sender reports itself working from its own thread once it has its buffers, so the answer
// waits for that (up to a second) instead of reading the status the instant the thread starts.
std::string ndi_restart_failure() {
    CommandControllers& ctl = command_controllers();
    ctl.ndi_push_restart();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (ctl.ndi_tx_status() != 1) {
        if (ctl.ndi_no_thread && ctl.ndi_no_thread()) return kNdiNoThread;
        if (std::chrono::steady_clock::now() >= until)
            return "the NDI|HX sender did not start within 1 s";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "";
}

// A changed video setting restarts encode channel 0, which takes a few seconds; a record or push
// start that comes meanwhile (the panel sends the record settings right before the start) waits
// for the channel instead of being refused. The wait is bounded, and a channel whose run has
// already failed (no codec device) is not waited for.
constexpr auto kMainChannelStartWait = std::chrono::seconds(5);

bool main_channel_starting(CommandControllers& ctl) {
    return ctl.main_channel_starting && ctl.main_channel_starting();
}

bool main_channel_without_thread(CommandControllers& ctl) {
    return ctl.main_channel_without_thread && ctl.main_channel_without_thread();
}

// Why encode channel 0 does not run, as the refusals that need its pictures say it.
std::string main_channel_down_reason() {
    if (main_channel_without_thread(command_controllers()))
        return record_start_reason(RecordStart::MainChannelNoThread);
    return record_start_reason(RecordStart::NoPictures);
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

cfg_common_t& common() {
    return config_ctrl::instance()->cfg_common;
}

// Encode channel 0 runs (or is starting) on these settings already: setting them again restarts
// nothing. An engine started again runs its saved settings, and the control program sends it the
// same ones again.
bool main_channel_runs(int32_t width, int32_t height, int32_t fps, int32_t bitrate) {
    CommandControllers& ctl = command_controllers();
    const cfg_common_t& c = common();
    return (ctl.main_channel_running() || main_channel_starting(ctl)) && c.wight == width &&
           c.height == height && c.fps == fps && c.BitRate == bitrate;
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

// The common settings as plain values, to be put back when a request ends refused.
struct CommonValues {
    int32_t wight, height, fps, bitrate, display_mode;
    bool mp4v2, rtmp, ndi, mute;
    std::string urls[4];
};

CommonValues common_values() {
    const cfg_common_t& c = common();
    CommonValues v{c.wight,        c.height,      c.fps,        c.BitRate,    c.display_mode,
                   c.mp4v2_switch, c.rtmp_switch, c.ndi_switch, c.audio_mute, {}};
    for (int n = 1; n <= 4; ++n)
        v.urls[n - 1] = *url_setting(n);
    return v;
}

void common_values_set(const CommonValues& v) {
    cfg_common_t& c = common();
    c.wight = v.wight;
    c.height = v.height;
    c.fps = v.fps;
    c.BitRate = v.bitrate;
    c.display_mode = v.display_mode;
    c.mp4v2_switch = v.mp4v2;
    c.rtmp_switch = v.rtmp;
    c.ndi_switch = v.ndi;
    c.audio_mute = v.mute;
    for (int n = 1; n <= 4; ++n)
        *url_setting(n) = v.urls[n - 1];
}

// What a set command may change: the common settings, the handlers' own state and the recorder
// channels it names. A refused request (a failed save or a controller that did not start) puts
// them back, so every query answers and "common.json" reads as before.
class Undo {
  public:
    Undo() : common_(common_values()), handlers_(state) {}
    void keep_channel(int channel) {
        CommandControllers& ctl = command_controllers();
        if (ctl.record_channel) channels_.push_back({channel, ctl.record_channel(channel)});
    }
    void file_written() { file_written_ = true; }
    // `main_as_run`: encode channel 0 is to start again, on the video it ran (the common settings
    // kept), not on the recorder's channel 0, which holds none once a record channel request
    // disabled it; its recording switch stays as kept.
    void restore(bool main_as_run = false) {
        common_values_set(common_);
        state = handlers_;
        CommandControllers& ctl = command_controllers();
        for (const auto& kept : channels_) {
            RecordChannel r = kept.second;
            if (kept.first == 0 && main_as_run)
                r = RecordChannel{r.enable, common_.wight, common_.height, common_.fps,
                                  common_.bitrate};
            ctl.record_update(kept.first, r.enable, r.width, r.height, r.fps, r.bitrate);
        }
        // The same values give the same text: the file is as it was.
        if (file_written_ && ctl.save_settings() != 0) LOG_I("common.json could not be put back");
    }

  private:
    CommonValues common_;
    CommandHandlerState handlers_;
    std::vector<std::pair<int, RecordChannel>> channels_;
    bool file_written_ = false;
};

// Saves "common.json"; when that fails the request is refused and undone.
bool save_or_undo(Outcome& outcome, Undo& undo) {
    if (command_controllers().save_settings() != 0) {
        outcome.fail(kAckSaveFailed, "save failed");
        undo.restore();
        return false;
    }
    undo.file_written();
    return true;
}

// Refusals are noted in the log, a sender that repeats them at most once per period.
void note_refused(const char* what) {
    static LogRepeat repeat;
    uint64_t count = 0;
    if (!repeat.due(now_ms(), count)) return;
    LOG_I("request refused: %s (%llu refusals since the last note)", what,
          static_cast<unsigned long long>(count));
    story_note(std::string("request refused: ") + what);
}

// A request refused before it changed anything; `what` names the member and what is wrong.
void refuse(Outcome& outcome, const std::string& what) {
    note_refused(what.c_str());
    outcome.fail(kAckBadRequest, "bad request", what);
}

bool recording_now() {
    CommandControllers& ctl = command_controllers();
    return ctl.recording && ctl.recording();
}

// A recording's file holds the programme's one format, rate and bit rate (output_rules.h): while
// one runs, settings that would start encode channel 0 again on other ones are refused, the same
// again taken.
bool refused_while_recording(Outcome& outcome, int32_t width, int32_t height, int32_t fps,
                             int32_t bitrate) {
    if (!recording_now()) return false;
    const cfg_common_t& c = common();
    if (recording_takes(ProgrammeVideo{c.wight, c.height, c.fps, c.BitRate},
                        ProgrammeVideo{width, height, fps, bitrate}))
        return false;
    note_refused("a recording runs: its programme keeps its format, rate and bit rate");
    outcome.fail(kAckFailed, kRecordingTakesNoChange);
    return true;
}

// Two record channels record alike: both off, or both on with the same video.
bool same_channel(const RecordChannel& a, const RecordChannel& b) {
    if ((a.enable != 0) != (b.enable != 0)) return false;
    return a.enable == 0 ||
           (a.width == b.width && a.height == b.height && a.fps == b.fps && a.bitrate == b.bitrate);
}

// A query answers only when its "language" text holds '1'.
bool language_accepted(const neb::CJsonObject& request) {
    return contains_one(member_text(request, "language"));
}

int answer(const neb::CJsonObject& reply) {
    return static_cast<int>(json_reply_set(reply.ToString()));
}

// Reads an array of exactly `count` whole numbers.
bool number_list(const SetRequest& request, const char* key, int count, int32_t* out) {
    const rapidjson::Value* list = request.member(key);
    if (list == nullptr || !list->IsArray() || list->Size() != static_cast<unsigned>(count))
        return false;
    for (int i = 0; i < count; ++i)
        if (!whole_number(&(*list)[static_cast<rapidjson::SizeType>(i)], out[i])) return false;
    return true;
}

// A set command: `work` checks every value of the request before it changes anything. A request
// whose whole text is not one JSON object changes nothing.
template <typename Work>
int set_command(const char* payload, Work work) {
    Outcome outcome;
    SetRequest checked(payload);
    neb::CJsonObject request(payload);
    if (checked.is_object() && request.Parsed() && request.IsObject())
        work(checked, request, outcome);
    else
        refuse(outcome, "the request is not one JSON object");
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
// What a change of encode channel 0 to this size and rate alters, as its failure names it: the
// bit rate alone when they are the ones it runs.
const char* main_channel_change(int32_t width, int32_t height, int32_t fps) {
    const cfg_common_t& c = common();
    return c.wight == width && c.height == height && c.fps == fps ? "that bit rate" : "that format";
}

void common_video_set(int32_t width, int32_t height, int32_t fps, int32_t bitrate) {
    cfg_common_t& c = common();
    c.wight = width;
    c.height = height;
    c.fps = fps;
    c.BitRate = bitrate;
    c.display_mode = 0;
}

// Encode channel 0 did not start on the new settings: they are undone and the channel started
// again on the ones it ran.
// A channel 0 that finds no thread for the format it ran either stays wanted: the command thread
// tries it again every 3 s (main_channel_retry.h), and the answer says so.
// `settings` names what changed ("that format", "that bit rate").
void main_channel_undo(Outcome& outcome, Undo& undo, bool ndi_on, const char* settings) {
    CommandControllers& ctl = command_controllers();
    std::string why = main_channel_without_thread(ctl)
                          ? "no thread could be started for encode channel 0"
                          : std::string("encode channel 0 did not start on ") + settings;
    undo.restore(true);
    if (ndi_on) ctl.ndi_push_restart();
    if (ctl.restart_main_channel() != 0) {
        LOG_I("encode channel 0 did not start again");
        if (main_channel_without_thread(ctl))
            why += "; nor for the format it ran, which is tried again every 3 s";
    }
    outcome.fail(kAckFailed, "encoder failed", why);
}

}  // namespace

CommandHandlerState& command_handler_state() {
    return state;
}

uint32_t push_seconds() {
    return push_report().seconds;
}

void command_handlers_reset() {
    state = CommandHandlerState{};
    push_report_reset();
}

namespace {

constexpr const int32_t* kBitrateChoices = kBitRateChoicesKbps;
constexpr int kBitrateChoiceCount = kBitRateChoiceCount;

// The choice whose bit rate is nearest to `kbps` (the lower one of two as near).
int bitrate_choice_of(int32_t kbps) {
    int best = 0;
    for (int code = 1; code < kBitrateChoiceCount; ++code) {
        const int64_t d = std::llabs(int64_t{kBitrateChoices[code]} - kbps);
        if (d < std::llabs(int64_t{kBitrateChoices[best]} - kbps)) best = code;
    }
    return best;
}

}  // namespace

int32_t bitrate_choice_lookup(int code) {
    return code >= 0 && code < kBitrateChoiceCount ? kBitrateChoices[code] : 16384;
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

namespace {

// The whole text of a JSON string, NUL bytes included (the kit's text stops at the first).
std::string whole_string(const rapidjson::Value& value) {
    return std::string(value.GetString(), value.GetStringLength());
}

}  // namespace

// E0 01 00: main-channel video settings.
int cmd_video_cfg_set(const char* payload) {
    return set_command(
        payload, [](const SetRequest& checked, const neb::CJsonObject& request, Outcome& outcome) {
            const std::string bitrate_select = member_text(request, "bitrate_Select");
            const std::string display_mode_select = member_text(request, "display_mode_Select");
            const std::string res_select = member_text(request, "res_Select");
            console_print("bitrate_Select=%s\r\n", bitrate_select.c_str());
            console_print("display_mode_Select=%s\r\n", display_mode_select.c_str());
            console_print("res_Select=%s\r\n", res_select.c_str());
            console_print("res_width=%s\r\n", member_text(request, "res_width").c_str());
            console_print("res_height=%s\r\n", member_text(request, "res_height").c_str());
            console_print("res_freg=%s\r\n", member_text(request, "res_freq").c_str());

            int32_t width = 0, height = 0, fps = 0, choice = 0;
            if (!whole_number(checked.member("bitrate_Select"), choice) ||
                !is_text(checked.member("display_mode_Select")) ||
                !is_text(checked.member("res_Select")) ||
                !whole_number(checked.member("res_width"), width) ||
                !whole_number(checked.member("res_height"), height) ||
                !whole_number(checked.member("res_freq"), fps)) {
                refuse(outcome,
                       "\"bitrate_Select\", \"res_width\", \"res_height\" and \"res_freq\" must be "
                       "whole numbers, \"display_mode_Select\" and \"res_Select\" texts");
                return;
            }
            if (const char* problem = video_format_problem(width, height, fps)) {
                refuse(outcome, problem);
                return;
            }
            const int32_t bitrate = bitrate_choice_lookup(choice);
            if (refused_while_recording(outcome, width, height, fps, bitrate)) return;
            CommandControllers& ctl = command_controllers();
            const bool unchanged = main_channel_runs(width, height, fps, bitrate);
            const char* settings_changed = main_channel_change(width, height, fps);
            Undo undo;
            undo.keep_channel(0);
            state.bitrate_select = bitrate_select;
            state.display_mode_select = display_mode_select;
            state.res_select = res_select;
            state.main_video_cfg = MainVideoCfg{width, height, fps, bitrate, bitrate};
            ctl.record_update(0, 1, width, height, fps, bitrate);
            common_video_set(width, height, fps, bitrate);
            if (!save_or_undo(outcome, undo) || unchanged) return;
            const bool ndi_on = common().ndi_switch;
            console_print("config_ctrl::instance()->cfg_common.ndi_switch:%d\n", ndi_on ? 1 : 0);
            const std::string ndi_failure = ndi_on ? ndi_restart_failure() : "";
            if (!ndi_failure.empty()) {
                outcome.fail(kAckFailed, "ndi failed", ndi_failure);
                undo.restore();
                ctl.ndi_push_restart();
                return;
            }
            if (ctl.restart_main_channel() != 0)
                main_channel_undo(outcome, undo, ndi_on, settings_changed);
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

// Hands the push module the URLs (pushing on) or none.
void push_urls_hand_over(bool on) {
    CommandControllers& ctl = command_controllers();
    if (on)
        ctl.push_urls_change(state.push_urls[0], state.push_urls[1], state.push_urls[2],
                             state.push_urls[3]);
    else
        ctl.push_urls_change("", "", "", "");
}

// E0 01 05: push on or off.
int cmd_push_set(const char* payload) {
    return set_command(
        payload, [](const SetRequest& checked, const neb::CJsonObject& request, Outcome& outcome) {
            if (!is_switch(checked.member("ispush"))) {
                refuse(outcome, "\"ispush\" must be true or false");
                return;
            }
            const bool asked_on = contains_true(member_text(request, "ispush"));
            bool any_in_use = false;
            for (bool in_use : state.push_url_in_use)
                any_in_use = any_in_use || in_use;
            // A push with no URL in use switches the push off (a running one too: its
            // destinations were taken out of use) and is answered "no url".
            const bool on = asked_on && any_in_use;
            // Pushing without pictures would publish an empty stream.
            if (on && !main_channel_ready()) {
                outcome.fail(kAckFailed, "push failed", main_channel_down_reason());
                return;
            }
            CommandControllers& ctl = command_controllers();
            if (on && ctl.push_thread_ready && ctl.push_thread_ready() != 0) {
                outcome.fail(kAckFailed, "push failed", kPushNoThread);
                return;
            }
            Undo undo;
            push_urls_hand_over(on);
            // A push asked on again while it runs (a new URL list comes with one) goes on with
            // the same stream: its time goes on too.
            if (!on)
                state.push_start = 0;
            else if (!state.pushing)
                state.push_start = static_cast<uint32_t>(now_ms());
            state.pushing = on;
            common().rtmp_switch = on;
            if (!save_or_undo(outcome, undo)) {
                push_urls_hand_over(state.pushing);
                return;
            }
            if (asked_on && !any_in_use) outcome.fail(kAckNoUrl, "no url", "no URL is in use");
        });
}

namespace {
// Why an in-use entry's "url" holds no URL: missing or not a text (the list rule both programs
// apply); nullptr for a text.
const char* url_value_problem(const rapidjson::Value* url) {
    if (url == nullptr) return push_url_value_problem(PushUrlValue::kMissing);
    return push_url_value_problem(url->IsString() ? PushUrlValue::kText : PushUrlValue::kOther);
}
}  // namespace

// E0 01 06: the four push URLs.
int cmd_push_urls_set(const char* payload) {
    // Every entry is checked before any is applied: a request without the list, or with an entry
    // or URL that cannot be used, keeps the stored URLs.
    return set_command(
        payload, [](const SetRequest& checked, const neb::CJsonObject& request, Outcome& outcome) {
            const rapidjson::Value* entries = checked.member("deviceData");
            if (entries == nullptr || !entries->IsArray()) {
                refuse(outcome, "\"deviceData\" must be a list");
                return;
            }
            neb::CJsonObject list;
            request.Get("deviceData", list);
            bool in_use[4] = {};
            std::string urls[4];
            for (int i = 0; i < 4 && i < static_cast<int>(entries->Size()); ++i) {
                const rapidjson::Value& entry = (*entries)[static_cast<rapidjson::SizeType>(i)];
                if (!entry.IsObject() || !is_text(member_of(&entry, "status"))) {
                    refuse(outcome,
                           "\"deviceData\" entry " + std::to_string(i + 1) + " needs a \"status\"");
                    return;
                }
                neb::CJsonObject kit_entry;
                list.Get(i, kit_entry);
                in_use[i] = contains_one(member_text(kit_entry, "status"));
                if (!in_use[i]) continue;
                const rapidjson::Value* url = member_of(&entry, "url");
                // Only a JSON string can hold a URL (a number reads as text too); the rules that
                // the control program applies as well judge it whole, an escaped NUL included.
                const char* problem = url_value_problem(url);
                if (problem == nullptr) {
                    urls[i] = strip_line_breaks(whole_string(*url));
                    problem = push_url_problem(urls[i]);
                }
                console_print("rtmp%d:%s\r\n", i + 1, mask_url_key(urls[i]).c_str());
                if (problem != nullptr) {
                    note_refused("push url not usable");
                    outcome.fail(kAckNoUrl, "bad url",
                                 "entry " + std::to_string(i + 1) + " " + problem);
                    return;
                }
            }
            bool any_in_use = false;
            for (bool used : in_use)
                any_in_use = any_in_use || used;
            // A running push keeps a destination (output_rules.h): the list and the push stay.
            if (state.pushing && !any_in_use) {
                note_refused("the push runs and the list leaves it no destination");
                outcome.fail(kAckNoUrl, kPushListLeavesNone);
                return;
            }
            Undo undo;
            for (int i = 0; i < 4; ++i) {
                state.push_urls[i] = urls[i];
                state.push_url_in_use[i] = in_use[i];
                *url_setting(i + 1) = urls[i];
            }
            // A running push goes on to the list stored, at once: what is pushed is what the
            // queries and the file say.
            if (save_or_undo(outcome, undo) && state.pushing) push_urls_hand_over(true);
        });
}

// E0 03 21: audio mute.
int cmd_audio_mute_set(const char* payload) {
    return set_command(
        payload, [](const SetRequest& checked, const neb::CJsonObject& request, Outcome& outcome) {
            if (!is_switch(checked.member("mute"))) {
                refuse(outcome, "\"mute\" must be true or false");
                return;
            }
            Undo undo;
            common().audio_mute = contains_true(member_text(request, "mute"));
            save_or_undo(outcome, undo);
        });
}

// E0 04 02: NDI output on or off.
int cmd_ndi_push_set(const char* payload) {
    return set_command(
        payload, [](const SetRequest& checked, const neb::CJsonObject& request, Outcome& outcome) {
            if (!is_switch(checked.member("ispush"))) {
                refuse(outcome, "\"ispush\" must be true or false");
                return;
            }
            CommandControllers& ctl = command_controllers();
            const bool on = contains_true(member_text(request, "ispush"));
            const std::string failure = on ? ndi_restart_failure() : "";
            if (!failure.empty()) {
                // Nothing runs, so the switch and the file stay as they were.
                outcome.fail(kAckFailed, "ndi failed", failure);
                return;
            }
            if (!on) ctl.ndi_push_stop();
            Undo undo;
            const bool was_on = common().ndi_switch;
            common().ndi_switch = on;
            if (save_or_undo(outcome, undo) || on == was_on) return;
            if (was_on)
                ctl.ndi_push_restart();
            else
                ctl.ndi_push_stop();
        });
}

// A recording needs pictures: without the programme's encode channel, or with an input channel
// that did not start, nothing is started and no empty file is made. A partial recording would
// read as running: a start that fails is undone whole.
RecordStart record_start(CommandControllers& ctl) {
    if (!main_channel_ready())
        return main_channel_without_thread(ctl) ? RecordStart::MainChannelNoThread
                                                : RecordStart::NoPictures;
    if (ctl.restart_layers() != 0) {
        bool no_thread = false;
        for (int channel = 1; channel < 4; ++channel)
            no_thread = no_thread || (ctl.encode_no_thread && ctl.encode_no_thread(channel));
        ctl.stop_encode();
        return no_thread ? RecordStart::InputsNoThread : RecordStart::InputsNotStarted;
    }
    ctl.audio_inputs_start();
    const RecordStart result = ctl.start_record();
    if (result != RecordStart::Started) {
        ctl.stop_record();
        ctl.stop_encode();
        ctl.audio_inputs_stop();
    }
    return result;
}

namespace {
// The reason of a refused start; for a way out of the device root also the name that led out.
std::string record_refusal_text(CommandControllers& ctl, RecordStart result) {
    std::string text = record_start_reason(result);
    const std::string way = result == RecordStart::LeavesRoot && ctl.record_start_refusal
                                ? ctl.record_start_refusal()
                                : "";
    if (!way.empty()) text += " (" + way + ")";
    return text;
}
}  // namespace

// E0 08 01: recording start or stop.
int cmd_record_set(const char* payload) {
    return set_command(
        payload, [](const SetRequest& checked, const neb::CJsonObject& request, Outcome& outcome) {
            if (!is_switch(checked.member("isStart"))) {
                refuse(outcome, "\"isStart\" must be true or false");
                return;
            }
            CommandControllers& ctl = command_controllers();
            if (contains_true(member_text(request, "isStart"))) {
                const RecordStart result = record_start(ctl);
                state.record_refusal = record_refusal_text(ctl, result);
                if (result != RecordStart::Started) {
                    LOG_I("record start refused: %s", state.record_refusal.c_str());
                    story_note("recording refused: " + state.record_refusal);
                    outcome.fail(kAckFailed, "record failed", state.record_refusal);
                }
            } else {
                const bool was_recording = ctl.recording && ctl.recording();
                ctl.stop_record();
                ctl.stop_encode();
                ctl.audio_inputs_stop();
                // The stop happened; one that came before the first key picture kept no file and
                // says so in its answer.
                const std::string end = ctl.record_end_reason ? ctl.record_end_reason() : "";
                if (was_recording && end.rfind("nothing recorded", 0) == 0) outcome.msg = end;
                if (was_recording) engine_story_record_stopped();
            }
        });
}

// E0 08 02: settings of the seven record channels.
int cmd_record_cfg_set(const char* payload) {
    return set_command(payload, [](const SetRequest& checked, const neb::CJsonObject&,
                                   Outcome& outcome) {
        int32_t enable[kRecordChannels], format[kRecordChannels], bitrate[kRecordChannels];
        struct Resolution {
            int32_t width = 0, height = 0, fps = 0;
        } resolution[kRecordChannels];
        const rapidjson::Value* resolutions = checked.member("resolution");
        if (resolutions == nullptr || !resolutions->IsArray() ||
            resolutions->Size() < kRecordChannels ||
            !number_list(checked, "isEnable", kRecordChannels, enable) ||
            !number_list(checked, "format", kRecordChannels, format) ||
            !number_list(checked, "bitrate", kRecordChannels, bitrate)) {
            refuse(outcome,
                   "\"isEnable\", \"format\" and \"bitrate\" must be lists of 7 whole numbers, "
                   "\"resolution\" a list of 7");
            return;
        }
        for (int c = 0; c < kRecordChannels; ++c) {
            if (enable[c] == 0) continue;
            const rapidjson::Value* entry = &(*resolutions)[static_cast<rapidjson::SizeType>(c)];
            Resolution& r = resolution[c];
            if (!whole_number(member_of(entry, "width"), r.width) ||
                !whole_number(member_of(entry, "height"), r.height) ||
                !whole_number(member_of(entry, "freq"), r.fps)) {
                refuse(outcome, "record channel " + std::to_string(c) +
                                    ": \"width\", \"height\" and \"freq\" must be whole numbers");
                return;
            }
            if (const char* problem = video_format_problem(r.width, r.height, r.fps)) {
                refuse(outcome, "record channel " + std::to_string(c) + ": " + problem);
                return;
            }
        }

        CommandControllers& ctl = command_controllers();
        if (recording_now()) {
            // A running recording takes its channels' settings only as they are.
            for (int c = 0; c < kRecordChannels; ++c) {
                const Resolution& r = resolution[c];
                const RecordChannel want = enable[c] == 0
                                               ? RecordChannel{}
                                               : RecordChannel{1, r.width, r.height, r.fps,
                                                               bitrate_choice_lookup(bitrate[c])};
                if (!ctl.record_channel || same_channel(want, ctl.record_channel(c))) continue;
                note_refused("a recording runs: its channels keep their settings");
                outcome.fail(kAckFailed, kRecordingTakesNoChange);
                return;
            }
            const Resolution& r = resolution[0];
            if (enable[0] != 0 && refused_while_recording(outcome, r.width, r.height, r.fps,
                                                          bitrate_choice_lookup(bitrate[0])))
                return;
        }
        Undo undo;
        for (int c = 0; c < kRecordChannels; ++c)
            undo.keep_channel(c);
        bool restart_main = false;
        const char* settings_changed = "those settings";
        for (int c = 0; c < kRecordChannels; ++c) {
            if (enable[c] == 0) {
                LOG_I("set record index:%d, enable:%d", c, enable[c]);
                ctl.record_update(c, 0, 0, 0, 0, 0);
                continue;
            }
            const Resolution& r = resolution[c];
            const int32_t rate = bitrate_choice_lookup(bitrate[c]);
            LOG_I("set record index:%d, enable:%d, width:%d, height:%d, fps:%d, bitrate:%d", c,
                  enable[c], r.width, r.height, r.fps, rate);
            if (c == 0) {
                restart_main = !main_channel_runs(r.width, r.height, r.fps, rate);
                settings_changed = main_channel_change(r.width, r.height, r.fps);
                state.main_video_cfg = MainVideoCfg{r.width, r.height, r.fps, rate, rate};
                common_video_set(r.width, r.height, r.fps, rate);
            }
            ctl.record_update(c, 1, r.width, r.height, r.fps, rate);
        }
        if (enable[0] != 0 && !save_or_undo(outcome, undo)) return;
        if (restart_main && ctl.restart_main_channel() != 0)
            main_channel_undo(outcome, undo, false, settings_changed);
    });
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
        // Before any video settings since the start (an engine started again runs the saved
        // ones), the answer says what runs: the choice of the saved bit rate and display mode.
        const bool sent = !state.bitrate_select.empty() || !state.display_mode_select.empty();
        reply.Add("bitrate_Select",
                  sent ? state.bitrate_select
                       : std::to_string(bitrate_choice_of(common().BitRate.load())));
        reply.Add("display_mode_Select",
                  sent ? state.display_mode_select : std::to_string(common().display_mode.load()));
        // The programme's video that runs, so that the control program reports it also after a
        // change another sender made.
        reply.Add("res_width", std::to_string(common().wight.load()));
        reply.Add("res_height", std::to_string(common().height.load()));
        reply.Add("res_freq", std::to_string(common().fps.load()));
        reply.Add("bitrate", std::to_string(common().BitRate.load()));
        reply.Add("deviceUuid", kDeviceUuid);
        reply.Add("msg", "success");
    });
}

// E1 01 01.
int cmd_push_state_get(const char* payload) {
    return query(payload, [](neb::CJsonObject& reply) {
        // A restarting channel 0 pauses the stream; one that is down holds the push
        // (push_report.h).
        const PushReport push = push_report();
        const uint32_t mask = push.live ? command_controllers().push_connected_mask() & 0xFF : 0;
        reply.Add("pushStatus", push.live ? "true" : "false");
        reply.Add("deviceUuid", kDeviceUuid);
        reply.Add("msg", "success");
        reply.Add("val", std::to_string(mask));
        reply.Add("timeDuration", std::to_string(push.seconds));
        // The switch and the list as set, whoever set them, so that the control program reports
        // them also after a change another sender made.
        // A destination not in use is an empty text.
        reply.Add("isPush", state.pushing ? "true" : "false");
        for (int i = 0; i < 4; ++i)
            reply.Add("pushUrl" + std::to_string(i + 1),
                      state.push_url_in_use[i] ? state.push_urls[i] : std::string());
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
        // A start that was refused, or a recording the disk ended, says why in place of
        // "success".
        std::string reason = running ? std::string() : state.record_refusal;
        if (!running && reason.empty() && ctl.record_end_reason) reason = ctl.record_end_reason();
        reply.Add("msg", reason.empty() ? "success" : reason);
    });
}

// E1 7F 00: the engine's status for the tools (not sent by the control program).
int cmd_engine_status_get(const char* payload) {
    neb::CJsonObject request(payload);
    if (!language_accepted(request)) return static_cast<int>(json_reply_set(""));
    return static_cast<int>(json_reply_set(engine_status_json()));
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
        {0xE1, 0x08, 0x55, cmd_record_success_get}, {0xE1, 0x7F, 0x00, cmd_engine_status_get},
    };
    for (const Entry& e : table) {
        if (e.cmd == cmd && e.code == code && e.sub == sub) return e.handler;
    }
    return nullptr;
}
