// A command thread on the test's own thread: channels fed directly, answers caught before the
// socket, controllers replaced by a recorder, settings saved below a sandbox root.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/link_frame.h"
#include "common/time_util.h"
#include "mediacore/commands/command_channels.h"
#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/command_handlers.h"
#include "mediacore/commands/command_replies.h"
#include "mediacore/commands/command_thread.h"
#include "mediacore/runtime/config_ctrl.h"
#include "platform/testing/sandbox.h"

namespace cmd_test {

// A UDP sender's key: 127.0.0.1 and a port.
inline uint64_t sender(uint16_t port) {
    return udp_source_key(0x0100007Fu, port);  // bytes 127, 0, 0, 1 in memory order
}

// "<T" + 16 hex digits + ">" with the sum set.
inline std::string frame_text_of(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                                 uint8_t serial = 1, uint8_t addr = 0) {
    LinkFrame f{addr, serial, cmd, d0, d1, d2, d3, 0};
    LinkFrameText text = frame_text(f, 'T');
    return std::string(text.data(), text.size());
}

// A request as the control program sends it: frame, text, sum byte.
inline std::string request_of(uint8_t cmd, uint8_t code, uint8_t sub, const std::string& text,
                              uint8_t serial = 1) {
    size_t length = text.size() + 1;
    std::string bytes = frame_text_of(cmd, code, sub, static_cast<uint8_t>(length),
                                      static_cast<uint8_t>(length >> 8), serial);
    uint8_t sum = 0;
    for (char c : text)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return bytes + text + static_cast<char>(sum);
}

struct Answer {
    LinkFrame frame{};
    std::string payload;  // what followed the header in the same datagram(s)
};

// Splits a byte stream of answers into header and payload (the payload's length from d2/d3,
// unless the header is an error answer).
inline std::vector<Answer> split_answers(const std::string& stream) {
    std::vector<Answer> out;
    size_t at = 0;
    while (at + kLinkFrameTextSize <= stream.size()) {
        Answer a;
        frame_hex_decode(stream.c_str() + at, a.frame);
        at += kLinkFrameTextSize;
        size_t length = a.frame.d2 + 256u * a.frame.d3;
        bool has_payload = !(a.frame.d2 == 0xFF && a.frame.d3 == 0xFF) &&
                           (a.frame.cmd == 0xE0 || a.frame.cmd == 0xE1 || a.frame.cmd == 0xF1);
        if (has_payload) {
            a.payload = stream.substr(at, length);
            at += length;
        }
        out.push_back(a);
    }
    return out;
}

class Harness {
  public:
    struct Datagram {
        uint64_t key;
        std::string bytes;
    };

    Harness() {
        root_.write("run/media/udisk-mmcblk0p1/config/.keep", "");
        config_ctrl::instance()->set_defaults();
        command_handlers_reset();
        reply_header_prepare();
        cmd_channels_reset();
        cmd_broken_frame_logs_reset();
        cmd_parked_reset();
        set_test_delay([](uint32_t) {});
        reply_sink_set([this](uint64_t key, const uint8_t* data, size_t length) {
            std::lock_guard<std::mutex> hold(lock_);
            sent_.push_back({key, std::string(reinterpret_cast<const char*>(data), length)});
        });
        install_recorder();
    }
    ~Harness() {
        reply_sink_set(nullptr);
        command_controllers() = command_controllers_default();
        set_test_delay(nullptr);
        set_test_clock(nullptr);
    }

    void feed(uint64_t key, const std::string& bytes) {
        IsrReceiveBuffer(kSourceUdp, key, reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size());
    }
    void parse() { cmd_frame_parse(); }
    // Feeds one whole request and parses it.
    void send(uint64_t key, const std::string& bytes) {
        feed(key, bytes);
        parse();
    }

    std::vector<Datagram> datagrams() {
        std::lock_guard<std::mutex> hold(lock_);
        return sent_;
    }
    // Every answer sent to `key`, in order.
    std::vector<Answer> answers(uint64_t key) {
        std::string stream;
        for (const Datagram& d : datagrams())
            if (d.key == key) stream += d.bytes;
        return split_answers(stream);
    }
    void clear_sent() {
        std::lock_guard<std::mutex> hold(lock_);
        sent_.clear();
    }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    void clear_calls() {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.clear();
    }
    bool called(const std::string& what) {
        for (const std::string& c : calls())
            if (c == what) return true;
        return false;
    }

    // The engine's clock, set by hand from now on (until the harness goes).
    void clock_set(uint64_t now) {
        manual_now() = now;
        set_test_clock(manual_clock);
    }
    void clock_advance(uint64_t ms) { manual_now() += ms; }

    std::string common_json() { return root_.read("run/media/udisk-mmcblk0p1/config/common.json"); }

