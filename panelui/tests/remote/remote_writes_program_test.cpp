// Writes through the running control program's remote port, with the state read back: what a
// write gives a meaning is taken (a layer switched without its picture, a read's answer written
// back, a logo position from before the output shrank, a camera without a speed, audio items the
// write skips, any output index, an empty list, the fan without a number, list items beyond those
// it uses), and what cannot happen is refused with its reason and changes nothing (a layer without
// its picture file, a port the input does not have, the USB camera in use by the other input, a
// PTZ action for a camera that is not enabled, read at a fake VISCA camera). A format change is
// refused while the engine records and taken once it answered the stop; a stop of the program
// answers the request that waits for the engine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/link_frame.h"
#include "panelui/cloud/board_header.h"
#include "panelui/tests/support/fake_engine_port.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/remote_pc.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;
using namespace panel_testing;

namespace {

constexpr uint8_t kWrite = 0xE0;
constexpr uint8_t kRead = 0xE1;
constexpr int kTakeEnd = 4;  // the mixer's take type of a manual take's end
// The SD card's data folder: the pictures and the stream URL file.
constexpr const char* kPictures = "root/run/media/udisk-mmcblk0p1/sddata/";
const std::string kStored = "rtmp://127.0.0.1:1935/live/stored";

using Pc = RemotePc;

struct MixerFrame {
    uint8_t cmd;
    int sub, d1, d2;  // -1: any
};

// One write (group 0: none) and its answer, then a read and what its answer holds.
struct Step {
    const char* what;
    uint8_t group, sub;
    std::string json;
    int code;         // the write's answer code
    std::string msg;  // its "msg"
    uint8_t read_group, read_sub;
    std::string read_json;
    std::vector<std::string> read_has;
    std::vector<MixerFrame> mixer = {};  // frames the mixer peer must receive
    const char* printed = nullptr;       // a line the program prints
};

class RemoteWritesProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        program.env_set("PEMO_PORT_1000", std::to_string(port));
        program.env_set("PEMO_PORT_10000", std::to_string(engine.port()));
        picture("fore2.png", 64, 32);
        picture("back3.png", 48, 24);
        // The destinations the card stores from before the start.
        program.dir().write(std::string(kPictures) + "rtmp.ini", kStored + "a\n" + kStored + "b\n");
        ASSERT_TRUE(peer.ok()) << "no shared memory for the fake mixer peer";
        // The mixer shows the background, as a fresh card's views say.
        peer.model().overlay[1][6][0] = 1;
        peer.start();
        ASSERT_TRUE(program.start("wpanel"));
        ASSERT_TRUE(pc.wait_started()) << program.output();
        // The remote port answers while the program still asks the mixer for its state; the
        // writes below judge the state the program took up. Its last question is the chroma key.
        ASSERT_TRUE(wait_until([&] { return !peer.received(241, 180).empty(); }, kProgramWait))
            << program.output();
    }

    void picture(const std::string& name, int width, int height) {
        const std::string path = program.dir().write(std::string(kPictures) + name, "");
        const std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0xFF2060A0);
        ASSERT_TRUE(lvgl_testkit::write_png(path, pixels.data(), width, height, width));
    }

    // The "data" object of a read's answer, as text.
    std::string data_of(uint8_t group, uint8_t sub, const std::string& json = "{}") {
        const std::string answer = pc.ask(kRead, group, sub, json);
        const size_t at = answer.find("{\"data\":");
        const size_t end = answer.find(",\"deviceUuid\"");
        if (at == std::string::npos || end == std::string::npos) return "";
        return answer.substr(at + 8, end - at - 8);
    }

    const int port = free_udp_port();
    PanelProgram program;
    // Takes the format changes, which are answered once the engine answered them.
    testing_support::FakeEnginePort engine{0, testing_support::FakeEnginePort::taking_answer};
    mixer_testing::FakeMixerPeer peer{program.root() + "/tmp"};
    Pc pc{port};
};

// A read's own answer written back as a write is taken and changes nothing: the logo and the
// background before any picture was chosen ("resIndex" 0; the mixer shows the background).
TEST_F(RemoteWritesProgram, ReadsWrittenBackAreTaken) {
    for (const uint8_t sub : {19, 20}) {
        SCOPED_TRACE(sub == 19 ? "logo" : "background");
        const std::string read = data_of(16, sub);
        ASSERT_NE(read.find(R"("resIndex":0)"), std::string::npos) << read << program.output();
        const std::string answer = pc.ask(kWrite, 16, sub, read);
        EXPECT_NE(answer.find(R"("msg":"success","code":0})"), std::string::npos) << answer;
        EXPECT_EQ(data_of(16, sub), read);
    }
}

