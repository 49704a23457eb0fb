#include "mediacore/commands/engine_status.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>

#include "common/appliance_story.h"
#include "common/time_util.h"
#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/command_handlers.h"
#include "mediacore/commands/no_thread_reasons.h"
#include "mediacore/commands/push_report.h"
#include "mediacore/encoder/channel_counts.h"
#include "mediacore/encoder/stream_file_report.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/logger.h"

namespace {

constexpr uint64_t kLogPeriodMs = 60000;
uint64_t last_look = 0;  // command thread

// One reading of everything the lines and the JSON show.
struct Status {
    MainVideoCfg video;
    bool encoding = false;
    std::string encoding_note;  // why channel 0 does not encode, where the engine knows
    ChannelPictureCounts pictures;
    bool pushing = false;
    std::string push_note;  // why a push switched on is held
    uint32_t push_seconds = 0;
    std::vector<RtmpDestinationStatus> destinations;
    bool recording = false;
    int64_t record_seconds = 0;
    std::string record_file;
    std::string record_note;  // why the last start was refused or the last recording ended
    bool ndi = false;
    std::string ndi_note;       // why the switched-on output does not run, where the engine knows
    std::string ndi_inputs[2];  // what NDI inputs 0 and 1 (IN 5, IN 6) receive
    int usb_camera = -1;        // the input (0 IN 5, 1 IN 6) the USB camera is asked for; -1 none
};

Status status_read() {
    CommandControllers& ctl = command_controllers();
    const CommandHandlerState& state = command_handler_state();
    Status s;
    // Encode channel 0 runs on the common settings (the saved ones until a request changes them).
    const cfg_common_t& common = config_ctrl::instance()->cfg_common;
    s.video = MainVideoCfg{common.wight, common.height, common.fps, common.BitRate, common.BitRate};
    s.encoding = ctl.main_channel_running && ctl.main_channel_running();
    if (!s.encoding && ctl.main_channel_without_thread && ctl.main_channel_without_thread())
        s.encoding_note = kMainChannelNoThread;
    if (!s.encoding && s.encoding_note.empty()) s.encoding_note = stream_file_refusal();
    s.pictures = channel_picture_counts(0);
    const PushReport push = push_report();
    s.pushing = push.live;
    s.push_note = push.held;
    s.push_seconds = push.seconds;
    if (s.pushing && ctl.push_destinations) s.destinations = ctl.push_destinations();
    s.recording = ctl.recording && ctl.recording();
    if (s.recording && ctl.record_time) s.record_seconds = ctl.record_time();
    if (s.recording && ctl.record_file) s.record_file = ctl.record_file();
    if (!s.recording) {
        s.record_note = state.record_refusal;
        if (s.record_note.empty() && ctl.record_end_reason) s.record_note = ctl.record_end_reason();
    }
    s.ndi = config_ctrl::instance()->cfg_common.ndi_switch && ctl.ndi_tx_status &&
            ctl.ndi_tx_status() == 1;
    if (!s.ndi && config_ctrl::instance()->cfg_common.ndi_switch && ctl.ndi_no_thread &&
        ctl.ndi_no_thread())
        s.ndi_note = kNdiNoThread;
    for (int input = 0; input < 2; ++input)
        s.ndi_inputs[input] = ctl.ndi_input_status ? ctl.ndi_input_status(input) : "off";
    if (ctl.uvc_request && ctl.uvc_request() && ctl.uvc_input) s.usb_camera = ctl.uvc_input();
    return s;
}

std::string destination_state(const RtmpDestinationStatus& d) {
    if (d.connected) return "connected";
    if (d.no_thread) return "not started (" + d.failure + "), trying every 3 s";
    if (!d.failing) return "connecting";
    return "connect failed (" + (d.failure.empty() ? std::string("no answer") : d.failure) +
           "), trying every 3 s";
}

std::string lines_of(const Status& s) {
    std::ostringstream out;
    out << "format     " << s.video.width << "x" << s.video.height << " at " << s.video.fps
        << "/s, " << s.video.bitrate << " kbit/s (" << (s.encoding ? "encoding" : "not encoding")
        << (s.encoding_note.empty() ? "" : ": " + s.encoding_note) << ")\n";
    out << "pictures   offered " << s.pictures.offered << "  encoded " << s.pictures.encoded
        << "  skipped " << s.pictures.skipped << "  dropped " << s.pictures.dropped << "\n";
    if (s.pushing) {
        out << "push       on for " << s.push_seconds << " s\n";
        for (const RtmpDestinationStatus& d : s.destinations) {
            out << "  " << d.label << "  " << destination_state(d);
            if (d.connected) out << "  " << d.kbps << " kbit/s";
            out << "\n";
        }
    } else if (!s.push_note.empty()) {
        out << "push       off (held: " << s.push_note << "; goes on once it runs)\n";
    } else {
        out << "push       off\n";
    }
    if (s.recording) {
        out << "record     on for " << s.record_seconds << " s: "
            << (s.record_file.empty() ? "waiting for the first key picture" : s.record_file)
            << "\n";
    } else {
        out << "record     off";
        if (!s.record_note.empty()) out << " (" << s.record_note << ")";
        out << "\n";
    }
    out << "ndi        " << (s.ndi ? "on" : "off")
        << (s.ndi_note.empty() ? "" : " (" + s.ndi_note + ")") << "\n";
    out << "ndi IN 5   " << s.ndi_inputs[0] << "\n";
    out << "ndi IN 6   " << s.ndi_inputs[1] << "\n";
    out << "usb camera "
        << (s.usb_camera < 0    ? "off"
            : s.usb_camera == 0 ? "IN 5"
                                : "IN 6")
        << "\n";
    return out.str();
}

}  // namespace