    // What the doubles answer.
    int encoder_result = 0;  // restart of encode channel 0
    // Read by the handlers while a test's thread may change them.
    std::atomic<bool> encoder_running{true};
    std::atomic<bool> encoder_starting{false};
    std::atomic<int> starting_asks{0};  // how often a handler asked whether channel 0 starts
    int layers_result = 0;
    bool layers_no_thread = false;  // an input encode channel found no thread
    // Channel 0 wanted and without its thread; what a try to start it again answers.
    std::atomic<bool> main_without_thread{false};
    int try_again_result = -1;
    int ndi_status = 1;
    bool ndi_no_thread = false;
    int push_thread_result = 0;
    RecordStart start_record_result = RecordStart::Started;
    bool recording = false;
    int64_t record_seconds = 0;
    std::string record_end_reason;
    uint32_t connected_mask = 0;
    int save_result = 0;
    uint8_t uvc_running = 0;
    std::vector<NdiFoundSource> found;
    // The recorder channels as the handlers last set them.
    RecordChannel record_channels[7] = {};

  private:
    static uint64_t& manual_now() {
        static uint64_t now = 0;
        return now;
    }
    static uint64_t manual_clock() { return manual_now(); }

    void note(const std::string& what) {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(what);
    }

    void install_recorder() {
        CommandControllers c;
        c.restart_main_channel = [this] {
            note("restart_main_channel");
            return encoder_result;
        };
        c.main_channel_running = [this] { return encoder_running.load(); };
        c.main_channel_starting = [this] {
            ++starting_asks;
            return encoder_starting.load();
        };
        c.restart_layers = [this] {
            note("restart_layers");
            return layers_result;
        };
        c.stop_encode = [this] { note("stop_encode"); };
        c.encode_no_thread = [this](int channel) {
            return channel == 0 ? main_without_thread.load() : layers_no_thread;
        };
        c.main_channel_without_thread = [this] { return main_without_thread.load(); };
        c.main_channel_try_again = [this] {
            note("main_channel_try_again");
            if (try_again_result == 0) {
                main_without_thread = false;
                encoder_running = true;
            }
            return try_again_result;
        };
        c.push_thread_ready = [this] { return push_thread_result; };
        c.ndi_no_thread = [this] { return ndi_no_thread; };
        c.push_urls_change = [this](const std::string& a, const std::string& b,
                                    const std::string& d, const std::string& e) {
            note("push_urls(" + a + "," + b + "," + d + "," + e + ")");
        };
        c.push_connected_mask = [this] { return connected_mask; };
        c.ndi_push_restart = [this] { note("ndi_push_restart"); };
        c.ndi_push_stop = [this] { note("ndi_push_stop"); };
        c.ndi_tx_status = [this] { return ndi_status; };
        c.record_update = [this](int ch, int en, int w, int h, int f, int b) {
            char text[96];
            std::snprintf(text, sizeof text, "record_update(%d,%d,%d,%d,%d,%d)", ch, en, w, h, f,
                          b);
            note(text);
            if (ch >= 0 && ch < 7) record_channels[ch] = RecordChannel{en, w, h, f, b};
        };
        c.record_channel = [this](int ch) {
            return ch >= 0 && ch < 7 ? record_channels[ch] : RecordChannel{};
        };
        c.start_record = [this] {
            note("start_record");
            return start_record_result;
        };
        c.stop_record = [this] { note("stop_record"); };
        c.recording = [this] { return recording; };
        c.record_time = [this] { return record_seconds; };
        c.record_end_reason = [this] { return record_end_reason; };
        c.audio_inputs_start = [this] { note("audio_inputs_start"); };
        c.audio_inputs_stop = [this] { note("audio_inputs_stop"); };
        c.uvc_request_set = [this](uint8_t r, int32_t i) {
            uvc_request_ = r;
            note("uvc(" + std::to_string(r) + "," + std::to_string(i) + ")");
        };
        c.uvc_request = [this] { return uvc_request_; };
        c.uvc_running = [this] { return uvc_running; };
        c.uac_request_set = [this](uint8_t r, int32_t i) {
            note("uac(" + std::to_string(r) + "," + std::to_string(i) + ")");
        };
        c.decode_stop = [this](int i) { note("decode_stop(" + std::to_string(i) + ")"); };
        c.ndi_start = [this](int i, const std::string& name, const std::string& address) {
            note("ndi_start(" + std::to_string(i) + "," + name +
                 (address.empty() ? "" : " at " + address) + ")");
        };
        c.ndi_stop = [this](int i) { note("ndi_stop(" + std::to_string(i) + ")"); };
        c.ndi_find_sources = [this](int seconds) {
            note("ndi_find_sources(" + std::to_string(seconds) + ")");
            return found;
        };
        c.save_settings = [this] {
            note("save");
            return save_result == 0 ? save_common() : save_result;
        };
        command_controllers() = c;
    }

    testing_support::SandboxRoot root_;
    std::mutex lock_;
    std::vector<Datagram> sent_;
    std::vector<std::string> calls_;
    uint8_t uvc_request_ = 0;
};

// Sends one request from `key` and answers the JSON text of its answer without the trailer, or a
// text in angle brackets that says what was wrong with the answer.
inline std::string ask(Harness& h, uint64_t key, uint8_t cmd, uint8_t code, uint8_t sub,
                       const std::string& json) {
    h.clear_sent();
    h.send(key, request_of(cmd, code, sub, json, 0x21));
    std::vector<Answer> answers = h.answers(key);
    if (answers.size() != 1) return "<" + std::to_string(answers.size()) + " answers>";
    std::string payload = answers[0].payload;
    if (payload.empty() || payload.back() != 'a') return "<no trailer>";
    return payload.substr(0, payload.size() - 1);
}

}  // namespace cmd_test
