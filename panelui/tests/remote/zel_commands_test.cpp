/*
 * Drives the device's JSON commands against a fake operation table that logs its calls, and
 * compares that log and the published answer with expected text. The fixture installs the fakes
 * and known settings, and its run() fills the shared request frame, calls the write or read
 * handler, waits for a pending URL load and unpacks the last published message. Most fakes return
 * fixed values that differ from what is written, so an answer shows whether it came from the
 * request or from a getter. The log, the three switches beside it, the settings and the sessions
 * are shared state, so setup, teardown and some test bodies put them back. Tables hold the broad
 * cases, while shorter tests follow state across several requests.
 */
#include "panelui/remote/zel_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/link_frame.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_session.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/remote/record_answers.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/zel_ops.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/tests/support/stand_ins.h"
#include "platform/testing/sandbox.h"

namespace {

// Exactly 20 characters, because SetUp copies 20 bytes into the device info with no terminator.
// Expected envelopes append it directly to "pemo_dax" to form the deviceUuid.
constexpr const char* kSerial = "ABCDEFGHIJKLMNOPQRST";

// Every operation the commands make, in order, as "name(args)".
std::vector<std::string> g_calls;
// While true, the network read must report the fake live address; while false, the address stored
// in the user preferences.
bool g_carrier = false;
// While false, disk_get yields no entry: a record request is then acknowledged at once, and the
// bitrate read shows a capacity of 0.
bool g_disk = false;
// Milliseconds the fake clock reports as time since startup; the powertime text is derived from
// it.
uint32_t g_ms = 0;

void call(const std::string& text) {
    g_calls.push_back(text);
}
// The comma goes in only once the text is no longer empty, so {5, 1} becomes "5,1" with nothing
// leading or trailing. Expected call strings depend on this exact spacing.
std::string args(std::initializer_list<int> values) {
    std::string text;
    for (int v : values)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

// Each macro builds a lambda that captures nothing and logs through the global list. The name is
// turned into text as written, so it need not match the operation's field: ip_setting_apply is
// logged as "ip_apply()". Renaming one here changes the text the tables must expect.
#define CALL0(name) [] { call(#name "()"); }
#define CALL1(name) [](int a) { call(#name "(" + args({a}) + ")"); }
#define CALL2(name) [](int a, int b) { call(#name "(" + args({a, b}) + ")"); }

// Setters only log and getters only return constants, so no write alters what a later read sees.
// That keeps table rows independent of one another as far as these operations go. Operations that
// must return a result or take an address are written out by hand, since the macros return nothing
// and accept only ints.
ZelOps fake_ops() {
    ZelOps o{};
    o.recording_get = [] { return true; };
    o.disk_get = [](int) -> std::optional<DiskEntry> {
        if (!g_disk) return std::nullopt;
        DiskEntry e{};
        e.valid = 1;
        e.free_kib = 10;
        e.total_kib = 20;
        return e;
    };
    o.record_ack_now = CALL0(record_ack_now);
    o.ip_setting_apply = CALL0(ip_apply);
    o.fan_auto_set = CALL1(fan_auto);
    o.fan_auto_get = [] { return 0; };
    o.fan_speed_set = CALL1(fan_speed);
    // With automatic mode off, a speed of 57 is read back as index 5 beside the raw "mcu":57,
    // while a written index of 4 sets a speed of 40.
    o.fan_speed_get = [] { return 57; };
    o.language_set = CALL1(language_set);
    // Stays at 1 whatever is written. Writing 1 therefore looks saved, and writing 0 looks
    // refused, which is how the failure answer is provoked.
    o.language_get = [] { return 1; };
    o.factory_reset = CALL0(factory_reset);
    o.carrier_up = [] { return g_carrier; };
    o.live_address = [](int which) { return std::string(which == 0 ? "10.0.0.5" : "10.0.0.1"); };
    o.temperature_get = [] { return 47; };
    o.ms_since_startup = [] { return g_ms; };
    o.firmware_versions_refresh = CALL0(versions_refresh);
    o.fpga_version_get = [] {
        // Static because the lambda hands out a pointer to it, which must outlive the call. The
        // bytes 2 and 7 appear in the device info as "V2.07", the second number padded to two
        // digits.
        static const uint8_t v[2] = {2, 7};
        return v;
    };
    o.mcu_version_get = [] {
        static const uint8_t v[2] = {1, 4};
        return v;
    };
    o.cpu_load_get = [] { return 12; };
    o.mem_use_get = [] { return 75; };
    // Received data is the answer's downSpeed and sent data its upSpeed, each with three decimals:
    // 1.5 becomes "1.500 KBps" and 0.25 becomes "0.250 KBps". Different values expose a swap.
    o.rx_kbps_get = [] { return 1.5f; };
    o.tx_kbps_get = [] { return 0.25f; };
    o.audio_volume_set = CALL2(volume);
    // The position is part of the value, so a reported volume tells which position was read: 106
    // can only come from position 6.
    o.audio_volume_get = [](int p) { return 100 + p; };
    // Only input 1 has this flag and only bit 2 is set in the mix mask below, so the audio report
    // has to show effectModel 2 for input 1 and effectModel 1 for input 2.
    o.audio_afv_get = [](int i) { return i == 1 ? 1 : 0; };
    o.audio_mix_mask_get = [] { return uint16_t{1u << 2}; };
    o.audio_mix_bit_of_input = [](int p) { return p; };
    o.audio_mix_in = CALL1(mix_in);
    o.audio_afv_in = CALL1(afv_in);
    o.audio_mix_off = CALL1(mix_off);
    o.audio_volume_refresh = CALL1(volume_refresh);
    o.input_source_set = CALL2(input_source);
    o.input_port_type_get = [](int) { return 1; };
    o.input_format_text = [](int) { return "1080p60"; };
    o.stream_bitrate_set = CALL1(bitrate);
    o.stream_bitrate_get = [] { return 3; };
    o.selected_layer_set = CALL1(layer);
    o.pst_input_set = CALL1(pst_input);
    o.view_recall_take = CALL1(view_take);
    // Views 0 and 1 count as filled and the rest as empty, so the view list must show enable true
    // for just the first two of its ten entries.
    o.view_empty_get = [](int v) { return v > 1 ? 1 : 0; };
    o.current_view_get = [] { return 1; };
    o.pip_enable_set = CALL1(pip_enable);
    o.pip_enable_get = [] { return 1; };
    o.pip_mode_set = CALL1(pip_mode);
    o.pip_mode_get = [] { return 5; };
    o.transition_effect_set = CALL1(effect);
    o.transition_effect_get = [] { return 4; };
    o.logo_pos_x_set = CALL1(logo_x);
    o.logo_pos_y_set = CALL1(logo_y);
    o.logo_pos_x_get = [] { return 30; };
    o.logo_pos_y_get = [] { return 40; };
    o.fore_img_set = CALL1(fore_img);
    o.logo_enable_set = CALL1(logo_enable);
    o.logo_enable_get = [] { return 1; };
    // Logs like the macros but also returns 0, which the operation's signature needs.
    o.logo_select = [](int n) {
        call("logo_select(" + args({n}) + ")");
        return 0;
    };
    o.logo_index_get = [] { return 3; };
    o.bg_select = [](int n) {
        call("bg_select(" + args({n}) + ")");
        return 0;
    };
    o.bg_enable_set = CALL1(bg_enable);
    o.bg_enable_get = [] { return 0; };
    o.bg_index_get = [] { return 6; };
    o.picture_size_get = [](int, int, int* w, int* h) {
        *w = 64;
        *h = 32;
    };
    o.output_format_set = CALL1(format);
    o.output_format_get = [] { return 10; };
    // Returns true after logging, so the command sees the custom format as accepted.
    o.output_custom_format_set = [](int w, int h, int r) {
        call("custom(" + args({w, h, r}) + ")");
        return true;
    };
    o.program_take = CALL1(take);
    o.take_cut = CALL0(cut);
    o.manual_take_start = CALL0(manual_start);
    o.manual_take_end = CALL0(manual_end);
    o.safe_index_set = CALL1(safe);
    o.safe_index_get = [] { return 2; };
    o.tbar_position_set = CALL1(tbar);
    o.panel_key_action = CALL1(key);
    o.custom_key_set = CALL2(custom_key);
    // Doubling the key number ties each reported value to its key: key_3 reads 6 and key_9 reads
    // 18.
    o.custom_key_get = [](int n) { return n * 2; };
    o.camera_channel_set = CALL1(camera_channel);
    o.camera_ip_set = [](int c, const uint8_t ip[4]) {
        call("camera_ip(" + args({c, ip[0], ip[1], ip[2], ip[3]}) + ")");
    };
    o.camera_ip_get = [](int, uint8_t ip[4]) {
        const uint8_t stored[4] = {127, 0, 0, 1};
        std::memcpy(ip, stored, 4);
    };
    o.camera_port_set = [](int c, uint16_t p) { call("camera_port(" + args({c, p}) + ")"); };
    o.camera_port_get = [](int) { return 1259; };
    o.camera_speed_set = CALL1(camera_speed);
    o.camera_speed_get = [] { return 9; };
    o.camera_enable_set = CALL2(camera_enable);
    o.camera_enable_get = [](int) { return 1; };
    o.camera_control_save = CALL0(camera_save);
    o.ptz_action = CALL1(ptz);
    return o;
}

// None means that no message was published, Bare that a frame with no JSON text was, and Reply
// that the frame carries the JSON envelope. Keeping None and Bare apart matters, since both leave
// nothing to parse.
enum class Answer { None, Reply, Bare };

// One request with everything it may cause. An empty calls string is itself a check: the request
// must reach none of the logged operations.
struct Row {
    uint8_t cmd;
    uint8_t group;
    uint8_t sub;
    const char* json;
    const char* calls;  // joined with ' '
    Answer answer;
    const char* data;  // the reply's "data" text, or nullptr for none
};

std::string joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& c : calls)
        text += (text.empty() ? "" : " ") + c;
    return text;
}