TEST_F(RemoteWritesProgram, WritesTakeWhatTheyMeanAndRefuseWhatCannotHappen) {
    const std::string url = "rtmp://127.0.0.1:1935/live/";
    const std::string five_urls = R"({"deviceData":[{"url":")" + url + R"(a"},{"url":")" + url +
                                  R"(b"},{"url":")" + url + R"(c"},{"url":")" + url +
                                  R"(d"},{"url":")" + url + R"(e"}]})";
    const std::vector<Step> steps = {
        // The background.
        {"background on with picture 3",
         16,
         20,
         R"({"enable":true,"x":0,"y":0,"resIndex":3})",
         0,
         "success",
         16,
         20,
         "{}",
         {R"({"enable":true,"x":0,"y":0,"resIndex":3})"},
         {{147, 0, 3, -1}, {147, 6, 1, -1}}},
        {"background off without a picture",
         16,
         20,
         R"({"enable":false})",
         0,
         "success",
         16,
         20,
         "{}",
         {R"({"enable":false,"x":0,"y":0,"resIndex":3})"},
         {{147, 6, 0, -1}}},
        {"background on with a picture whose file is missing",
         16,
         20,
         R"({"enable":true,"resIndex":4})",
         1,
         "background picture 4 is missing (back4.png)",
         16,
         20,
         "{}",
         {R"({"enable":false,"x":0,"y":0,"resIndex":3})"}},
        {"background on, its picture kept",
         16,
         20,
         R"({"enable":1})",
         0,
         "success",
         16,
         20,
         "{}",
         {R"({"enable":true,"x":0,"y":0,"resIndex":3})"}},
        // The logo, and its position read back after the output shrank.
        {"a 3840 x 2160 output",
         16,
         21,
         R"({"outputFormat":"3840x2160x60"})",
         0,
         "success",
         16,
         6,
         "{}",
         {R"("outputFormat":"3840x2160x60")"}},
        // The logo's size is its picture's once the picture was chosen.
        {"logo on with picture 2",
         16,
         19,
         R"({"enable":true,"x":100,"y":50,"resIndex":2})",
         0,
         "success",
         16,
         19,
         "{}",
         {R"({"enable":true,"x":100,"y":50,"resIndex":2})"},
         {{146, 0, 2, -1}, {146, 6, 1, -1}}},
        {"logo on at x 3000",
         16,
         19,
         R"({"enable":true,"x":3000,"y":50,"resIndex":2})",
         0,
         "success",
         16,
         19,
         "{}",
         {R"({"enable":true,"x":3000,"y":50,"resIndex":2})"}},
        {"the output shrinks to 1280 x 720",
         16,
         21,
         R"({"outputFormat":"1280x720x60 CUSTOM"})",
         0,
         "success",
         16,
         19,
         "{}",
         {R"({"enable":true,"x":3000,"y":50,"resIndex":2})"}},
        {"the logo read written back: placed within the output",
         16,
         19,
         R"({"enable":true,"x":3000,"y":50,"resIndex":2})",
         0,
         "success",
         16,
         19,
         "{}",
         {R"({"enable":true,"x":1216,"y":50,"resIndex":2})"}},
        {"logo on with a picture whose file is missing",
         16,
         19,
         R"({"enable":true,"x":0,"y":0,"resIndex":7})",
         1,
         "logo picture 7 is missing (fore7.png)",
         16,
         19,
         "{}",
         {R"({"enable":true,"x":1216,"y":50,"resIndex":2})"}},
        {"logo off, as read",
         16,
         19,
         R"({"enable":false,"x":1216,"y":50,"resIndex":2})",
         0,
         "success",
         16,
         19,
         "{}",
         {R"({"enable":false,"x":1216,"y":50,"resIndex":2})"}},
        // A picture chosen ahead of its file takes no room: the position is kept as written,
        // never placed against the size of the picture shown before.
        {"logo off, choosing a picture whose file is missing",
         16,
         19,
         R"({"enable":false,"x":100,"y":50,"resIndex":7})",
         0,
         "success",
         16,
         19,
         "{}",
         {R"({"enable":false,"x":100,"y":50,"resIndex":7})"}},
        // A camera without a speed, or with 0, keeps its speed.
        {"camera without a speed",
         18,
         1,
         R"({"cameraIndex":1,"ipaddress":"10.0.0.9","port":52381,"btnEnable":1})",
         0,
         "success",
         18,
         0,
         R"({"cameraIndex":1})",
         {R"("ipaddress":"10.0.0.9","port":52381,"btnEnable":1,"btnSpeed":13,)"}},
        {"camera with speed 0",
         18,
         1,
         R"({"cameraIndex":1,"ipaddress":"10.0.0.8","port":52381,"btnEnable":0,"btnSpeed":0})",
         0,
         "success",
         18,
         0,
         R"({"cameraIndex":1})",
         {R"("ipaddress":"10.0.0.8","port":52381,"btnEnable":0,"btnSpeed":13,)"}},
        // Audio items the write skips, and items beyond those it uses.
        {"audio inputs without an index or with a negative one skipped",
         3,
         33,
         R"({"audiInfoIn":[{"voiceValue":50},{"audioIndex":-1,"voiceValue":60},)"
         R"({"audioIndex":2,"voiceValue":70}]})",
         0,
         "success",
         3,
         32,
         "{}",
         {R"({"audioIndex":2,"enable":true,"voiceValue":70,)"}},
        {"seven audio inputs: the first six applied",
         3,
         33,
         R"({"audiInfoIn":[{"audioIndex":0,"voiceValue":11},{"audioIndex":1,"voiceValue":12},)"
         R"({"audioIndex":2,"voiceValue":13},{"audioIndex":3,"voiceValue":14},)"
         R"({"audioIndex":4,"voiceValue":15},{"audioIndex":5,"voiceValue":16},)"
         R"({"audioIndex":0,"voiceValue":99}]})",
         0,
         "success",
         3,
         32,
         "{}",
         {R"({"audioIndex":0,"enable":true,"voiceValue":11,)",
          R"({"audioIndex":5,"enable":true,"voiceValue":16,)"}},
        {"an audio output lacking its level skipped",
         3,
         33,
         R"({"audioInfoOut":[{"audioIndex":9},{"audioIndex":10,"voiceValue":30}]})",
         0,
         "success",
         3,
         32,
         "{}",
         {R"({"audioIndex":10,"voiceValue":30})"},
         {},
         "Missing required field in audioOut[0]"},
        {"an audio output of index 3 sets the output level",
         3,
         33,
         R"({"audioInfoOut":[{"audioIndex":3,"voiceValue":42}]})",
         0,
         "success",
         3,
         32,
         "{}",
         {R"("audioInfoOut":[{"audioIndex":9,"voiceValue":42},)"}},
        {"an empty list changes nothing",
         3,
         33,
         R"({"audioInfoOut":[]})",
         0,
         "success",
         3,
         32,
         "{}",
         {R"("audioInfoOut":[{"audioIndex":9,"voiceValue":42},)"}},
        {"items with an index and no value skipped, the others applied",
         3,
         33,
         R"({"audiInfoIn":[{"audioIndex":2},{"audioIndex":1,"voiceValue":35}],)"
         R"("audioInfoOut":[{"audioIndex":3},{"audioIndex":9,"voiceValue":20}]})",
         0,
         "success",
         3,
         32,
         "{}",
         {R"({"audioIndex":1,"enable":true,"voiceValue":35,)",
          R"({"audioIndex":2,"enable":true,"voiceValue":13,)",
          R"("audioInfoOut":[{"audioIndex":9,"voiceValue":20},)"}},
        // The fan: a number below 1, or none, is automatic control.
        {"fan speed 30 %",
         3,
         16,
         R"({"index":3})",
         0,
         "success",
         3,
         16,
         "{}",
         {R"({"index":3,"mcu":30})"}},
        {"fan without a number: automatic",
         3,
         16,
         "{}",
         0,
         "success",
         3,
         16,
         "{}",
         {R"({"index":0,)"}},
        {"a take of two types: the first",
         16,
         22,
         R"({"type":[2,1]})",
         0,
         "success",
         0,
         0,
         "",
         {},
         {{120, 0, -1, 1}}},
        {"five destinations: the fifth ignored",
         1,
         6,
         five_urls,
         0,
         "success",
         1,
         1,
         "{}",
         {R"({"index":3,"url":")" + url + R"(d","status":0,"defaultZelRtmp":false}],)"}},
        // A destination list with an item that holds no text is refused whole: the stored list
        // stays, the fifth item of the list before included as ignored.
        {"a destination that is a number",
         1,
         6,
         R"({"deviceData":[{"url":")" + url + R"(x"},{"url":7}]})",
         1,
         "url 2 is not a text",
         1,
         1,
         "{}",
         {R"({"index":0,"url":")" + url + R"(a",)", R"({"index":1,"url":")" + url + R"(b",)"}},
        {"a destination without its url",
         1,
         6,
         R"({"deviceData":[{"url":")" + url + R"(x"},{"url":""},{}]})",
         1,
         "url 3 is missing",
         1,
         1,
         "{}",
         {R"({"index":2,"url":")" + url + R"(c",)"}},
        // Ports.
        {"a second port for IN 3",
         3,
         54,
         R"({"index":2,"portType":1})",
         1,
         "IN 3 has only one port (SDI 1)",
         3,
         54,
         "{}",
         {R"({"index":2,"portType":0,)"}},
        {"the USB camera for IN 6",
         3,
         54,
         R"({"index":5,"portType":1})",
         0,
         "success",
         3,
         54,
         "{}",
         {R"({"index":5,"portType":1,)"}},
        {"the USB camera for IN 5 while IN 6 holds it",
         3,
         54,
         R"({"index":4,"portType":1})",
         1,
         "the USB camera is in use by IN 6",
         3,
         54,
         "{}",
         {R"({"index":4,"portType":0,)", R"({"index":5,"portType":1,)"}},
        // The INPUT screen is not shown: the mixer gets the port and the HDMI pair all the same.
        {"IN 2's second connector",
         3,
         54,
         R"({"index":1,"portType":1})",
         0,
         "success",
         3,
         54,
         "{}",
         {R"({"index":1,"portType":1,)"},
         {{119, 74, 1, 1}, {119, 75, 1, -1}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        peer.clear_received();
        const std::string answer = pc.ask(kWrite, step.group, step.sub, step.json);
        ASSERT_FALSE(answer.empty()) << program.output();
        EXPECT_NE(
            answer.find(R"("msg":")" + step.msg + R"(","code":)" + std::to_string(step.code) + "}"),
            std::string::npos)
            << answer;
        for (const MixerFrame& f : step.mixer)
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
        if (step.printed) {
            EXPECT_TRUE(
                wait_until([&] { return program.output().find(step.printed) != std::string::npos; },
                           kProgramWait))
                << step.printed;
        }
        if (step.read_group == 0) continue;
        const std::string read = data_of(step.read_group, step.read_sub, step.read_json);
        for (const std::string& text : step.read_has)
            EXPECT_NE(read.find(text), std::string::npos) << text << " in " << read;
    }
    // A read of a camera the device has not is refused, not answered with camera 1's data.
    const std::string camera = pc.ask(kRead, 18, 0, R"({"cameraIndex":9})");
    EXPECT_NE(camera.find(R"(must be a whole number from 0 to 8","code":1})"), std::string::npos)
        << camera;
    EXPECT_TRUE(program.process().running()) << program.output();
}

// The T-bar from the remote, at the running program: a value at the end where the bar rests, and
// a bar brought back to the end it left, take nothing; leaving one end and reaching the other
// takes once (the mixer's manual take ends, 120/0 with 4, are counted). Where a step's count is
// checked, two of the mixer's status queries (every 3 s) have come since its value: every timer
// the value armed (the T-bar-mode exit, the take's end 550 ms later) has run by then.
TEST_F(RemoteWritesProgram, TbarTakesOnlyWhenTheBarReachesTheOtherEnd) {
    const auto count = [&](uint8_t cmd, int sub, int d1, int d2) {
        int n = 0;
        for (const auto& f : peer.received(cmd, sub))
            if (f.frame.d1 == d1 && (d2 < 0 || f.frame.d2 == d2)) ++n;
        return n;
    };
    struct Step {
        int value;
        int takes;  // all takes so far, once the value's timers ran (-1: not checked)
    };
    const Step steps[] = {
        {0, 0}, {0, 0}, {512, -1}, {0, 0}, {1024, 1}, {1024, 1}, {0, 2},
    };
    peer.clear_received();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        const int queries = count(241, 10, 0, -1);
        const std::string answer =
            pc.ask(kWrite, 17, 1, R"({"value":)" + std::to_string(step.value) + "}");
        EXPECT_NE(answer.find(R"("code":0})"), std::string::npos) << answer;
        if (step.takes < 0) continue;
        ASSERT_TRUE(wait_until([&] { return count(241, 10, 0, -1) >= queries + 2; }, kProgramWait))
            << program.output();
        EXPECT_EQ(count(120, 0, 0, kTakeEnd), step.takes);
    }
    EXPECT_TRUE(program.process().running()) << program.output();
}