std::string engine_status_text() {
    return lines_of(status_read());
}

std::string engine_status_json() {
    const Status s = status_read();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("text");
    w.String(lines_of(s).c_str());
    w.Key("width");
    w.Int(s.video.width);
    w.Key("height");
    w.Int(s.video.height);
    w.Key("fps");
    w.Int(s.video.fps);
    w.Key("kbps");
    w.Int(s.video.bitrate);
    w.Key("encoding");
    w.Bool(s.encoding);
    w.Key("encodingNote");
    w.String(s.encoding_note.c_str());
    w.Key("pictures");
    w.StartObject();
    w.Key("offered");
    w.Uint64(s.pictures.offered);
    w.Key("encoded");
    w.Uint64(s.pictures.encoded);
    w.Key("skipped");
    w.Uint64(s.pictures.skipped);
    w.Key("dropped");
    w.Uint64(s.pictures.dropped);
    w.EndObject();
    w.Key("push");
    w.Bool(s.pushing);
    w.Key("pushNote");
    w.String(s.push_note.c_str());
    w.Key("pushSeconds");
    w.Uint(s.push_seconds);
    w.Key("destinations");
    w.StartArray();
    for (const RtmpDestinationStatus& d : s.destinations) {
        w.StartObject();
        w.Key("slot");
        w.Int(d.slot);
        w.Key("label");
        w.String(d.label.c_str());
        w.Key("state");
        w.String(destination_state(d).c_str());
        w.Key("kbps");
        w.Int(d.kbps);
        w.EndObject();
    }
    w.EndArray();
    w.Key("record");
    w.Bool(s.recording);
    w.Key("recordSeconds");
    w.Int64(s.record_seconds);
    w.Key("recordFile");
    w.String(s.record_file.c_str());
    w.Key("recordNote");
    w.String(s.record_note.c_str());
    w.Key("ndi");
    w.Bool(s.ndi);
    w.Key("ndiInputs");
    w.StartArray();
    for (const std::string& input : s.ndi_inputs)
        w.String(input.c_str());
    w.EndArray();
    w.Key("usbCamera");
    w.Int(s.usb_camera);
    w.EndObject();
    return buffer.GetString();
}

void engine_status_log_step(uint64_t now) {
    if (last_look != 0 && now - last_look < kLogPeriodMs) return;
    last_look = now;
    const Status s = status_read();
    if (!s.pushing && !s.recording && !s.ndi) return;
    std::istringstream lines(lines_of(s));
    std::string line;
    while (std::getline(lines, line))
        LOG_I("status: %s", line.c_str());
}

namespace {

// Milliseconds until a step that last looked at `looked` (0: never) and looks every `period` is
// due, at most `cap`.
uint32_t ms_until_due(uint64_t looked, uint64_t period, uint64_t now, uint32_t cap) {
    if (looked == 0 || now - looked >= period) return 0;
    const uint64_t left = period - (now - looked);
    return left < cap ? static_cast<uint32_t>(left) : cap;
}

}  // namespace

uint32_t engine_status_log_wait_ms(uint64_t now, uint32_t cap) {
    return ms_until_due(last_look, kLogPeriodMs, now, cap);
}

void engine_status_log_reset() {
    last_look = 0;
    engine_story_reset();
}