struct ZelCommands : ::testing::Test {
    testing_support::SandboxRoot root;
    // The settings store outlives a single test, so output 0 is copied here before SetUp changes
    // its size and is written back in TearDown.
    OutputTimingSlot saved_output_{};
    void SetUp() override {
        stand_ins_reset();
        // Assigns over the live table through the returned reference, so the commands reach the
        // fakes with no further wiring. TearDown must reset it, or later tests in the same program
        // would keep calling them.
        zel_ops() = fake_ops();
        g_calls.clear();
        g_carrier = false;
        g_disk = false;
        g_ms = 0;
        std::memcpy(dev_info_get()->serial, kSerial, 20);
        UserPref* pref = user_pref_get();
        // The stored address differs from both fake live addresses, so the network test can tell
        // which source was used.
        const uint8_t ip[4] = {192, 168, 1, 9};
        std::memcpy(pref->ip, ip, 4);
        saved_output_ = settings_get()->outputs[0];
        // The size bounds the logo position: with 1920 by 1080, x 1920 is still taken while y 1081
        // is refused.
        settings_get()->outputs[0].width = 1920;
        settings_get()->outputs[0].height = 1080;
    }
    // These modules keep state outside the fixture. Without the resets a recording phase, a push
    // switch or a pending record answer could carry over into the next test.
    void TearDown() override {
        settings_get()->outputs[0] = saved_output_;
        zel_ops_reset();
        output_session_reset();
        stream_session_reset();
        indicators_reset();
        record_answers_reset();
    }