// A PTZ action is answered success only when it went to the camera: camera 2 pointed at a fake
// VISCA camera but not enabled refuses it with the reason and sends nothing; enabled, the same
// action reaches the camera. (Requests are handled in order, so anything the refused one sent
// would have come before the accepted one's drive.)
TEST_F(RemoteWritesProgram, PtzActionsReachOnlyEnabledCamerasAndARefusalSaysWhy) {
    FakeViscaCamera camera;
    ASSERT_TRUE(camera.ok());
    const std::string settings = R"({"cameraIndex":1,"ipaddress":"127.0.0.1","port":)" +
                                 std::to_string(camera.port()) + R"(,"btnEnable":)";
    const std::string pan_right = R"({"keyValue":9,"keyStatus":1,"cameraIndex":1})";
    struct Case {
        const char* what;
        const char* enable;
        std::string answer;  // the 18/2 answer's end
    };
    const Case cases[] = {
        {"not enabled", "0", R"("msg":"camera 1 is not enabled","code":1})"},
        {"enabled", "1", R"("msg":"success","code":0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string set = pc.ask(kWrite, 18, 1, settings + c.enable + "}");
        ASSERT_NE(set.find(R"("msg":"success","code":0})"), std::string::npos) << set;
        const std::string answer = pc.ask(kWrite, 18, 2, pan_right);
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    }
    ASSERT_TRUE(wait_until([&] { return !pan_tilt_drives(camera).empty(); }, kProgramWait))
        << program.output();
    const std::vector<Bytes> drives = pan_tilt_drives(camera);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(hex_of(drives[0]).substr(18), "02 03 FF");  // pan right
    EXPECT_TRUE(wait_until(
        [&] {
            return program.output().find(
                       "remote write E0 12 02 refused: camera 1 is not enabled") !=
                   std::string::npos;
        },
        kProgramWait));
}