namespace {

constexpr uint64_t kStoryPeriodMs = 1000;
uint64_t story_look = 0;  // command thread
Status story_seen;        // what the story told last
std::atomic<bool> story_stopping{false};

const RtmpDestinationStatus* destination_named(const std::vector<RtmpDestinationStatus>& list,
                                               const std::string& label) {
    for (const RtmpDestinationStatus& d : list)
        if (d.label == label) return &d;
    return nullptr;
}

// Destinations whose last loss (or failure) the limit held back: their "connected" is held back
// too, so the story never says connected twice in a row.
std::set<std::string> story_held;  // command thread

// One line per destination whose state changed: connected, lost, or failing with its reason. The
// label names the slot, so destinations whose keys look alike are told apart. A loss or a failure
// that comes again is told at most once a period with a count (a connection that keeps dropping
// does not fill the story), and the connect that follows a held-back one is held back with it.
void destinations_story(const Status& now, const Status& before, uint64_t at) {
    auto limited = [at](const RtmpDestinationStatus& d, const std::string& what) {
        if (story_refusal_at("push to " + d.label + ": " + what, at))
            story_held.erase(d.label);
        else
            story_held.insert(d.label);
    };
    for (const RtmpDestinationStatus& d : now.destinations) {
        const RtmpDestinationStatus* was = destination_named(before.destinations, d.label);
        const bool connected_before = was && was->connected;
        const std::string failure_before = was && was->failing ? was->failure : "";
        // Lost and made again between two looks: connected then and now, a new connection.
        const bool made_again = d.connected && connected_before && d.connects != was->connects;
        if (d.connected && !connected_before && !story_held.count(d.label))
            story_note("push to " + d.label + ": connected");
        if (!d.connected && connected_before) limited(d, "connection lost, connecting again");
        if (made_again) limited(d, "connection lost, connected again");
        if (d.failing && d.failure != failure_before) limited(d, destination_state(d));
    }
    // A destination the new list dropped during the push.
    for (const RtmpDestinationStatus& d : before.destinations)
        if (!destination_named(now.destinations, d.label)) {
            story_note("push to " + d.label + ": removed");
            story_held.erase(d.label);
        }
}

bool same_format(const MainVideoCfg& a, const MainVideoCfg& b) {
    return a.width == b.width && a.height == b.height && a.fps == b.fps && a.bitrate == b.bitrate;
}

}  // namespace

void engine_story_step(uint64_t now) {
    if (story_stopping.load()) return;
    if (story_look != 0 && now - story_look < kStoryPeriodMs) return;
    story_look = now;
    const Status s = status_read();
    const Status& was = story_seen;
    // The format the programme is encoded in: at the start and at each change.
    if (!same_format(s.video, was.video))
        story_note("format " + std::to_string(s.video.width) + "x" +
                   std::to_string(s.video.height) + " at " + std::to_string(s.video.fps) + "/s, " +
                   std::to_string(s.video.bitrate) + " kbit/s");
    if (s.pushing != was.pushing || (!s.pushing && s.push_note != was.push_note))
        story_note(s.pushing ? "push on"
                             : "push off" + (s.push_note.empty() ? ""
                                                                 : " (held: " + s.push_note +
                                                                       "; goes on once it runs)"));
    if (s.pushing) destinations_story(s, was, now);
    // A file is named once it holds a picture.
    if (s.recording && !s.record_file.empty() && s.record_file != was.record_file)
        story_note("recording to " + s.record_file);
    if (!s.recording && was.recording)
        story_note("recording ended" + (s.record_note.empty() ? "" : ": " + s.record_note));
    if (s.ndi != was.ndi) story_note(s.ndi ? "NDI output on" : "NDI output off");
    story_seen = s;
}

void engine_story_record_stopped() {
    // Told here, as the stop happened: a start that follows at once (before the story's next
    // look) would leave the look seeing one recording running on, and no end. A recording shorter
    // than the look was never seen running and is told only when it has something to say.
    const Status s = status_read();
    if (story_seen.recording || !s.record_note.empty())
        story_note("recording ended" + (s.record_note.empty() ? "" : ": " + s.record_note));
    story_seen.recording = false;
    story_seen.record_file.clear();
    story_look = 0;
}

void engine_story_record_closed(int64_t file_ms, const std::string& file,
                                const std::string& reason) {
    char length[32];
    std::snprintf(length, sizeof length, "%.1f", static_cast<double>(file_ms) / 1000.0);
    std::string line = std::string("recording closed after ") + length + " s";
    if (!file.empty()) line += ": " + file;
    if (!reason.empty()) line += (file.empty() ? ": " : " (") + reason + (file.empty() ? "" : ")");
    story_note(line);
}

uint32_t engine_story_wait_ms(uint64_t now, uint32_t cap) {
    return ms_until_due(story_look, kStoryPeriodMs, now, cap);
}

void engine_story_stopping() {
    story_stopping = true;
}

void engine_story_reset() {
    story_stopping = false;
    story_look = 0;
    story_seen = Status{};
    story_held.clear();
}