    // Runs one request; the answer's JSON text ("" for a bare one) or "<none>".
    std::string run(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json) {
        // The handlers receive only the JSON and its length, so the command, group and sub numbers
        // have to be in the shared request frame before the call. Clearing the frame first drops
        // what the previous request left in it.
        LinkFrame& r = remote_request();
        r = LinkFrame{};
        r.cmd = cmd;
        r.d0 = group;
        r.d1 = sub;
        stand_ins_reset();  // the recorder keeps only the latest messages
        // 0xE0 goes to the write handler and any other command to the read handler; the tests here
        // use 0xE1 for reads.
        if (cmd == 0xE0)
            process_zel_json_write(json.c_str(), json.size());
        else
            zel_json_get_device_info(json.c_str(), json.size());
        // A read of the stream URL file answers once the loader has read it and the step ran.
        if (stream_urls_loading()) {
            EXPECT_TRUE(testing_support::wait_until([] { return stream_urls_step(); }));
        }
        // The recorder was emptied before the handler ran, so an empty list means that this
        // request published nothing.
        if (zel_published().empty()) return "<none>";
        const std::string message = zel_published().back();
        EXPECT_EQ(message.back(), 'a');
        LinkFrame f{};
        frame_hex_decode(message.data(), f);
        // The answer must echo the request's command, group and sub.
        EXPECT_EQ(f.cmd, cmd);
        EXPECT_EQ(f.d0, group);
        EXPECT_EQ(f.d1, sub);
        // The message is 19 leading characters, the JSON text and the closing 'a', so the text is
        // the total length less 20. A 20-character message gives "", which is the bare answer.
        const std::string text = message.substr(19, message.size() - 20);
        if (!text.empty()) {
            // The length is stored low byte first and counts one more than the text. A text of 299
            // characters gives 300, so d2 is 44 and d3 is 1. Bare answers skip this check.
            EXPECT_EQ(f.d2 + 256u * f.d3, text.size() + 1);
        }
        return text;
    }
};

// For data assembled at run time as a std::string; the data member is always present here.
std::string envelope(const std::string& data) {
    return std::string("{\"data\":") + data + ",\"deviceUuid\":\"pemo_dax" + kSerial +
           "\",\"msg\":\"success\",\"code\":0}";
}

// Table rows and a plain nullptr select this overload. Null drops the data member altogether
// instead of writing an empty one, and the text "{}" still yields "data":{}.
std::string envelope(const char* data) {
    return std::string(data ? std::string("{\"data\":") + data + "," : "{") +
           "\"deviceUuid\":\"pemo_dax" + kSerial + "\",\"msg\":\"success\",\"code\":0}";
}

