// Every cloud JSON command the control program takes, driven against the running program through
// a broker of the test's own, as a table: for each command the answer the cloud gets (a reply, a
// reply with data, a bare acknowledgement or none) and what the command did, seen from outside:
// the value the cloud reads back, the frames at the mixer peer, the VISCA datagrams at the camera,
// the settings files and the recorded network commands.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/link_frame.h"
#include "panelui/tests/support/fake_engine_port.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/loopback_sockets.h"
#include "panelui/tests/support/panel_program.h"
#include "platform/lvgl/testkit/png_io.h"

using namespace testing_support;
using namespace panel_testing;

namespace {

constexpr const char* kOpsSerial = "QRSTUVWXYZ0123456789";
constexpr uint8_t kWrite = 0xE0;
constexpr uint8_t kRead = 0xE1;
constexpr const char* kPictures = "root/run/media/udisk-mmcblk0p1/sddata/";

enum class Answer { kReply, kBare, kRefused };

struct MixerFrame {
    uint8_t cmd;
    int sub;
    int d1 = -1;  // -1: any
    int d2 = -1;
};

// One command, its answer, and how its effect shows.
struct Case {
    const char* what;
    uint8_t cmd, group, sub;
    std::string json;
    Answer answer;
    std::vector<std::string> answer_has;  // texts of the reply
    // A read that shows the effect (group 0: none) and the texts its reply holds.
    uint8_t read_group = 0, read_sub = 0;
    std::string read_json = "{}";
    std::vector<std::string> read_has = {};
    std::vector<MixerFrame> mixer = {};  // frames the mixer peer must receive
};

// The JSON of an answer, between the frame text and the trailing "a".
std::string json_of(const std::string& answer) {
    if (answer.size() < kLinkFrameTextSize + 1) return "";
    return answer.substr(kLinkFrameTextSize, answer.size() - kLinkFrameTextSize - 1);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Streaming.
        {"1/6 sets slot 0 and resets the others",
         kWrite,
         1,
         6,
         R"({"deviceData":[{"url":"rtmp://cloud.example/live/one"},{"url":"abc"}]})",
         Answer::kReply,
         {},
         1,
         1,
         "{}",
         {R"({"index":0,"url":"rtmp://cloud.example/live/one","status":0,"defaultZelRtmp":false})",
          R"({"index":1,"url":"rtmp://","status":0,"defaultZelRtmp":false})"}},
        // The push status is the engine's report: this engine reports no push, so it stays
        // false (what reached the engine is checked after the table).
        {"1/5 on",
         kWrite,
         1,
         5,
         R"({"ispush":true})",
         Answer::kReply,
         {},
         1,
         1,
         "{}",
         {R"("pushStatus":false)"}},
        {"1/5 off",
         kWrite,
         1,
         5,
         R"({"ispush":false})",
         Answer::kReply,
         {},
         1,
         1,
         "{}",
         {R"("pushStatus":false)"}},
        // A switch that is not given is refused, not read as on.
        {"1/5 without the switch changes nothing",
         kWrite,
         1,
         5,
         "{}",
         Answer::kRefused,
         {R"(\"ispush\" must be true or false)"},
         1,
         1,
         "{}",
         {R"("pushStatus":false)"}},
        // Network and system.
        {"3/16 manual fan",
         kWrite,
         3,
         16,
         R"({"index":5})",
         Answer::kReply,
         {},
         3,
         16,
         "{}",
         {R"("index":5,"mcu":50)"},
         {{104, 42, 0}}},
        // A request without the number is automatic control, as a number below 1 is.
        {"3/16 without index is automatic",
         kWrite,
         3,
         16,
         "{}",
         Answer::kReply,
         {},
         3,
         16,
         "{}",
         {R"("index":0,"mcu":50)"},
         {{104, 42, 1}}},
        {"3/16 automatic",
         kWrite,
         3,
         16,
         R"({"index":0})",
         Answer::kReply,
         {},
         3,
         16,
         "{}",
         {R"("index":0,"mcu":50)"},
         {{104, 42, 1}}},
        {"3/49 language",
         kWrite,
         3,
         49,
         R"({"language":1})",
         Answer::kReply,
         {},
         3,
         52,
         "{}",
         {R"("language":1)"}},
        {"3/49 language back",
         kWrite,
         3,
         49,
         R"({"language":0})",
         Answer::kReply,
         {},
         3,
         52,
         "{}",
         {R"("language":0)"}},
        // The INPUT screen is not shown: the mixer gets the HDMI pair all the same.
        {"3/54 input port",
         kWrite,
         3,
         54,
         R"({"index":0,"portType":1})",
         Answer::kReply,
         {},
         3,
         54,
         "{}",
         {R"({"index":0,"portType":1,)"},
         {{119, 74, 0, 1}, {119, 75, 0}}},
        {"3/54 port type out of range",
         kWrite,
         3,
         54,
         R"({"index":0,"portType":2})",
         Answer::kRefused,
         {R"(\"portType\" must be a whole number from 0 to 1)"},
         3,
         54,
         "{}",
         {R"({"index":0,"portType":1,)"}},
        {"3/129", kWrite, 3, 129, "{}", Answer::kBare, {}},
        // Audio.
        {"3/33 levels and mix modes",
         kWrite,
         3,
         33,
         R"({"audiInfoIn":[{"audioIndex":1,"voiceValue":77,"effectModel":1},)"
         R"({"audioIndex":2,"voiceValue":40,"effectModel":2}],)"
         R"("audioInfoMic":[{"voiceValue":66,"effectModel":0}],)"
         R"("audioInfoLineIn":[{"voiceValue":33,"effectModel":1}],)"
         R"("audioInfoOut":[{"audioIndex":9,"voiceValue":55}]})",
         Answer::kReply,
         {},
         3,
         32,
         "{}",
         {R"({"audioIndex":1,"enable":true,"voiceValue":77,"effectModel":1})",
          R"({"audioIndex":2,"enable":true,"voiceValue":40,"effectModel":2})",
          R"({"audioIndex":6,"enable":true,"voiceValue":66,"effectModel":0})",
          R"({"audioIndex":8,"enable":1,"voiceValue":33,"effectModel":1})"},
         {{129, -1}}},
        // Recording settings.
        {"8/0 bit rate",
         kWrite,
         8,
         0,
         R"({"bitrate_Select":3})",
         Answer::kReply,
         {},
         8,
         0,
         "{}",
         {R"("bitrate_Select":3)"}},
        // Layers, views, overlays, takes.
        // Without PIP the source goes to the PST view's active layer (layer 0 here).
        {"16/0 PST source",
         kWrite,
         16,
         0,
         R"({"index":0,"inputPort":3})",
         Answer::kReply,
         {},
         16,
         0,
         R"({"index":0})",
         {R"("index":0,"inputPort":3,)"},
         {{117, -1}}},
        {"16/0 source out of range",
         kWrite,
         16,
         0,
         R"({"index":0,"inputPort":7})",
         Answer::kRefused,
         {R"(\"inputPort\" must be a whole number from 0 to 6)"},
         16,
         0,
         R"({"index":0})",
         {R"("index":0,"inputPort":3,)"}},
        {"16/1 a stored view",
         kWrite,
         16,
         1,
         R"({"selIndex":2})",
         Answer::kReply,
         {},
         16,
         1,
         "{}",
         {R"({"index":2,"enable":true})", R"("selIndex":2})"},
         {{104, 24, 2}}},
        {"16/1 view out of range",
         kWrite,
         16,
         1,
         R"({"selIndex":10})",
         Answer::kRefused,
         {R"(\"selIndex\" must be a whole number from 0 to 9)"},
         16,
         1,
         "{}",
         {R"("selIndex":2})"}},
        {"16/2 PIP mode",
         kWrite,
         16,
         2,
         R"({"pipMode":3})",
         Answer::kReply,
         {},
         16,
         2,
         "{}",
         {R"("pipMode":3)"}},
        {"16/2 PIP off",
         kWrite,
         16,
         2,
         R"({"pipMode":0})",
         Answer::kReply,
         {},
         16,
         2,
         "{}",
         {R"("pipMode":0)"}},
        {"16/3 effect",
         kWrite,
         16,
         3,
         R"({"effectMode":4})",
         Answer::kReply,
         {},
         16,
         3,
         "{}",
         {R"("effectMode":4)"},
         {{120, 6}}},
        {"16/3 effect out of range",
         kWrite,
         16,
         3,
         R"({"effectMode":15})",
         Answer::kRefused,
         {R"(\"effectMode\" must be a whole number from 0 to 14)"},
         16,
         3,
         "{}",
         {R"("effectMode":4)"}},
        {"16/4", kWrite, 16, 4, "{}", Answer::kBare, {}},
        {"16/5", kWrite, 16, 5, "{}", Answer::kBare, {}},
        {"16/6", kWrite, 16, 6, "{}", Answer::kBare, {}},
        {"16/7", kWrite, 16, 7, "{}", Answer::kBare, {}},
        {"16/9", kWrite, 16, 9, "{}", Answer::kBare, {}},
        {"16/16", kWrite, 16, 16, "{}", Answer::kBare, {}},
        {"16/19 logo on",
         kWrite,
         16,
         19,
         R"({"enable":1,"x":100,"y":50,"resIndex":2})",
         Answer::kReply,
         {},
         16,
         19,
         "{}",
         {R"("enable":true,"x":100,"y":50,"resIndex":2})"},
         {{146, 16}, {146, 18}, {146, 0, 2}, {146, 6, 1}}},
        {"16/0 logo layer",
         kRead,
         16,
         0,
         R"({"index":10})",
         Answer::kReply,
         {R"("scaleX":100,"scaleY":50,"scaleW":64,"scaleH":32,)",
          R"("enable":true,"status":false)"}},
        {"16/19 logo off",
         kWrite,
         16,
         19,
         R"({"enable":0,"x":10,"y":20,"resIndex":2})",
         Answer::kReply,
         {},
         16,
         19,
         "{}",
         {R"("enable":false,"x":10,"y":20,"resIndex":2})"},
         {{146, 6, 0}}},
        {"16/19 logo picture out of range",
         kWrite,
         16,
         19,
         R"({"enable":1,"x":300,"y":300,"resIndex":11})",
         Answer::kRefused,
         {R"(\"resIndex\" must be a whole number from 0 to 10)"},
         16,
         19,
         "{}",
         {R"("enable":false,"x":10,"y":20,"resIndex":2})"}},
        {"16/20 background",
         kWrite,
         16,
         20,
         R"({"enable":1,"x":7,"y":8,"resIndex":3})",
         Answer::kReply,
         {},
         16,
         20,
         "{}",
         {R"("enable":true,"x":0,"y":0,"resIndex":3})"},
         {{147, 0, 3}, {147, 6, 1}}},
        // The background's size is not measured from its picture (it fills the output).
        {"16/0 background layer",
         kRead,
         16,
         0,
         R"({"index":12})",
         Answer::kReply,
         {R"({"scaleX":0,"scaleY":0,)", R"("index":12,"inputPort":0,"enable":true,)"}},
        // Switched on, the background would stay off: refused, and nothing changes.
        {"16/20 a background without its picture",
         kWrite,
         16,
         20,
         R"({"enable":1,"x":0,"y":0,"resIndex":4})",
         Answer::kRefused,
         {R"x("msg":"background picture 4 is missing (back4.png)")x"},
         16,
         20,
         "{}",
         {R"("enable":true,"x":0,"y":0,"resIndex":3})"}},
        {"16/21 a named format",
         kWrite,
         16,
         21,
         R"({"outputFormat":"1920x1080x50"})",
         Answer::kReply,
         {},
         16,
         6,
         "{}",
         {R"("outputFormat":"1920x1080x50")"},
         {{116, 0}}},
        {"16/21 a custom format",
         kWrite,
         16,
         21,
         R"({"outputFormat":"1280x720x60 CUSTOM"})",
         Answer::kReply,
         {},
         16,
         6,
         "{}",
         {R"("outputFormat":"1280x720x60 CUSTOM")"},
         {{116, 22}}},
        {"16/21 a format without its word is refused",
         kWrite,
         16,
         21,
         R"({"outputFormat":"1280x720x30"})",
         Answer::kRefused,
         {R"("msg":"unknown output format: one of 3840x2160x60, 3840x2160x50, 3840x2160x30, )"
          R"(1920x1080x60, 1920x1080x50, or WIDTHxHEIGHTxRATE CUSTOM","code":1})"},
         16,
         6,
         "{}",
         {R"("outputFormat":"1280x720x60 CUSTOM")"}},
        {"16/22 auto take",
         kWrite,
         16,
         22,
         R"({"type":[1]})",
         Answer::kReply,
         {},
         0,
         0,
         "{}",
         {},
         {{120, 0, -1, 0}}},
        {"16/22 cut",
         kWrite,
         16,
         22,
         R"({"type":[2]})",
         Answer::kReply,
         {},
         0,
         0,
         "{}",
         {},
         {{120, 0, -1, 1}}},
        {"16/22 manual take",
         kWrite,
         16,
         22,
         R"({"type":[3]})",
         Answer::kReply,
         {},
         0,
         0,
         "{}",
         {},
         {{120, 0, -1, 2}}},
        {"16/22 manual take end",
         kWrite,
         16,
         22,
         R"({"type":[4]})",
         Answer::kReply,
         {},
         0,
         0,
         "{}",
         {},
         {{120, 0, -1, 4}}},
        {"16/23 safe picture",
         kWrite,
         16,
         23,
         R"({"safeIndex":1})",
         Answer::kReply,
         {},
         16,
         23,
         "{}",
         {R"("safeIndex":1)"}},
        {"17/0 TAKE key",
         kWrite,
         17,
         0,
         R"({"keyValue":114,"keyStatus":1})",
         Answer::kReply,
         {},
         0,
         0,
         "{}",
         {},
         {{120, 0}}},
        {"17/0 a key value out of range",
         kWrite,
         17,
         0,
         R"({"keyValue":94,"keyStatus":1})",
         Answer::kRefused,
         {R"(\"keyValue\" must be a whole number from 95 to 114)"}},
        // The bar rests at its end first: leaving it starts the take and moves the alpha.
        {"17/1 T-bar at its end",
         kWrite,
         17,
         1,
         R"({"value":0})",
         Answer::kReply,
         {},
         0,
         0,
         "{}",
         {},
         {}},
        {"17/1 T-bar",
         kWrite,
         17,
         1,
         R"({"value":512})",
         Answer::kReply,
         {},
         0,
         0,
         "{}",
         {},
         {{120, 0, 0, 2}, {120, 8}}},
        {"21/0", kWrite, 21, 0, "{}", Answer::kBare, {}},
        {"32/2 custom keys",
         kWrite,
         32,
         2,
         R"({"key_0":5,"key_3":7,"key_9":2})",
         Answer::kReply,
         {},
         32,
         2,
         "{}",
         {R"("key_0":5,)", R"("key_3":7,)", R"("key_9":2})"}},

        // Reads of their own.
        {"3/0 network",
         kRead,
         3,
         0,
         "{}",
         Answer::kReply,
         {R"("ethType":"eth0")", R"("type":1)", R"("dhcp":)"}},
        {"3/48 device",
         kRead,
         3,
         48,
         "{}",
         Answer::kReply,
         {R"("devicename":"pemo_dax")", R"("currentSoftwareVersion":"2.39")",
          R"("upgrades":[],"standby":false)", R"("networkInterfaceType":1)"}},
        {"3/53 statistics",
         kRead,
         3,
         53,
         "{}",
         Answer::kReply,
         {R"("cpuOccupy":)", R"("memoriesOccupy":)", R"(KBps")", R"("powertime":)"}},
        {"3/55", kRead, 3, 55, "{}", Answer::kBare, {}},
        {"3/128", kRead, 3, 128, "{}", Answer::kBare, {}},
        {"3/54 ports",
         kRead,
         3,
         54,
         "{}",
         Answer::kReply,
         {R"("typeList":["HDMI 1","HDMI 2"])", R"("typeList":["SDI 2"])",
          R"("typeList":["NDI Decoder","UVC"])"}},
        {"8/0 disk without a disk",
         kRead,
         8,
         0,
         "{}",
         Answer::kReply,
         {R"("bit":["2Mbps","4Mbps","6Mbps","8Mbps","16Mbps","32Mbps"])", R"("isStart":false)"}},
        {"16/0 unknown layer", kRead, 16, 0, R"({"index":5})", Answer::kReply, {R"("data":{})"}},
        {"16/1 views",
         kRead,
         16,
         1,
         "{}",
         Answer::kReply,
         {R"("bankInfo":[{"index":0,"enable":)", R"("selIndex":)"}},
        {"16/4", kRead, 16, 4, "{}", Answer::kBare, {}},
        {"16/5", kRead, 16, 5, "{}", Answer::kBare, {}},
        {"16/9", kRead, 16, 9, "{}", Answer::kBare, {}},
        {"16/6 formats",
         kRead,
         16,
         6,
         "{}",
         Answer::kReply,
         {R"({"index":1,"format":"3840x2160x60"})", R"({"index":5,"format":"1920x1080x50"})"}},
        {"16/7 layers", kRead, 16, 7, "{}", Answer::kReply, {R"("layerIndex":3)"}},
        {"17/4", kRead, 17, 4, "{}", Answer::kBare, {}},
        {"21/0", kRead, 21, 0, "{}", Answer::kBare, {}},
        {"21/1", kRead, 21, 1, "{}", Answer::kBare, {}},
    };
    return table;
}

class CloudOpsProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(camera.ok());
        program.camera_set(0, camera.port());
        program.env_set("PEMO_PORT_10000", std::to_string(engine.port()));
        picture("fore2.png", kLogoWidth, kLogoHeight);
        picture("back3.png", kBackgroundWidth, kBackgroundHeight);
        ASSERT_TRUE(peer.ok()) << "no shared memory for the fake mixer peer";
        std::copy_n(kOpsSerial, sizeof peer.model().serial, peer.model().serial);
        peer.model().empty[kStoredView] = 0;
        peer.start();
        ASSERT_TRUE(cloud.ok());
        ASSERT_TRUE(program.start("opanel"));
        ASSERT_TRUE(cloud.wait_subscribed()) << cloud.broker().log() << program.output();
    }

    static constexpr int kLogoWidth = 64, kLogoHeight = 32;
    static constexpr int kBackgroundWidth = 48, kBackgroundHeight = 24;
    static constexpr int kStoredView = 2;

    void picture(const std::string& name, int width, int height) {
        const std::string path = program.dir().write(std::string(kPictures) + name, "");
        const std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0xFF2060A0);
        ASSERT_TRUE(lvgl_testkit::write_png(path, pixels.data(), width, height, width));
    }

    PanelProgram program;
    ProgramCloud cloud{program, kOpsSerial};
    FakeViscaCamera camera;
    // Takes what it is asked; every datagram kept.
    testing_support::FakeEnginePort engine{0, testing_support::FakeEnginePort::taking_answer};
    mixer_testing::FakeMixerPeer peer{program.root() + "/tmp"};
};

