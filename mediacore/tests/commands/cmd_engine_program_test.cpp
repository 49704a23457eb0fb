// The real engine program in a sandbox, commanded over its command port exactly as the control
// program does: the four push URLs, push on, and the push-state query; without an encoder nothing
// that needs pictures is acknowledged.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/link_frame.h"
#include "mediacore/tests/support/engine_link.h"
#include "mediacore/tests/support/engine_program.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using engine_test::PanelLink;

// The port opens once the engine has started, which takes long on a loaded machine (or in a
// sanitizer build): asks until the engine answers (false when it does not within a minute).
bool answering(PanelLink& link) {
    LinkFrame frame{};
    std::string json;
    return testing_support::wait_until(
        [&] {
            link.send_json(0xE1, 0x08, 0x55, R"({"language":1})");
            return link.answer(frame, json, 1);
        },
        std::chrono::seconds(60));
}

TEST(EngineCommandProgram, PushUrlsPushOnAndPushStateFromTheControlProgramsRequests) {
    testing_support::SandboxRoot root;
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_EQ(engine.failure(), "");

    PanelLink link(command_port);
    LinkFrame frame{};
    std::string json;
    ASSERT_TRUE(answering(link)) << "no answer on the command port";
    EXPECT_EQ(testing_support::udp_bound_address(command_port), "0100007F") << "127.0.0.1 only";

    const std::string urls =
        R"({"deviceData":[{"url":"rtmp://127.0.0.1:1935/live/one","status":1},)"
        R"({"url":"rtmp://127.0.0.1:1935/live/two","status":1},)"
        R"({"url":"rtmp://","status":0},{"url":"rtmp://","status":0}],"language":1})";
    link.send_json(0xE0, 0x01, 0x06, urls);
    ASSERT_TRUE(link.answer(frame, json));
    EXPECT_EQ(frame.serial, link.serial());
    EXPECT_EQ(frame.cmd, 0xE0);
    EXPECT_EQ(frame.d0, 0x01);
    EXPECT_EQ(frame.d1, 0x06);
    EXPECT_EQ(json.substr(0, 26), R"({"code":"0","deviceUuid":")");

    link.send_json(0xE0, 0x01, 0x05, R"({"ispush":true,"language":1})");
    // The request is byte for byte the control program's: length 29, sum byte 0xF1.
    EXPECT_EQ(link.last_request().substr(12, 4), "1d00");
    EXPECT_EQ(static_cast<uint8_t>(link.last_request().back()), 0xF1);
    ASSERT_TRUE(link.answer(frame, json));
    EXPECT_EQ(frame.serial, link.serial());
    EXPECT_EQ(frame.d1, 0x05);
    // No encoder runs here: pushing would publish an empty stream, so it is refused.
    EXPECT_NE(json.find(R"("code":"4")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("msg":"push failed: )"), std::string::npos) << json;

    const std::string saved = root.read("run/media/udisk-mmcblk0p1/config/common.json");
    EXPECT_NE(saved.find(R"("rtmp_switch":false)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"("rtmp1_url":"rtmp://127.0.0.1:1935/live/one")"), std::string::npos);
    EXPECT_NE(saved.find(R"("rtmp2_url":"rtmp://127.0.0.1:1935/live/two")"), std::string::npos);
    EXPECT_NE(saved.find(R"("rtmp3_url":"")"), std::string::npos);

    link.send_json(0xE1, 0x01, 0x01, R"({"language":1})");
    ASSERT_TRUE(link.answer(frame, json));
    EXPECT_EQ(frame.cmd, 0xE1);
    EXPECT_EQ(frame.d1, 0x01);
    EXPECT_EQ(json.substr(0, 23), R"({"pushStatus":"false",")") << json;
    EXPECT_NE(json.find(R"("timeDuration":"0")"), std::string::npos) << json;
}

// Every .mp4 file below a folder (recursively).
int mp4_files_below(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.path().extension() == ".mp4") ++count;
    return count;
}

// Without a codec device (no dev/hwcodecIP) the engine refuses whatever would need pictures,
// answers the failure codes, and its state queries say off; a record start leaves no file on the
// disk.
TEST(EngineCommandProgram, WithoutAnEncoderNothingThatNeedsPicturesIsAcknowledged) {
    testing_support::SandboxRoot root;
    root.write("sys/block/sda/size", "1000\n");
    root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
    root.write("run/media/udisk-sda1/.keep", "");
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_EQ(engine.failure(), "");
    PanelLink link(command_port);
    LinkFrame frame{};
    std::string json;
    ASSERT_TRUE(answering(link)) << "no answer on the command port";
    auto ask = [&](uint8_t cmd, uint8_t code, uint8_t sub, const std::string& request) {
        link.send_json(cmd, code, sub, request);
        return link.answer(frame, json) ? json : std::string("<no answer>");
    };

    struct Case {
        const char* name;
        uint8_t code, sub;
        const char* request;
        const char* answer;  // the acknowledgement's code and message
        uint8_t query_sub;
        const char* state;  // what the state query says afterwards
    };
    const Case cases[] = {
        {"record start", 0x08, 0x01, R"({"language":1,"isStart":true})",
         R"("code":"4","deviceUuid")", 0x00, R"({"isStart":"false","timeDuration":"0")"},
        // The NDI|HX sender runs without pictures (it sends once they come), so it is kept.
        {"NDI output on", 0x04, 0x02, R"({"isPush":true,"language":1})",
         R"("code":"0","deviceUuid")", 0x00, R"({"isPush":"true")"},
        {"push on", 0x01, 0x05, R"({"ispush":true,"language":1})", R"("code":"4","deviceUuid")",
         0x01, R"({"pushStatus":"false")"},
        // Channel 0 cannot start on them: refused, and the settings stay as they were.
        {"main video settings", 0x01, 0x00,
         R"({"bitrate_Select":1,"display_mode_Select":0,"res_Select":1,"res_width":1920,)"
         R"("res_height":1080,"res_freq":60})",
         R"("code":"4","deviceUuid")", 0x00,
         // The saved settings run (16384 kbit/s, choice 4): the query says so.
         R"({"bitrate_Select":"4","display_mode_Select":"0")"},
    };
    ASSERT_NE(
        ask(0xE0, 0x01, 0x06, R"({"deviceData":[{"url":"rtmp://127.0.0.1:1/live/k","status":1}]})")
            .find(R"("code":"0")"),
        std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file_before = root.read("run/media/udisk-mmcblk0p1/config/common.json");
        EXPECT_NE(ask(0xE0, c.code, c.sub, c.request).find(c.answer), std::string::npos) << json;
        if (c.code == 0x01 && c.sub == 0x00) {
            EXPECT_NE(json.find(R"("msg":"encoder failed: )"), std::string::npos) << json;
            EXPECT_EQ(root.read("run/media/udisk-mmcblk0p1/config/common.json"), file_before);
        }
        if (c.query_sub == 0xFF) continue;
        EXPECT_EQ(ask(0xE1, c.code, c.query_sub, R"({"language":1})").find(c.state), 0u) << json;
    }
    EXPECT_EQ(mp4_files_below(root.path() + "/run/media"), 0);
    const std::string saved = root.read("run/media/udisk-mmcblk0p1/config/common.json");
    EXPECT_NE(saved.find(R"("ndi_switch":true)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"("rtmp_switch":false)"), std::string::npos) << saved;
}

// A video setting that encode channel 0 cannot start on is undone, and the channel set up again on
// the video it ran, with or without its recording: after a record channel request that disabled
// the recorder's channel 0 (which then holds no picture size) the channel's settings file still
// names the running size, rate and bit rate, never zeros.
TEST(EngineCommandProgram, ARefusedVideoSettingStartsAgainWhatRan) {
    const std::string ran =
        R"({"wight":320,"height":180,"fps":10,"BitRate":2048,"display_mode":0,)"
        R"("mp4v2_switch":false,"rtmp_switch":false,"ndi_switch":false,"audio_mute":false,)"
        R"("rtmp1_url":"","rtmp2_url":"","rtmp3_url":"","rtmp4_url":""})";
    const std::string size_320 = R"({"index":0,"width":320,"height":180,"freq":10})";
    const std::string others = R"(,{},{},{},{},{},{}]})";
    struct Case {
        const char* name;
        std::string record_channels;  // E0 08 02 before the refused setting
    };
    const Case cases[] = {
        {"channel 0 recorded",
         R"({"isEnable":[1,0,0,0,0,0,0],"format":[0,0,0,0,0,0,0],"bitrate":[0,0,0,0,0,0,0],)"
         R"("resolution":[)" +
             size_320 + others},
        {"channel 0 not recorded",
         R"({"isEnable":[0,0,0,0,0,0,0],"format":[0,0,0,0,0,0,0],"bitrate":[0,0,0,0,0,0,0],)"
         R"("resolution":[)" +
             size_320 + others},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SandboxRoot root;
        root.write("run/media/udisk-mmcblk0p1/config/common.json", ran);
        engine_test::EngineOptions options;
        options.logic_peer = true;  // the codec device: channel 0 runs
        options.peer_rate = 10;
        const int command_port = testing_support::free_udp_port();
        engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port},
                                          options);
        ASSERT_EQ(engine.failure(), "");
        PanelLink link(command_port);
        LinkFrame frame{};
        std::string json;
        ASSERT_TRUE(answering(link)) << "no answer on the command port";
        link.send_json(0xE0, 0x08, 0x02, c.record_channels);
        ASSERT_TRUE(link.answer(frame, json, 100));
        EXPECT_NE(json.find(R"("code":"0")"), std::string::npos) << json;
        // No level of the codec holds this picture size and rate: channel 0 cannot start on it.
        link.send_json(0xE0, 0x01, 0x00,
                       R"({"bitrate_Select":0,"display_mode_Select":"0","res_Select":"0",)"
                       R"("language":1,"res_width":8192,"res_height":8192,"res_freq":240})");
        ASSERT_TRUE(link.answer(frame, json, 150));
        EXPECT_NE(json.find(R"("msg":"encoder failed: )"), std::string::npos) << json;
        const std::string settings = root.read("tmp/encode_0.cfg");
        for (const char* line :
             {"\nWidth=320\n", "\nHeight=180\n", "\nFrameRate=10\n", "\nBitRate=2048\n"})
            EXPECT_NE(settings.find(line), std::string::npos) << line << settings;
        EXPECT_EQ(root.read("run/media/udisk-mmcblk0p1/config/common.json"), ran);
        engine.stop();
    }
}

// mediacore_cmd as a person uses it against the running engine: every answer is printed whole,
// the frame and the JSON with its code and message.
TEST(EngineCommandProgram, MediacoreCmdPrintsTheWholeAnswer) {
    testing_support::SandboxRoot root;
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_EQ(engine.failure(), "");
    int runs = 0;
    struct ToolRun {
        int exit_code = -1;
        std::string output;
    };
    auto tool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), testing_support::build_dir() + "/bin/mediacore_cmd");
        testing_support::ChildProcess p;
        const std::string log = root.path() + "/cmd" + std::to_string(++runs) + ".log";
        if (!p.start(args, {{"PEMO_PORT_10000", std::to_string(command_port)}}, log))
            return ToolRun{};
        const int status = p.wait_exit(std::chrono::seconds(60));
        return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, p.output()};
    };
    // The port opens shortly after start-up; ask until the engine answers.
    ToolRun first;
    ASSERT_TRUE(testing_support::wait_until([&] {
        return (first = tool({"raw", "E1", "08", "55", "7b7d"})).exit_code == 0;
    })) << first.output
        << engine.output();
    EXPECT_NE(first.output.find("addr 00 serial 01 cmd e1 data 08 55"), std::string::npos)
        << first.output;
    EXPECT_NE(first.output.find(R"(  {"isSucess":"false","deviceUuid":")"), std::string::npos)
        << first.output;

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> shown;
    } cases[] = {
        {"push on without a URL: refused, so the tool fails",
         {"json", "E0", "01", "05", R"({"ispush":true,"language":1})"},
         1,
         {"cmd e0 data 01 05", R"("code":"3")", R"("msg":"no url: )"}},
        {"push state",
         {"json", "E1", "01", "01", R"({"language":1})"},
         0,
         {"cmd e1 data 01 01", R"(  {"pushStatus":"false")"}},
        {"a query without its language gets the empty reply",
         {"json", "E1", "01", "01", "{}"},
         0,
         {"cmd e1 data 01 01 01 00", "(empty reply)"}},
        {"record start on the port given by --port",
         {"--port", std::to_string(command_port), "json", "E0", "08", "01", R"({"isStart":true})"},
         1,
         {"cmd e0 data 08 01", R"("code":"4")", R"("msg":"record failed: )"}},
        {"a switch that is no switch is refused with the member named",
         {"json", "E0", "01", "05", R"({"ispush":"yes","language":1})"},
         1,
         {R"("code":"1")", R"(bad request: \"ispush\" must be true or false)"}},
        {"an accepted set", {"json", "E0", "03", "21", R"({"mute":false})"}, 0, {R"("code":"0")"}},
        {"status: what runs, here nothing but the refused record start's reason",
         {"status"},
         0,
         {"format     3840x2160 at 60/s", "pictures   offered ", "push       off\n",
          "record     off (encode channel 0 does not run)", "ndi        off"}},
        {"only E0 and E1 carry JSON",
         {"json", "F0", "01", "01", "{}"},
         2,
         {"json's CMD \"F0\" is not E0 or E1", "usage: mediacore_cmd"}},
        {"a byte that is not hex is named",
         {"raw", "E1", "8g", "55"},
         2,
         {"\"8g\" is not a byte in hex"}},
        {"an unknown command is named", {"stauts"}, 2, {"unknown COMMAND \"stauts\""}},
        {"a command short of its arguments says what it takes",
         {"json", "E1", "01", "01"},
         2,
         {"json takes CMD CODE SUB TEXT, not 3 arguments"}},
        {"a port that is no port", {"--port", "x", "status"}, 2, {"--port \"x\" is not a port"}},
        {"an input out of range", {"ndi-stop", "2"}, 2, {"INPUT \"2\" is not 0 (IN 5) or 1"}},
        {"help", {"--help"}, 0, {"usage: mediacore_cmd", "json CMD CODE SUB TEXT"}},
    };
    for (const Case& c : cases) {
        const ToolRun r = tool(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.output;
        for (const std::string& text : c.shown)
            EXPECT_NE(r.output.find(text), std::string::npos) << c.name << ": " << text << "\n"
                                                              << r.output;
    }
}

// The largest payload (4096 bytes with its sum byte) comes as one datagram of 4115 bytes and is
// taken whole; a refused frame's payload that holds a request is not carried out.
TEST(EngineCommandProgram, LargestPayloadIsTakenAndARefusedFramesPayloadIsNot) {
    testing_support::SandboxRoot root;
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_EQ(engine.failure(), "");
    PanelLink link(command_port);
    LinkFrame frame{};
    std::string json;
    ASSERT_TRUE(answering(link)) << "no answer on the command port";

    // A wrong end character refuses the frame; its payload holds a whole mute request.
    const std::string inner = R"({"mute":true})";
    std::string inside;
    {
        LinkFrame f{0, 0x70, 0xE0, 0x03, 0x21, static_cast<uint8_t>(inner.size() + 1), 0, 0};
        LinkFrameText text = frame_text(f, 'T');
        inside.assign(text.data(), text.size());
        uint8_t sum = 0;
        for (char c : inner)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        inside += inner + static_cast<char>(sum);
    }
    const std::string pad = std::string(R"({"x":")") + inside + "\"}";
    link.send_json(0xE0, 0x03, 0x21, pad, ')');
    ASSERT_TRUE(link.header(frame));
    EXPECT_EQ(frame.d0, 0xFF) << "the error answer";
    link.send_json(0xE1, 0x03, 0x20, R"({"language":1})");
    ASSERT_TRUE(link.answer(frame, json));
    EXPECT_EQ(json, R"({"mute":"false"})");

    std::string text = R"({"mute":true,"pad":")";
    text += std::string(4096 - 1 - text.size() - 2, 'p') + "\"}";
    link.send_json(0xE0, 0x03, 0x21, text);
    ASSERT_TRUE(link.answer(frame, json));
    EXPECT_EQ(json.find(R"({"code":"0")"), 0u) << json;
    link.send_json(0xE1, 0x03, 0x20, R"({"language":1})");
    ASSERT_TRUE(link.answer(frame, json));
    EXPECT_EQ(json, R"({"mute":"true"})");
}

}  // namespace