TEST_F(ZelCommands, EveryRow) {
    // Audio positions differ from the indexes in the request: input index 4 goes to position 7,
    // the mic to 4, line-in to 6 and output 9 to 11. An entry lacking its index or its volume
    // causes no call. effectModel 2, 1 and 0 lead to afv_in, mix_in and mix_off. Logo resIndex 3
    // becomes fore_img(2), one less, while 10 goes to logo_select unchanged. A size missing from
    // the format list, such as 1280x720x60, is taken only with the CUSTOM suffix.
    const Row rows[] = {
        // Writes.
        {0xE0, 3, 0, "", "ip_apply()", Answer::Reply, nullptr},
        {0xE0, 3, 16, R"({"index":0})", "fan_auto(1)", Answer::Reply, nullptr},
        {0xE0, 3, 16, R"({"index":"4"})", "fan_auto(0) fan_speed(40)", Answer::Reply, nullptr},
        {0xE0, 3, 16, R"({})", "", Answer::Reply, nullptr},
        {0xE0, 3, 33,
         R"({"audiInfoIn":[{"audioIndex":1,"voiceValue":5,"effectModel":2},)"
         R"({"audioIndex":4,"voiceValue":6,"effectModel":0},{"voiceValue":1}],)"
         R"("audioInfoMic":[{"voiceValue":7,"effectModel":1}],)"
         R"("audioInfoLineIn":[{"voiceValue":8,"effectModel":0}],)"
         R"("audioInfoOut":[{"audioIndex":9,"voiceValue":9},{"audioIndex":10}]})",
         "volume(1,5) afv_in(1) volume(7,6) mix_off(7) volume(4,7) volume_refresh(4) mix_in(4) "
         "volume(6,8) volume_refresh(6) mix_off(6) volume(11,9) volume_refresh(11)",
         Answer::Reply, nullptr},
        {0xE0, 3, 49, R"({"language":1})", "language_set(1)", Answer::Reply, nullptr},
        {0xE0, 3, 49, R"({"LANGUAGE":1})", "", Answer::Reply, nullptr},
        {0xE0, 3, 50, "", "factory_reset()", Answer::Bare, nullptr},
        {0xE0, 3, 54, R"({"index":5,"portType":1})", "input_source(5,1)", Answer::Reply, nullptr},
        {0xE0, 3, 54, R"({"index":6,"portType":1})", "", Answer::Reply, nullptr},
        {0xE0, 3, 129, "{}", "", Answer::Bare, nullptr},
        {0xE0, 8, 0, R"({"bitrate_Select":4})", "bitrate(4)", Answer::Reply, nullptr},
        {0xE0, 8, 1, R"({"isStart":true})", "record_ack_now()", Answer::Bare, nullptr},
        {0xE0, 16, 0, R"({"index":1,"inputPort":6})", "layer(1) pst_input(6)", Answer::Reply,
         nullptr},
        {0xE0, 16, 0, R"({"index":2,"inputPort":6})", "", Answer::Reply, nullptr},
        {0xE0, 16, 1, R"({"selIndex":9})", "view_take(9)", Answer::Reply, nullptr},
        {0xE0, 16, 1, R"({"selIndex":10})", "", Answer::Reply, nullptr},
        {0xE0, 16, 2, R"({"pipMode":0})", "pip_enable(0)", Answer::Reply, nullptr},
        {0xE0, 16, 2, R"({"pipMode":19})", "pip_mode(19)", Answer::Reply, nullptr},
        {0xE0, 16, 2, R"({"pipMode":20})", "", Answer::Reply, nullptr},
        {0xE0, 16, 3, R"({"effectMode":14})", "effect(14)", Answer::Reply, nullptr},
        {0xE0, 16, 3, R"({"effectMode":15})", "", Answer::Reply, nullptr},
        {0xE0, 16, 4, "", "", Answer::Bare, nullptr},
        {0xE0, 16, 5, "", "", Answer::Bare, nullptr},
        {0xE0, 16, 6, "", "", Answer::Bare, nullptr},
        {0xE0, 16, 7, "", "", Answer::Bare, nullptr},
        {0xE0, 16, 9, "", "", Answer::Bare, nullptr},
        {0xE0, 16, 16, "", "", Answer::Bare, nullptr},
        {0xE0, 16, 19, R"({"enable":1,"x":10,"y":20,"resIndex":3})",
         "logo_x(10) logo_y(20) fore_img(2)", Answer::Reply, nullptr},
        {0xE0, 16, 19, R"({"enable":0,"x":10,"y":20,"resIndex":10})",
         "logo_x(10) logo_y(20) logo_enable(0) logo_select(10)", Answer::Reply, nullptr},
        {0xE0, 16, 19, R"({"enable":1,"resIndex":11})", "", Answer::Reply, nullptr},
        {0xE0, 16, 20, R"({"enable":1,"x":5,"y":5,"resIndex":4})", "bg_select(4) bg_enable(1)",
         Answer::Reply, nullptr},
        {0xE0, 16, 21, R"({"outputFormat":"1920x1080x50"})", "format(12)", Answer::Reply, nullptr},
        {0xE0, 16, 21, R"({"outputFormat":"1280x720x60 CUSTOM"})", "custom(1280,720,60)",
         Answer::Reply, nullptr},
        {0xE0, 16, 21, R"({"outputFormat":"1280x720x60"})", "", Answer::Reply, nullptr},
        {0xE0, 16, 21, R"({"outputFormat":"1x2x3 CUSTOMCUSTOMCUSTOMCUSTOM"})", "", Answer::Reply,
         nullptr},
        {0xE0, 16, 22, R"({"type":[1]})", "take(0)", Answer::Reply, nullptr},
        {0xE0, 16, 22, R"({"type":[2]})", "cut()", Answer::Reply, nullptr},
        {0xE0, 16, 22, R"({"type":[3]})", "manual_start()", Answer::Reply, nullptr},
        {0xE0, 16, 22, R"({"type":[4]})", "manual_end()", Answer::Reply, nullptr},
        {0xE0, 16, 23, R"({"safeIndex":2})", "safe(2)", Answer::Reply, nullptr},
        {0xE0, 17, 0, R"({"keyValue":95,"keyStatus":1})", "key(41)", Answer::Reply, nullptr},
        {0xE0, 17, 0, R"({"keyValue":115})", "", Answer::Reply, nullptr},
        {0xE0, 17, 1, R"({"value":1024})", "tbar(1024)", Answer::Reply, nullptr},
        {0xE0, 17, 1, R"({"value":1025})", "", Answer::Reply, nullptr},
        {0xE0, 18, 1,
         R"({"cameraIndex":2,"ipaddress":"10.1.2.3","port":5678,"btnEnable":1,"btnSpeed":17})",
         "camera_channel(2) camera_ip(2,10,1,2,3) camera_port(2,5678) camera_speed(17) "
         "camera_enable(2,1) camera_save()",
         Answer::Reply,
         R"({"ipaddress":"127.0.0.1","port":1259,"cameraIndex":2,"btnEnable":1,"btnSpeed":9,)"
         R"("language":1})"},
        {0xE0, 18, 1, R"({"cameraIndex":9})", "", Answer::Reply, nullptr},
        {0xE0, 18, 2, R"({"keyValue":6,"keyStatus":1,"cameraIndex":0})", "camera_channel(0) ptz(8)",
         Answer::Reply, "{}"},
        {0xE0, 21, 0, "", "", Answer::Bare, nullptr},
        {0xE0, 32, 2, R"({"key_0":3,"key_9":"7"})", "custom_key(0,3) custom_key(9,7)",
         Answer::Reply, nullptr},
        {0xE0, 3, 7, "{}", "", Answer::None, nullptr},
        // Reads.
        {0xE1, 3, 16, "", "", Answer::Reply, R"({"index":5,"mcu":57})"},
        {0xE1, 3, 52, "", "", Answer::Reply, R"({"language":1})"},
        {0xE1, 3, 53, "", "", Answer::Reply,
         R"({"cpuOccupy":12,"memoriesOccupy":75,"upSpeed":"0.250 KBps","downSpeed":"1.500 KBps",)"
         R"("deviceTemperature":"47℃","powertime":"00:00:00"})"},
        {0xE1, 3, 55, "", "", Answer::Bare, nullptr},
        {0xE1, 3, 128, "", "", Answer::Bare, nullptr},
        {0xE1, 8, 0, "", "", Answer::Reply,
         R"({"availableSize":0,"bit":["2Mbps","4Mbps","6Mbps","8Mbps","16Mbps","32Mbps"],)"
         R"("bitrate_Select":3,"capacity":0,"isStart":true,"timeDuration":0})"},
        {0xE1, 16, 0, R"({"index":5})", "", Answer::Reply, "{}"},
        {0xE1, 16, 0, R"({"index":10})", "", Answer::Reply,
         R"({"layerInfo":[{"scaleX":30,"scaleY":40,"scaleW":64,"scaleH":32,"cropX":30,"cropY":40,)"
         R"("cropW":64,"cropH":32,"index":10,"inputPort":0,"enable":true,"status":false}]})"},
        {0xE1, 16, 1, "", "", Answer::Reply,
         R"({"bankInfo":[{"index":0,"enable":true},{"index":1,"enable":true},)"
         R"({"index":2,"enable":false},{"index":3,"enable":false},{"index":4,"enable":false},)"
         R"({"index":5,"enable":false},{"index":6,"enable":false},{"index":7,"enable":false},)"
         R"({"index":8,"enable":false},{"index":9,"enable":false}],"selIndex":1})"},
        {0xE1, 16, 2, "", "", Answer::Reply, R"({"pipMode":5})"},
        {0xE1, 16, 3, "", "", Answer::Reply, R"({"effectMode":4})"},
        {0xE1, 16, 4, "", "", Answer::Bare, nullptr},
        {0xE1, 16, 5, "", "", Answer::Bare, nullptr},
        {0xE1, 16, 9, "", "", Answer::Bare, nullptr},
        {0xE1, 16, 7, "", "", Answer::Reply, R"({"layerIndex":3})"},
        {0xE1, 16, 19, "", "", Answer::Reply, R"({"enable":true,"x":30,"y":40,"resIndex":3})"},
        {0xE1, 16, 20, "", "", Answer::Reply, R"({"enable":false,"x":0,"y":0,"resIndex":6})"},
        {0xE1, 16, 23, "", "", Answer::Reply, R"({"safeIndex":2})"},
        {0xE1, 17, 4, "", "", Answer::Bare, nullptr},
        {0xE1, 21, 0, "", "", Answer::Bare, nullptr},
        {0xE1, 21, 1, "", "", Answer::Bare, nullptr},
        {0xE1, 18, 0, R"({"cameraIndex":3})", "", Answer::Reply,
         R"({"ipaddress":"127.0.0.1","port":1259,"btnEnable":1,"btnSpeed":9,"cameraIndex":3,)"
         R"("language":1})"},
        {0xE1, 32, 2, "", "", Answer::Reply,
         R"({"key_0":0,"key_1":2,"key_2":4,"key_3":6,"key_4":8,"key_5":10,"key_6":12,"key_7":14,)"
         R"("key_8":16,"key_9":18})"},
        {0xE1, 3, 99, "", "", Answer::None, nullptr},
    };
    // SetUp runs once for the whole table, so module state carries from row to row; only the call
    // log and the message recorder are cleared between requests.
    for (const Row& row : rows) {
        // Names the request in any failure below, including those raised inside run().
        SCOPED_TRACE(std::to_string(row.cmd) + " " + std::to_string(row.group) + "/" +
                     std::to_string(row.sub) + " " + row.json);
        g_calls.clear();
        const std::string text = run(row.cmd, row.group, row.sub, row.json);
        // Compares the whole log as one string, so a missing, extra or reordered call fails. Order
        // counts for the camera write, which selects the channel first and saves last.
        EXPECT_EQ(joined(g_calls), row.calls);
        switch (row.answer) {
            case Answer::None:
                EXPECT_EQ(text, "<none>");
                break;
            case Answer::Bare:
                EXPECT_EQ(text, "");
                break;
            case Answer::Reply:
                // A null data pointer here expects an envelope without a data member.
                EXPECT_EQ(text, envelope(row.data));
                break;
        }
    }
}