TEST_F(CloudOpsProgram, EveryCommandAnswersAndShowsItsEffect) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        peer.clear_received();
        const std::string answer = cloud.run(c.cmd, c.group, c.sub, c.json);
        ASSERT_FALSE(answer.empty()) << program.output();
        EXPECT_EQ(answer.back(), 'a');
        const std::string json = json_of(answer);
        if (c.answer == Answer::kBare) {
            EXPECT_EQ(json, "") << answer;
        } else {
            EXPECT_NE(json.find(std::string(R"("deviceUuid":"pemo_dax)") + kOpsSerial + R"(")"),
                      std::string::npos)
                << answer;
            const char* ending =
                c.answer == Answer::kRefused ? R"("code":1})" : R"("msg":"success","code":0})";
            EXPECT_NE(json.find(ending), std::string::npos) << answer;
        }
        for (const std::string& text : c.answer_has)
            EXPECT_NE(json.find(text), std::string::npos) << text << " in " << answer;
        for (const MixerFrame& f : c.mixer)
            EXPECT_TRUE(wait_until(
                [&] {
                    for (const auto& got : peer.received(f.cmd, f.sub))
                        if ((f.d1 < 0 || got.frame.d1 == f.d1) &&
                            (f.d2 < 0 || got.frame.d2 == f.d2))
                            return true;
                    return false;
                },
                kProgramWait))
                << int(f.cmd) << "/" << f.sub << " d1 " << f.d1 << " d2 " << f.d2;
        if (c.read_group != 0) {
            const std::string read = cloud.run(kRead, c.read_group, c.read_sub, c.read_json);
            for (const std::string& text : c.read_has)
                EXPECT_NE(read.find(text), std::string::npos) << text << " in " << read;
        }
    }
    // The push switched on sent the engine the destination list with the URL in use (the push
    // itself goes a second later, and the switch went off before that).
    EXPECT_TRUE(wait_until([&] { return engine.heard(R"("status":1)"); }, kProgramWait));
}