// A board firmware block as a PC sends it: the 0x9A frame with the block number, the 1024 bytes
// and their sum byte (`sum_add` added to the right sum; `cut` bytes left off the end).
std::string firmware_block(uint16_t number, const std::string& data, uint8_t sum_add, size_t cut) {
    uint8_t sum = sum_add;
    for (char c : data)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    LinkFrame frame{
        0, 7, 0x9A, 0xA0, 0, static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8),
        0};
    const LinkFrameText text = frame_text(frame, 'T');
    const std::string block = data + std::string(1, static_cast<char>(sum));
    return std::string(text.data(), text.size()) + block.substr(0, block.size() - cut);
}

// Block 0 of a board firmware file: the 128-byte header (the board firmware kind, the data size,
// the device) and 896 data bytes.
std::string firmware_first_block(uint32_t data_size, uint8_t device) {
    std::string data(1024, '\x5A');
    std::memcpy(&data[0], kBoardKindIds[0], kBoardKindIdBytes);
    data[48] = static_cast<char>(data_size >> 24);
    data[49] = static_cast<char>(data_size >> 16);
    data[50] = static_cast<char>(data_size >> 8);
    data[51] = static_cast<char>(data_size);
    data[52] = static_cast<char>(device);
    return data;
}

// Each event a PC can cause that the person at the terminal should hear of has its line in the
// appliance's story: a factory reset, a request whose payload is too long, a board firmware block
// without its right sum (one short, one with a wrong sum), and a board firmware that no board
// takes (a device no board has, a data size above the largest). The long payload goes last: what
// follows it within its 2 s is discarded with it.
TEST_F(RemoteWritesProgram, TheStoryTellsWhatThePcCaused) {
    const struct {
        const char* what;
        std::function<void()> cause;
        const char* told;
    } events[] = {
        {"a factory reset", [&] { pc.send(kWrite, 3, 50, "{}"); },
         "panelui: factory reset: the settings are back to their defaults"},
        {"a firmware block with a wrong sum",
         [&] { pc.send_raw(firmware_block(3, std::string(1024, 'x'), 1, 0)); },
         "panelui: board firmware block refused: its sum byte is wrong"},
        {"a firmware block without its sum byte",
         [&] { pc.send_raw(firmware_block(4, std::string(1024, 'y'), 0, 1)); },
         "panelui: board firmware block refused: its sum byte is missing"},
        {"a firmware block short of its bytes",
         [&] { pc.send_raw(firmware_block(5, std::string(1024, 'z'), 0, 100)); },
         "panelui: board firmware block refused: it came short of its 1024 bytes and sum"},
        {"a board firmware for a device no board has",
         [&] { pc.send_raw(firmware_block(0, firmware_first_block(896, 250), 0, 0)); },
         "panelui: board firmware refused: no board here takes device id 250"},
        {"a board firmware larger than any",
         [&] { pc.send_raw(firmware_block(0, firmware_first_block(0x400000, 0), 0, 0)); },
         "panelui: board firmware refused: its data size is above 4194176 bytes"},
        {"a payload longer than 4096 bytes",
         [&] { pc.send_raw(ProgramCloud::command(kWrite, 16, 21, std::string(5000, ' '), 9)); },
         "panelui: remote command E0 refused: its payload is longer than 4096 bytes"},
    };
    const std::string story_path = program.root() + "/tmp/appliance.log";
    for (const auto& e : events) {
        SCOPED_TRACE(e.what);
        e.cause();
        EXPECT_TRUE(wait_until(
            [&] {
                std::ifstream in(story_path);
                const std::string story((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
                return story.find(e.told) != std::string::npos;
            },
            kProgramWait))
            << e.told << "\n"
            << program.output();
    }
    EXPECT_TRUE(program.process().running()) << program.output();
}

// A PTZ refusal names the camera by the PC's own "cameraIndex": 0 is the first camera, 8 stands
// for every camera and takes no PTZ command.
TEST_F(RemoteWritesProgram, APtzRefusalNamesTheCameraAsThePcNumbersIt) {
    ASSERT_NE(pc.ask(kWrite, 18, 1,
                     R"({"cameraIndex":0,"ipaddress":"127.0.0.1","port":52381,"btnEnable":0})")
                  .find(R"("code":0)"),
              std::string::npos);
    const struct {
        int index;
        const char* msg;
    } cases[] = {
        {0, "camera 0 is not enabled"},
        {8, "camera 8 (every camera) takes no PTZ commands"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const std::string answer =
            pc.ask(kWrite, 18, 2,
                   R"({"keyValue":9,"keyStatus":1,"cameraIndex":)" + std::to_string(c.index) + "}");
        EXPECT_NE(answer.find(std::string(R"("msg":")") + c.msg + R"(","code":1)"),
                  std::string::npos)
            << answer;
    }
}

// Factory resets asked one after the other, by every road a PC has and twice by one, are separate
// requests: the story tells each one, none merged into a count with the one before.
TEST_F(RemoteWritesProgram, EachFactoryResetHasItsOwnStoryLine) {
    const struct {
        const char* road;
        std::function<void()> ask;
    } resets[] = {
        {"E0 03 32", [&] { pc.send(kWrite, 3, 50, "{}"); }},
        {"68 06", [&] { pc.frame(0x68, 0x06, 0); }},
        {"E0 03 32 again", [&] { pc.send(kWrite, 3, 50, "{}"); }},
    };
    const std::string told = "panelui: factory reset: the settings are back to their defaults";
    size_t asked = 0;
    std::string story;
    for (const auto& r : resets) {
        SCOPED_TRACE(r.road);
        r.ask();
        ++asked;
        EXPECT_TRUE(wait_until(
            [&] {
                story = program.dir().read("root/tmp/appliance.log");
                return occurrences(story, told) == asked;
            },
            kProgramWait))
            << story;
    }
    EXPECT_EQ(story.find(told + " ("), std::string::npos) << "a reset counted with another";
}

// A sandboxed control program with a mixer peer, a USB disk and the engine the test gives it.
struct RecordSandbox {
    explicit RecordSandbox(FakeEnginePort::Responder engine_answers)
        : engine(0, std::move(engine_answers)) {
        program.env_set("PEMO_PORT_1000", std::to_string(port));
        program.env_set("PEMO_PORT_10000", std::to_string(engine.port()));
        program.dir().write("root/sys/block/sda/dev", "8:0\n");
        program.dir().write("root/etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
        program.dir().write("root/run/media/udisk-sda1/.keep", "");
    }
    bool start() {
        return peer.ok() && (peer.start(), program.start("rpanel")) && pc.wait_started();
    }
    const int port = free_udp_port();
    PanelProgram program;
    FakeEnginePort engine;
    mixer_testing::FakeMixerPeer peer{program.root() + "/tmp"};
    Pc pc{port};
};

std::string code_and_msg(const std::string& answer) {
    const size_t at = answer.find("\"msg\":");
    return at == std::string::npos ? answer : answer.substr(at);
}

// The output format follows what the engine records, not the REC indicator: refused from the
// record start until the engine answered the stop, and taken at once afterwards, while the REC
// indicator still shows the recording's files being finished.
TEST(RemoteFormatProgram, AFormatChangeWaitsForTheEnginesRecordingOnly) {
    // An engine that records between a start and a stop switch and reports so when asked.
    std::atomic<bool> recording{false};
    RecordSandbox box([&recording](const LinkFrame& f) {
        const bool set = f.cmd == 0xE0;
        if (set && f.d0 == 8 && f.d1 == 1) recording = !recording;
        if (set && ((f.d0 == 8 && f.d1 == 1) || (f.d0 == 1 && f.d1 == 0)))
            return FakeEnginePort::json_answer(f,
                                               R"({"code":"0","deviceUuid":"X","msg":"success"})");
        if (f.cmd == 0xE1 && f.d0 == 8 && f.d1 == 0)
            return FakeEnginePort::json_answer(
                f, std::string(R"({"isStart":")") + (recording ? "true" : "false") +
                       R"(","timeDuration":"1","deviceUuid":"X","msg":"success"})");
        return FakeEnginePort::bare_ack(f);
    });
    ASSERT_TRUE(box.start()) << box.program.output();
    Pc& pc = box.pc;
    // The disk scan may not have found the disk yet: a start without it is refused at once.
    std::string started;
    ASSERT_TRUE(wait_until(
        [&] {
            started = pc.ask(kWrite, 8, 1, R"({"isStart":true})");
            return started.find("no USB disk") == std::string::npos;
        },
        kProgramWait));
    EXPECT_EQ(code_and_msg(started), R"("msg":"success","code":1})") << started;

    struct Step {
        const char* what;
        uint8_t group, sub;
        const char* json;
        const char* answer;
    };
    const Step steps[] = {
        {"format while recording", 16, 21, R"({"outputFormat":"1280x720x30 CUSTOM"})",
         R"("msg":"Recording active! Stop first.","code":4})"},
        {"stop", 8, 1, R"({"isStart":false})", R"("msg":"success","code":0})"},
        {"format once the stop was answered", 16, 21, R"({"outputFormat":"1280x720x30 CUSTOM"})",
         R"("msg":"success","code":0})"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string answer = pc.ask(kWrite, step.group, step.sub, step.json);
        EXPECT_EQ(code_and_msg(answer), step.answer) << answer << box.program.output();
    }
    // A custom name written otherwise than the format prints it is no name: refused, nothing set.
    const std::string loose = pc.ask(kWrite, 16, 21, R"({"outputFormat":"1280x720x60CUSTOM"})");
    EXPECT_NE(loose.find("unknown output format"), std::string::npos) << loose;
    const std::string formats = pc.ask(kRead, 16, 6, "{}");
    EXPECT_NE(formats.find(R"("outputFormat":"1280x720x30 CUSTOM")"), std::string::npos) << formats;
    EXPECT_TRUE(box.program.process().running()) << box.program.output();
}

// An engine that takes its time over a stop (closing the files) and already reports no recording
// meanwhile: the PC's stop is answered once the engine answered it, so the first format change
// sent right after that answer is taken, never refused "Recording active! Stop first.".
TEST(RemoteFormatProgram, TheFirstFormatChangeAfterTheStopsAnswerIsTaken) {
    std::mutex lock;
    bool recording = false;
    // The stop's answer, held back until two record polls came after the stop (a pass of the
    // control program ran meanwhile).
    std::string held_stop;
    int polls_since_stop = 0;
    RecordSandbox box([&](const LinkFrame& f) {
        std::lock_guard<std::mutex> hold(lock);
        const std::string ok = R"({"code":"0","deviceUuid":"X","msg":"success"})";
        if (f.cmd == 0xE0 && f.d0 == 8 && f.d1 == 1) {
            if (!recording) {
                recording = true;
                return FakeEnginePort::json_answer(f, ok);
            }
            recording = false;
            held_stop = FakeEnginePort::json_answer(f, ok);
            polls_since_stop = 0;
            return std::string();
        }
        if (f.cmd == 0xE0 && f.d0 == 1 && f.d1 == 0) return FakeEnginePort::json_answer(f, ok);
        if (f.cmd == 0xE1 && f.d0 == 8 && f.d1 == 0) {
            std::string out = FakeEnginePort::json_answer(
                f, std::string(R"({"isStart":")") + (recording ? "true" : "false") +
                       R"(","timeDuration":"1","deviceUuid":"X","msg":"success"})");
            if (!held_stop.empty() && ++polls_since_stop >= 2) {
                out = held_stop + out;
                held_stop.clear();
            }
            return out;
        }
        return FakeEnginePort::bare_ack(f);
    });
    ASSERT_TRUE(box.start()) << box.program.output();
    Pc& pc = box.pc;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string started;
        ASSERT_TRUE(wait_until(
            [&] {
                started = pc.ask(kWrite, 8, 1, R"({"isStart":true})");
                return started.find("no USB disk") == std::string::npos;
            },
            kProgramWait));
        ASSERT_EQ(code_and_msg(started), R"("msg":"success","code":1})") << started;
        const std::string stopped = pc.ask(kWrite, 8, 1, R"({"isStart":false})");
        ASSERT_EQ(code_and_msg(stopped), R"("msg":"success","code":0})") << stopped;
        const std::string format = round == 0 ? R"({"outputFormat":"1280x720x30 CUSTOM"})"
                                              : R"({"outputFormat":"1920x1080x60"})";
        const std::string answer = pc.ask(kWrite, 16, 21, format);
        EXPECT_EQ(code_and_msg(answer), R"("msg":"success","code":0})")
            << answer << box.program.output();
    }
    EXPECT_TRUE(box.program.process().running()) << box.program.output();
}

// SIGTERM while a PC's format change waits for the engine (which never answers it here): the PC
// is answered that the appliance stops, the change is undone and the program ends with status 0.
TEST(RemoteFormatProgram, AStopAnswersTheRequestThatWaits) {
    RecordSandbox box(FakeEnginePort::bare_ack);
    ASSERT_TRUE(box.start()) << box.program.output();
    const std::string before = box.pc.ask(kRead, 16, 6, "{}");
    ASSERT_NE(before.find(R"("outputFormat":"3840x2160x60")"), std::string::npos) << before;
    const uint8_t serial = box.pc.send(kWrite, 16, 21, R"({"outputFormat":"1920x1080x60"})");
    ASSERT_TRUE(wait_until([&] { return box.engine.heard("\"res_width\":1920"); }, kProgramWait))
        << "the change reached the engine";
    kill(box.program.process().pid(), SIGTERM);
    const std::string answer = box.pc.answer(kWrite, serial, std::chrono::seconds(30));
    EXPECT_EQ(code_and_msg(answer), R"("msg":"stopped: the appliance stops","code":4})")
        << answer << box.program.output();
    const int status = box.program.process().wait_exit(std::chrono::seconds(30));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(box.program.output().find("output format 10 undone: back to 76"), std::string::npos)
        << box.program.output();
}

// The start-up leaves the destinations empty until the stream URL file is read: the first push
// after a start reads it and goes to the destinations the card stores, and the cloud's read shows
// them.
TEST_F(RemoteWritesProgram, APushFirstAfterTheStartGoesToTheStoredDestinations) {
    const std::string answer = pc.ask(kWrite, 1, 5, R"({"ispush":true})");
    EXPECT_NE(answer.find(R"("msg":"success","code":0})"), std::string::npos)
        << answer << program.output();
    for (const char* last : {"a", "b"})
        EXPECT_TRUE(engine.heard(R"({"url":")" + kStored + last + R"(","status":1})")) << last;
    const std::string read = data_of(1, 1);
    EXPECT_NE(read.find(kStored + "b"), std::string::npos) << read;
}

// A picture the mixer cannot show is refused with its reason through the remote port of the
// running program: nothing reaches the mixer, the logo and the background stay as they were, and
// the refusal is told in the appliance's story. A logo is placed against the picture the write
// names, also the first one after the start.
TEST_F(RemoteWritesProgram, PicturesTheMixerCannotShowAreRefused) {
    const std::string folder = program.dir().path() + "/" + kPictures;
    picture("fore4.png", 64, 32);
    ASSERT_TRUE(lvgl_testkit::write_png_layout(folder + "fore5.png", 8000, 8000,
                                               lvgl_testkit::PngLayout::Grey1));
    ASSERT_TRUE(lvgl_testkit::write_png_layout(folder + "back5.png", 8000, 8000,
                                               lvgl_testkit::PngLayout::Grey1));
    {
        // A 320 x 180 picture of noise cut at 3,000 bytes: its header is whole, its rows are not.
        std::vector<uint32_t> noise(320 * 180);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
        const std::string cut = folder + "fore6.png";
        ASSERT_TRUE(lvgl_testkit::write_png(cut, noise.data(), 320, 180, 320));
        ASSERT_EQ(truncate(cut.c_str(), 3000), 0);
    }
    ASSERT_EQ(symlink("/etc/passwd", (folder + "fore8.png").c_str()), 0);
    ASSERT_EQ(mkfifo((folder + "fore9.png").c_str(), 0600), 0);
    ASSERT_NE(pc.ask(kWrite, 16, 21, R"({"outputFormat":"1920x1080x60"})").find(R"("code":0})"),
              std::string::npos);

    // The first logo write: a 64 x 32 picture stands at (100, 200) of a 1920 x 1080 output.
    EXPECT_NE(pc.ask(kWrite, 16, 19, R"({"enable":true,"x":100,"y":200,"resIndex":4})")
                  .find(R"("code":0})"),
              std::string::npos);
    const std::string logo = R"({"enable":true,"x":100,"y":200,"resIndex":4})";
    EXPECT_EQ(data_of(16, 19), logo);
    const std::string layer = data_of(16, 0, R"({"index":10})");
    EXPECT_NE(layer.find(R"("scaleW":64,"scaleH":32)"), std::string::npos) << layer;

    const struct {
        uint8_t sub;
        const char* json;
        const char* msg;
    } refused[] = {
        {19, R"({"enable":true,"x":0,"y":0,"resIndex":5})",
         "logo picture 5 is 8000 x 8000, bigger than the output's 1920 x 1080 (fore5.png)"},
        {19, R"({"enable":true,"x":0,"y":0,"resIndex":6})",
         "logo picture 6 cannot be decoded (damaged or cut short: the data ends inside the "
         "picture) (fore6.png)"},
        {19, R"({"enable":true,"x":0,"y":0,"resIndex":8})",
         "logo picture 8 is a link, not a picture file (fore8.png)"},
        {19, R"({"enable":false,"x":0,"y":0,"resIndex":9})",
         "logo picture 9 is a FIFO, not a picture file (fore9.png)"},
        {20, R"({"enable":true,"resIndex":5})",
         "background picture 5 is 8000 x 8000, bigger than the output's 1920 x 1080 (back5.png)"},
    };
    const std::string background = data_of(16, 20);
    peer.clear_received();
    for (const auto& r : refused) {
        SCOPED_TRACE(r.json);
        const std::string answer = pc.ask(kWrite, 16, r.sub, r.json);
        EXPECT_NE(answer.find(std::string(R"("msg":")") + r.msg + R"(","code":1})"),
                  std::string::npos)
            << answer;
    }
    EXPECT_EQ(data_of(16, 19), logo);
    EXPECT_EQ(data_of(16, 20), background);
    for (const int sub : {0, 6, 16, 18})
        EXPECT_TRUE(peer.received(146, sub).empty()) << "logo 146/" << sub;
    for (const int sub : {0, 6})
        EXPECT_TRUE(peer.received(147, sub).empty()) << "background 147/" << sub;
    const std::string story_path = program.root() + "/tmp/appliance.log";
    EXPECT_TRUE(wait_until(
        [&] {
            std::ifstream in(story_path);
            const std::string story((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            return story.find(
                       "remote request E0 10 13 refused (code 1): logo picture 5 is 8000 x "
                       "8000") != std::string::npos;
        },
        kProgramWait))
        << story_path;
    EXPECT_TRUE(program.process().running()) << program.output();
}

}  // namespace