// Numbers outside what a command takes (beyond an int, fractions, texts that overflow) are
// refused: nothing is called, nothing wraps, and the request is still answered.
TEST_F(ZelCommands, OutOfRangeNumbersAreRefusedAndChangeNothing) {
    // Only the calls are listed, since what matters is which operations run; the form of the
    // answer is left open.
    struct Case {
        uint8_t group, sub;
        const char* json;
        const char* calls;
    };
    // Many values are picked to look valid if they wrapped or were cut short. Fan index 214748365
    // times 10 is 2147483650, just past the largest int, and 4294967305 is 2^32 + 9, which would
    // wrap to the valid view 9. Fields are judged one by one: volume 101 is refused while the same
    // entry's effectModel still gives mix_in(1), and a bad logo x or y leaves fore_img(2) in
    // place. A negative fan index such as -7 means automatic, as 0 does.
    const Case cases[] = {
        {3, 16, R"({"index":214748365})", ""},
        {3, 16, R"({"index":2147483647})", ""},
        {3, 16, R"({"index":1e300})", ""},
        {3, 16, R"({"index":-1e300})", ""},
        {3, 16, R"({"index":"99999999999999"})", ""},
        {3, 16, R"({"index":11})", ""},
        {3, 16, R"({"index":2.5})", ""},
        {3, 16, R"({"index":"4x"})", ""},
        {3, 16, R"({"index":10})", "fan_auto(0) fan_speed(100)"},
        {3, 16, R"({"index":-7})", "fan_auto(1)"},
        {3, 33, R"({"audiInfoIn":[{"audioIndex":1,"voiceValue":101,"effectModel":1}]})",
         "mix_in(1)"},
        {3, 33, R"({"audiInfoIn":[{"audioIndex":4294967297,"voiceValue":5}]})", ""},
        {3, 33, R"({"audioInfoOut":[{"audioIndex":9,"voiceValue":"99999999999"}]})", ""},
        {3, 49, R"({"language":2})", ""},
        {3, 49, R"({"language":"4294967296"})", ""},
        {3, 54, R"({"index":"4294967296","portType":1})", ""},
        {8, 0, R"({"bitrate_Select":6})", ""},
        {8, 0, R"({"bitrate_Select":-1})", ""},
        {16, 0, R"({"index":"4294967297","inputPort":1})", ""},
        {16, 1, R"({"selIndex":4294967305})", ""},
        {16, 19, R"({"enable":1,"x":1e300,"y":"99999999999","resIndex":3})", "fore_img(2)"},
        {16, 21, R"({"outputFormat":"99999999999x720x60 CUSTOM"})", ""},
        {16, 23, R"({"safeIndex":11})", ""},
        {16, 23, R"({"safeIndex":-1})", ""},
        {17, 1, R"({"value":4294967296})", ""},
        {18, 1, R"({"cameraIndex":"4294967298"})", ""},
        {18, 2, R"({"keyValue":6,"keyStatus":1,"cameraIndex":4294967296})", ""},
        {32, 2, R"({"key_0":1e300,"key_1":"99999999999"})", ""},
        // Values that fit an int but name nothing the device has.
        {3, 33, R"({"audiInfoIn":[{"audioIndex":99,"voiceValue":50,"effectModel":1}]})", ""},
        {3, 33, R"({"audiInfoIn":[{"audioIndex":6,"voiceValue":50}]})", ""},
        {16, 20, R"({"enable":1,"resIndex":1000})", ""},
        {16, 20, R"({"enable":1,"resIndex":0})", ""},
        {32, 2, R"({"key_0":999999,"key_1":-1,"key_2":255})", "custom_key(2,255)"},
        {16, 19, R"({"enable":1,"x":1000000000,"y":1081,"resIndex":3})", "fore_img(2)"},
        {16, 19, R"({"enable":1,"x":1920,"y":-1,"resIndex":3})", "logo_x(1920) fore_img(2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.sub) + " " + c.json);
        g_calls.clear();
        // Every case is a write, so the command is fixed at 0xE0.
        const std::string text = run(0xE0, c.group, c.sub, c.json);
        EXPECT_EQ(joined(g_calls), c.calls);
        // Either a bare or a JSON answer passes; only silence fails, because the sender must hear
        // back even when the value was refused.
        EXPECT_NE(text, "<none>");
    }
}

// The language setter puts back a language the card did not take: the answer is the failure.
TEST_F(ZelCommands, LanguageNotSavedAnswersTheFailure) {
    const std::string text = run(0xE0, 3, 49, R"({"language":0})");  // the fake stays at 1
    // The setter runs once with the requested 0, and the mismatch shows only when the language is
    // read back as 1.
    EXPECT_EQ(joined(g_calls), "language_set(0)");
    // Spelled out because envelope() fixes the message to "success" and the code to 0. The failure
    // carries code 2 and no data.
    EXPECT_EQ(text, std::string("{\"deviceUuid\":\"pemo_dax") + kSerial +
                        "\",\"msg\":\"save failed\",\"code\":2}");
}

TEST_F(ZelCommands, DeviceInfoNetworkAndPowertime) {
    // 363600000 ms is 101 hours, so one second less must read 100:59:59. The hours neither roll
    // over into days nor stop at two digits.
    g_ms = 363600000 - 1000;
    EXPECT_EQ(run(0xE1, 3, 48, ""),
              envelope(R"({"devicename":"pemo_dax","languageindex":1,"serialnumber":")" +
                       std::string(kSerial) +
                       R"(","currentversion":"1.0","ethernetip":"192.168.1.9","powertime":)"
                       R"("100:59:59","devicetype":"pemo_dax","upgrades":[],"standby":false,)"
                       R"("currentSoftwareVersion":"2.39","currentFPGAversion":"V2.07",)"
                       R"("currentMCUversion":"V1.04","networkInterfaceType":1})"));
    // Reading the device info refreshes the firmware versions exactly once and touches no other
    // logged operation.
    EXPECT_EQ(joined(g_calls), "versions_refresh()");
    EXPECT_EQ(zel_powertime_text(363600000), "101:00:00");
    // 3723 seconds is 1 hour, 2 minutes and 3 seconds; each part is padded to two digits.
    EXPECT_EQ(zel_powertime_text(3723000), "01:02:03");
    // The same read is made with the link up and then down, and only the address source should
    // change. Just that field is searched for, so the rest of the network answer is not pinned
    // here.
    g_carrier = true;
    const std::string live = run(0xE1, 3, 0, "");
    EXPECT_NE(live.find(R"("ipaddress":"10.0.0.5")"), std::string::npos) << live;
    g_carrier = false;
    const std::string stored = run(0xE1, 3, 0, "");
    EXPECT_NE(stored.find(R"("ipaddress":"192.168.1.9")"), std::string::npos) << stored;
}