// Pixels of a home-screen input window (inputs 0-3 on the second row, 4 and 5 on the third) in
// a border colour: pure red, green or blue.
size_t border_pixels(const std::vector<uint32_t>& screen, int input) {
    constexpr int kWidth = 1920, kWindow = 480, kRow = 270, kFirstRow = 540;
    if (screen.empty()) return 0;
    const int x0 = (input % 4) * kWindow, y0 = kFirstRow + (input / 4) * kRow;
    size_t count = 0;
    for (int y = y0; y < y0 + kRow && y < 1080; ++y)
        for (int x = x0; x < x0 + kWindow; ++x) {
            const uint32_t rgb = screen[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFF;
            count += rgb == 0xFF0000 || rgb == 0x00FF00 || rgb == 0x0000FF;
        }
    return count;
}

// Commands whose effect is outside the mixer: the home screen, the stream URL file, the camera
// settings and the camera itself, the record answer, the network set-up, the user preferences,
// and the factory reset, which goes last.
TEST_F(CloudOpsProgram, ScreenFilesCamerasRecordNetworkAndFactoryReset) {
    // 16/0: the home screen frames the preview's new source, input 3, as it frames input 0 (on
    // the programme) from the start.
    constexpr size_t kFramed = 500;
    ASSERT_TRUE(
        wait_until([&] { return border_pixels(program.overlay(), 0) > kFramed; }, kProgramWait))
        << "input 0 framed at start";
    EXPECT_LT(border_pixels(program.overlay(), 3), kFramed);
    cloud.run(kWrite, 16, 0, R"({"index":0,"inputPort":3})");
    EXPECT_TRUE(
        wait_until([&] { return border_pixels(program.overlay(), 3) > kFramed; }, kProgramWait));

    // 1/6: the URLs are saved as the stream URL file, one a line.
    cloud.run(kWrite, 1, 6, R"({"deviceData":[{"url":"rtmp://cloud.example/live/one"}]})");
    const std::string urls = "root/run/media/udisk-mmcblk0p1/sddata/rtmp.ini";
    EXPECT_TRUE(wait_until([&] { return program.dir().exists(urls); }, kProgramWait));
    EXPECT_EQ(program.dir().read(urls),
              "rtmp://cloud.example/live/one\nrtmp://\nrtmp://\nrtmp://\n");

    // 18/2 on camera 0: tilt up, then stop. The source change above made input 3's camera
    // channel the PTZ page's current one; the command's camera index still decides.
    camera.clear_received();
    cloud.run(kWrite, 18, 2, R"({"keyValue":6,"keyStatus":1,"cameraIndex":0})");
    cloud.run(kWrite, 18, 2, R"({"keyValue":6,"keyStatus":0,"cameraIndex":0})");
    EXPECT_TRUE(wait_until([&] { return pan_tilt_drives(camera).size() >= 2; }, kProgramWait));
    if (pan_tilt_drives(camera).size() >= 2) {
        EXPECT_EQ(hex_of(pan_tilt_drives(camera).front()).substr(18), "03 01 FF");  // tilt up
        EXPECT_EQ(hex_of(pan_tilt_drives(camera).back()).substr(18), "03 03 FF");   // stop
    }

    // 18/1 points camera channel 1 at a second camera; the reply and the read show it, the
    // settings file is written, and a PTZ action on channel 1 reaches that camera.
    FakeViscaCamera second;
    ASSERT_TRUE(second.ok());
    const std::string settings = PanelProgram::data_file("Camera_Control.sav");
    const std::string before = program.dir().read(settings);
    const std::string port = std::to_string(second.port());
    // The reply names the index before the switches, the read after them.
    const std::string camera_json = R"("ipaddress":"127.0.0.1","port":)" + port +
                                    R"(,"cameraIndex":1,"btnEnable":1,"btnSpeed":9,)";
    const std::string camera_read = R"("ipaddress":"127.0.0.1","port":)" + port +
                                    R"(,"btnEnable":1,"btnSpeed":9,"cameraIndex":1,)";
    const std::string set = cloud.run(kWrite, 18, 1,
                                      R"({"cameraIndex":1,"ipaddress":"127.0.0.1","port":)" + port +
                                          R"(,"btnEnable":1,"btnSpeed":9})");
    EXPECT_NE(set.find(camera_json), std::string::npos) << set;
    const std::string read = cloud.run(kRead, 18, 0, R"({"cameraIndex":1})");
    EXPECT_NE(read.find(camera_read), std::string::npos) << read;
    EXPECT_TRUE(wait_until([&] { return program.dir().read(settings) != before; }, kProgramWait));
    cloud.run(kWrite, 18, 2, R"({"keyValue":9,"keyStatus":1,"cameraIndex":1})");
    EXPECT_TRUE(wait_until([&] { return !pan_tilt_drives(second).empty(); }, kProgramWait))
        << program.output();
    if (!pan_tilt_drives(second).empty()) {
        EXPECT_EQ(hex_of(pan_tilt_drives(second).front()).substr(18), "02 03 FF");  // pan right
    }

    // A settings write to camera 1 between actions changes nothing of where the next one goes:
    // disabled by it, camera 1 refuses its action; camera 0's action reaches camera 0 alone.
    cloud.run(kWrite, 18, 1,
              R"({"cameraIndex":1,"ipaddress":"127.0.0.1","port":)" + port +
                  R"(,"btnEnable":0,"btnSpeed":9})");
    const std::string refused =
        cloud.run(kWrite, 18, 2, R"({"keyValue":9,"keyStatus":1,"cameraIndex":1})");
    EXPECT_NE(refused.find(R"("msg":"camera 1 is not enabled","code":1)"), std::string::npos)
        << refused;
    const size_t second_drives = pan_tilt_drives(second).size();
    camera.clear_received();
    cloud.run(kWrite, 18, 2, R"({"keyValue":9,"keyStatus":1,"cameraIndex":0})");
    EXPECT_TRUE(wait_until(
        [&] {
            const auto drives = pan_tilt_drives(camera);
            return !drives.empty() && hex_of(drives.back()).substr(18) == "02 03 FF";
        },
        kProgramWait))
        << program.output();
    EXPECT_EQ(pan_tilt_drives(second).size(), second_drives);

    // 8/1 without a disk: the bare acknowledgement, then the record answer refuses the start with
    // its reason (one order for every record request); nothing reaches the engine.
    const size_t mark = cloud.peer().received().size();
    const std::string record = cloud.run(kWrite, 8, 1, R"({"isStart":true})");
    EXPECT_EQ(record.size(), kLinkFrameTextSize + 1) << record;
    std::string refusal;
    EXPECT_TRUE(wait_until(
        [&] {
            for (const std::string& m : cloud.received_since(mark))
                if (m.find(R"("msg":"record failed: no USB disk","code":4})") != std::string::npos)
                    refusal = m;
            return !refusal.empty();
        },
        kProgramWait))
        << program.output();
    EXPECT_FALSE(engine.heard(R"("isStart":true)"));

    // 8/1 with a disk: the bare acknowledgement at once, the engine told to record, and the
    // record answer once the engine took the start.
    program.dir().write("root/sys/block/sda/dev", "8:0\n");
    program.dir().write("root/etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw,relatime 0 0\n");
    program.dir().write("root/run/media/udisk-sda1/.keep", "");
    EXPECT_TRUE(wait_until(
        [&] { return cloud.run(kRead, 8, 0, "{}").find(R"("capacity":0,)") == std::string::npos; },
        kProgramWait))
        << "the disk is seen";
    const size_t started = cloud.peer().received().size();
    const std::string start = cloud.run(kWrite, 8, 1, R"({"isStart":true})");
    EXPECT_EQ(start.size(), kLinkFrameTextSize + 1) << start;
    EXPECT_TRUE(wait_until([&] { return engine.heard(R"("isStart":true)"); }, kProgramWait));
    EXPECT_TRUE(wait_until(
        [&] {
            for (const std::string& m : cloud.received_since(started))
                if (m.rfind("<F", 0) == 0 && m.find(R"("msg":"success")") != std::string::npos)
                    return true;
            return false;
        },
        kProgramWait));

    // A group the device does not know gets no answer: the next command's answer comes first.
    const size_t unknown = cloud.peer().received().size();
    ASSERT_TRUE(cloud.peer().publish("edge_sub/" + cloud.client_id(),
                                     ProgramCloud::command(kWrite, 99, 0, "{}", 200)));
    EXPECT_FALSE(cloud.run(kWrite, 3, 129, "{}").empty());
    for (const std::string& m : cloud.received_since(unknown)) {
        LinkFrame f{};
        if (m.size() >= kLinkFrameTextSize) frame_hex_decode(m.data(), f);
        EXPECT_NE(f.d0, 99) << m;
    }

    // 3/0 clears the stored addresses and sets the network up again; with the carrier down the
    // read gives the stored ones.
    const std::string commands = "root/tmp/host-commands.log";
    const size_t commands_before = program.dir().read(commands).size();
    cloud.run(kWrite, 3, 0, "{}");
    EXPECT_TRUE(wait_until(
        [&] {
            return program.dir().read(commands).find("ifconfig eth0", commands_before) !=
                   std::string::npos;
        },
        kProgramWait))
        << program.dir().read(commands);
    program.dir().write("root/sys/class/net/eth0/carrier", "0\n");
    const std::string network = cloud.run(kRead, 3, 0, "{}");
    EXPECT_NE(network.find(R"("gateway":"0.0.0.0","ipaddress":"0.0.0.0","netmask":"0.0.0.0")"),
              std::string::npos)
        << network;

    // 3/49: the language is stored in the user preferences.
    const std::string prefs = PanelProgram::data_file("UserPref.sav");
    const std::string prefs_before = program.dir().read(prefs);
    cloud.run(kWrite, 3, 49, R"({"language":1})");
    EXPECT_TRUE(
        wait_until([&] { return program.dir().read(prefs) != prefs_before; }, kProgramWait));

    // 3/50: a bare acknowledgement, then the factory settings: the custom keys and the fan
    // as they were at the first start.
    const std::string keys = cloud.run(kRead, 32, 2, "{}");
    cloud.run(kWrite, 32, 2, R"({"key_0":9,"key_1":9})");
    cloud.run(kWrite, 3, 16, R"({"index":7})");
    const std::string reset = cloud.run(kWrite, 3, 50, "{}");
    EXPECT_EQ(reset.size(), kLinkFrameTextSize + 1) << reset;
    EXPECT_TRUE(wait_until([&] { return json_of(cloud.run(kRead, 32, 2, "{}")) == json_of(keys); },
                           kProgramWait))
        << keys;
    EXPECT_NE(cloud.run(kRead, 3, 16, "{}").find(R"("index":0,)"), std::string::npos);
    EXPECT_TRUE(program.process().running());
}

}  // namespace