TEST_F(ZelCommands, RecordWithADiskAnswersFromTheOutcome) {
    // With a disk present the request is not acknowledged through record_ack_now. Its outcome is
    // queued as a pending answer instead, and record_answers_poll() has to run to settle it.
    g_disk = true;
    EXPECT_EQ(run(0xE0, 8, 1, R"({"isStart":false})"), "");
    EXPECT_EQ(joined(g_calls), "");
    EXPECT_EQ(output_session_view().phase, RecordPhase::None) << "no recording to stop";
    EXPECT_EQ(record_answers_pending(), 1u) << "answered after the request's own ack";
    record_answers_poll();
    EXPECT_EQ(record_answers_pending(), 0u) << "nothing changed: answered on the next poll";
    // Empties the log so that the next check sees only the request without a switch.
    g_calls.clear();
    EXPECT_EQ(run(0xE0, 8, 1, "{}"), "");  // no switch: nothing starts, the answer goes now
    EXPECT_EQ(joined(g_calls), "record_ack_now()");
}

// The remote and the cloud are told the push as the engine reports it, not as it was asked: an
// engine that lost its push (started again) is reported not pushing.
TEST_F(ZelCommands, PushStatusIsTheEnginesReport) {
    struct Case {
        const char* report;
        const char* answer;
    } cases[] = {{R"({"pushStatus":true,"val":1})", R"("pushStatus":true)"},
                 {R"({"pushStatus":false,"val":0})", R"("pushStatus":false)"}};
    for (const Case& c : cases) {
        // Feeds a report in the engine's own JSON form, so the status travels from the parser to
        // the answer with no push command involved.
        engine_push_state_parse(c.report, std::strlen(c.report));
        const std::string answer = run(0xE1, 1, 1, "");
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    }
    // Forgets what the engine reported; the following read must then say false, not repeat an old
    // status.
    engine_reply_state_lost();
    EXPECT_NE(run(0xE1, 1, 1, "").find(R"("pushStatus":false)"), std::string::npos);
    // TearDown does not reset the engine's reply state, so it is done here.
    engine_reply_state_reset();
}

// The push and URL commands act on the stream session and the URL table themselves: one sequence
// of requests, each followed by the table (URLs, in-use flags), the push switch and the file.
TEST_F(ZelCommands, PushAndUrlsActOnTheSessionAndTheTable) {
    page_output_stream_urls_reset();
    // Slot 2 is left unset on purpose: switching the push on must then mark the slots as "1101",
    // leaving the one without a stream address out of use.
    for (int slot : {0, 1, 3}) {
        const std::string url = "rtmp://h/live/k" + std::to_string(slot);
        page_output_stream_url_set(slot, url.c_str(), url.size());
    }
    const std::string k = "rtmp://h/live/k";
    // The expected state is that after the step, and steps build on one another, so inserting or
    // moving one changes what the later ones should see.
    struct Step {
        uint8_t cmd, group, sub;
        const char* json;
        std::string urls;    // the four, joined with ' '
        const char* in_use;  // the four flags
        bool push_on;
        const char* file;    // the file's first line after the step ("" for no file)
        const char* report;  // a read's answer contains this, or nullptr for a write
    };
    const std::string none = "rtmp:// rtmp:// rtmp:// rtmp://";
    const std::string ours = k + "0 " + k + "1 rtmp:// " + k + "3";
    const std::string abc = "rtmp://a/b/c rtmp:// rtmp:// rtmp://";
    const Step steps[] = {
        {0xE1, 1, 1, "", ours, "0000", false, "", R"("url":"rtmp://h/live/k3")"},
        {0xE0, 1, 5, R"({"ispush":true})", ours, "1101", true, "", nullptr},
        // The push status is the engine's report, and it has not reported the push yet.
        {0xE1, 1, 1, "", ours, "1101", true, "", R"("pushStatus":false)"},
        {0xE0, 1, 5, R"({})", ours, "1101", true, "", nullptr},  // no switch: nothing changes
        {0xE0, 1, 5, R"({"ispush":"FALSE"})", ours, "0000", false, "", nullptr},
        {0xE1, 1, 1, "", ours, "0000", false, "", R"("pushStatus":false)"},
        {0xE0, 1, 6, R"({"deviceData":[{"url":"rtmp://a/b/c"},{"url":"abc"}]})", abc, "0000", false,
         "rtmp://a/b/c", nullptr},
        {0xE0, 1, 6, R"({"deviceData":[]})", none, "0000", false, "rtmp://a/b/c", nullptr},
        // The read loads the file: the table again as last saved.
        {0xE1, 1, 1, "", abc, "0000", false, "rtmp://a/b/c",
         R"({"index":0,"url":"rtmp://a/b/c","status":0,"defaultZelRtmp":false})"},
        {0xE0, 1, 6, R"({"deviceData":[{"url":"rtmp://a/\u0001/c"}]})", none, "0000", false,
         "rtmp://", nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.cmd) + " " + std::to_string(step.sub) + " " + step.json);
        // Taken before the request, because the check at the end of the loop is on the increase
        // and not on a total.
        const uint32_t shows = stream_session_view().urls_shows;
        const std::string answer = run(step.cmd, step.group, step.sub, step.json);
        // Reads are searched for one fragment, while writes must match the complete success
        // envelope without data.
        if (step.report) {
            EXPECT_NE(answer.find(step.report), std::string::npos) << answer;
        } else {
            EXPECT_EQ(answer, envelope(nullptr));
        }
        std::string urls, in_use;
        for (int slot = 0; slot < kStreamUrlCount; ++slot) {
            urls += (slot ? " " : "") + std::string(page_output_stream_url_get(slot));
            in_use += page_output_stream_url_enable_get(slot) ? '1' : '0';
        }
        EXPECT_EQ(urls, step.urls);
        EXPECT_EQ(in_use, step.in_use);
        EXPECT_EQ(stream_session_view().push_on, step.push_on);
        // Opened anew for each step to see what is on disk now. If there is no file, getline
        // leaves the string empty, which matches the "" of the early steps.
        std::ifstream file(stream_ini_path());
        std::string first;
        std::getline(file, first);
        EXPECT_EQ(first, step.file);
        // Only the URL write has sub 6 here; it must redraw the labels exactly once, even when the
        // list was empty or its URL was refused.
        if (step.sub == 6) {
            EXPECT_EQ(stream_session_view().urls_shows, shows + 1) << "the labels drawn again";
        }
    }
    page_output_stream_urls_reset();
}

TEST_F(ZelCommands, AudioReportOutputsUseTheWrittenPosition) {
    const std::string text = run(0xE1, 3, 32, "");
    // Volume 101 is position 1, and effectModel 2 comes from the flag that only input 1 has.
    EXPECT_NE(text.find(R"({"audioIndex":1,"enable":true,"voiceValue":101,"effectModel":2})"),
              std::string::npos)
        << text;
    // Input 2 lacks that flag but has its bit in the mask 1 << 2, hence effectModel 1.
    EXPECT_NE(text.find(R"({"audioIndex":2,"enable":true,"voiceValue":102,"effectModel":1})"),
              std::string::npos);
    // Line-in is listed as index 8 but read from position 6, hence 106. Its enable is the number
    // 1, whereas the inputs above use true.
    EXPECT_NE(text.find(R"("audioInfoLineIn":[{"audioIndex":8,"enable":1,"voiceValue":106,)"),
              std::string::npos);
    // Both outputs are read from position 11, the one a write to output 9 sets, so each reports
    // 111.
    EXPECT_NE(text.find(R"("audioInfoOut":[{"audioIndex":9,"voiceValue":111},)"
                        R"({"audioIndex":10,"voiceValue":111}])"),
              std::string::npos);
}

TEST_F(ZelCommands, PtzActions) {
    // Pairs are passed straight to the function, without a request frame, so the answer plays no
    // part here.
    struct Case {
        int key, status;
        const char* calls;
    };
    // The action depends on both numbers: key 6 gives 8 with status 4 but 16 with status 2. Key 14
    // is accepted, while 10, 15 and -1 are refused. Status 3 leads to no action for keys 2 and 3.
    const Case cases[] = {
        {0, 1, "ptz(0)"}, {0, 0, "ptz(2)"},  {2, 2, "ptz(3)"},   {5, 16, "ptz(7)"},
        {6, 4, "ptz(8)"}, {6, 2, "ptz(16)"}, {14, 8, "ptz(15)"}, {10, 1, ""},
        {15, 1, ""},      {3, 3, ""},        {2, 3, ""},         {-1, 1, ""},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        zel_ptz_action(c.key, c.status);
        EXPECT_EQ(joined(g_calls), c.calls) << c.key << "/" << c.status;
    }
    g_calls.clear();
    // Virtual keys are shifted down by 54, so 114 becomes 60, just as 95 becomes 41 in the request
    // table. 94 lies one below the accepted range and 115, refused in that table, one above it.
    zel_virtual_key(114);
    zel_virtual_key(94);
    EXPECT_EQ(joined(g_calls), "key(60)");
}

}  // namespace
