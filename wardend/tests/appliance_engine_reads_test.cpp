// What the control program reads for each setting it holds for the media engine equals what the
// engine runs: the whole appliance through scripts/run.sh (the supervisor, both programs, the
// simulated logic and the mixer peer) on a device root whose engine settings hold a light programme
// the control program's fresh settings do not: at the first start, after a destination list and a
// push switch set on the engine's own port, after the engine was killed and started again by the
// supervisor, and after a factory reset. And a recording takes the format and bit rate that run
// asked again, from a PC and on the engine's port, and refuses another.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <deque>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/output_rules.h"
#include "platform/testing/child_process.h"
#include "support/appliance_tools.h"
#include "support/supervised_run.h"

using namespace testing_support;

namespace {

std::string engine_json(const SupervisedRun& run, const std::string& code_sub) {
    return tool(run, "mediacore_cmd json " + code_sub + " " + quoted(R"({"language":1})"));
}

// The answers the reads below compare, each asked at its first use and then kept: a round of
// every read asks each program only what it has not yet been asked in that round. They are asked
// in-process, as the tools ask (remote_cmd on the remote port, mediacore_cmd on the engine's),
// without a tool's start and its quiet time after each answer: a round is taken many times over
// while the programs catch up.
class Answers {
  public:
    explicit Answers(const SupervisedRun& run) : run_(run) {}

    // The control program's answer to an E1 read (its JSON text).
    const std::string& remote(uint8_t d0, uint8_t d1) {
        return kept(0xE1, d0, d1, [&] {
            return json_text(link_ask(run_, "PEMO_PORT_1000", 0xE1, d0, d1, "{}", kWaitMs));
        });
    }
    // The engine's answer to an E1 read (its JSON text).
    const std::string& engine(uint8_t d0, uint8_t d1) {
        return kept(0x1E1, d0, d1, [&] {
            return json_text(
                link_ask(run_, "PEMO_PORT_10000", 0xE1, d0, d1, R"({"language":1})", kWaitMs));
        });
    }
    // What the engine runs, as `mediacore_cmd status` prints it: the text of its status answer.
    const std::string& status() {
        return kept(0x2E1, 0x7F, 0x00, [&] { return status_text(engine(0x7F, 0x00)); });
    }

  private:
    // As the tools wait for a first answer.
    static constexpr int kWaitMs = 3000;

    template <typename Ask>
    const std::string& kept(int what, uint8_t d0, uint8_t d1, Ask ask) {
        const std::string key =
            std::to_string(what) + "/" + std::to_string(d0) + "/" + std::to_string(d1);
        for (const auto& k : kept_)
            if (k.first == key) return k.second;
        std::string answer = ask();
        kept_.emplace_back(key, std::move(answer));
        return kept_.back().second;
    }

    const SupervisedRun& run_;
    std::deque<std::pair<std::string, std::string>> kept_;
};

// The programme video the engine runs, from its status: "1280x720x30", and its bit rate.
std::smatch engine_video(const std::string& status) {
    std::smatch m;
    std::regex_search(status, m,
                      std::regex("format +([0-9]+)x([0-9]+) at ([0-9]+)/s, ([0-9]+) kbit/s"));
    return m;
}

using Pair = std::pair<std::string, std::string>;  // what the control program reads, what runs

Pair format_reads(Answers& a) {
    std::string held = text_member(a.remote(0x10, 0x06), "outputFormat");
    held = std::regex_replace(held, std::regex(" CUSTOM$"), "");
    const std::string status = a.status();
    const std::smatch m = engine_video(status);
    const std::string runs = m.empty() ? "" : m.str(1) + "x" + m.str(2) + "x" + m.str(3);
    return {held, runs};
}
Pair bit_rate_reads(Answers& a) {
    const long choice = answer_value(a.remote(0x08, 0x00), "bitrate_Select");
    const std::string held = choice >= 0 && choice < kBitRateChoiceCount
                                 ? std::to_string(kBitRateChoicesKbps[choice])
                                 : "choice " + std::to_string(choice);
    const std::string status = a.status();
    const std::smatch m = engine_video(status);
    return {held, m.empty() ? "" : m.str(4)};
}

// The destinations the engine pushes to (its list in use), and what the remote lists in those
// slots.
Pair list_reads(Answers& a) {
    const std::string& remote = a.remote(0x01, 0x01);
    const std::string& engine = a.engine(0x01, 0x01);
    std::string held, runs;
    for (int i = 0; i < 4; ++i) {
        const std::string there = text_member(engine, "pushUrl" + std::to_string(i + 1));
        std::smatch m;
        const std::regex slot("\"index\":" + std::to_string(i) + ",\"url\":\"([^\"]*)\"");
        const std::string here = std::regex_search(remote, m, slot) ? m.str(1) : "?";
        runs += there + ";";
        held += (there.empty() ? "" : here) + ";";
    }
    return {held, runs};
}

Pair push_reads(Answers& a) {
    const long held = answer_value(a.remote(0x01, 0x01), "pushStatus");
    const long runs = answer_value(a.engine(0x01, 0x01), "pushStatus");
    return {std::to_string(held), std::to_string(runs)};
}

// The input the USB camera serves: the port type of IN 5 and IN 6 (1, the camera) as the remote
// reads it; the engine's camera request.
Pair usb_camera_reads(Answers& a) {
    const std::string& ports = a.remote(0x03, 0x36);
    std::string held = "off";
    for (int input : {4, 5})
        if (ports.find("\"index\":" + std::to_string(input) + ",\"portType\":1") !=
            std::string::npos)
            held = input == 4 ? "IN 5" : "IN 6";
    const long index = answer_value(a.engine(0x7F, 0x00), "usbCamera");
    return {held, index == 0 ? "IN 5" : index == 1 ? "IN 6" : "off"};
}

Pair ndi_decoder_reads(Answers& a) {
    // The control program connects no NDI decoder here: the engine receives on neither input.
    const std::string& status = a.engine(0x7F, 0x00);
    std::smatch m;
    std::regex_search(status, m, std::regex(R"("ndiInputs":\[("[^"]*"),("[^"]*")\])"));
    return {R"("off","off")", m.empty() ? "" : m.str(1) + "," + m.str(2)};
}

// The control program's console lines about the output format, for a failure's message.
std::string format_lines(const std::string& console) {
    std::string out;
    const std::string text = file_text(console);
    const std::regex line("[^\n]*(format|taken up|undone)[^\n]*\n");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        out += it->str();
    return out.size() > 6000 ? out.substr(out.size() - 6000) : out;
}

// One read on answers of its own, asked now.
Pair read_now(const SupervisedRun& run, Pair (*read)(Answers&)) {
    Answers answers(run);
    return read(answers);
}

// Every setting the control program holds for the engine that a PC or the engine can be asked
// about.
const struct Setting {
    const char* name;
    Pair (*read)(Answers&);
} kSettings[] = {
    {"output format", format_reads},  {"bit rate", bit_rate_reads},
    {"destination list", list_reads}, {"push", push_reads},
    {"USB camera", usb_camera_reads}, {"NDI decoders", ndi_decoder_reads},
};

// The settings whose reads differ from what runs, with both.
std::string differences(const SupervisedRun& run) {
    std::string text;
    Answers answers(run);
    for (const Setting& s : kSettings) {
        const Pair p = s.read(answers);
        if (p.first != p.second || p.first.empty())
            text += std::string(s.name) + ": reads " + p.first + ", runs " + p.second + "\n";
    }
    return text;
}

class ApplianceEngineReads : public ::testing::Test {
  protected:
    void SetUp() override {
        // The engine's settings hold 1280 x 720 at 30 and 2 Mbit/s; the control program's card is
        // fresh (3840 x 2160 at 60, choice 3).
        ASSERT_TRUE(appliance_root_prepare(run.root()));
        ASSERT_TRUE(run_script_answering(run, script, run.root() + "/../run.log"))
            << script.output();
    }
    void TearDown() override { run_script_down(run, script); }

    // Waits until every read equals what runs; the differences left when they do not.
    std::string reads_agree() {
        std::string left;
        wait_until([&] { return (left = differences(run)).empty(); }, std::chrono::seconds(90));
        return left;
    }

    pid_t only_pid(const std::string& name) {
        const std::vector<pid_t> pids = pids_named(name);
        return pids.size() == 1 ? pids[0] : -1;
    }

    // Kills the program and waits until the supervisor has started it again.
    void restart(const std::string& name) {
        const pid_t old_pid = only_pid(name);
        ASSERT_GT(old_pid, 0) << name;
        ASSERT_EQ(kill(old_pid, SIGKILL), 0);
        ASSERT_TRUE(wait_until(
            [&] {
                const pid_t pid = only_pid(name);
                return pid > 0 && pid != old_pid;
            },
            std::chrono::seconds(90)))
            << name << " not started again";
    }

    SupervisedRun run;
    ChildProcess script;
};

TEST_F(ApplianceEngineReads, EveryReadIsWhatTheEngineRunsAfterEachStart) {
    SCOPED_TRACE("the first start");
    EXPECT_EQ(reads_agree(), "");
    EXPECT_EQ(read_now(run, format_reads).first, "1280x720x30");

    // IN 5 takes the USB camera from IN 6; a push to a destination that refuses (the engine keeps
    // trying).
    for (const char* write : {
             R"(e0 03 36 '{"index":5,"portType":0}')",
             R"(e0 03 36 '{"index":4,"portType":1}')",
             R"(e0 01 06 '{"deviceData":[{"url":"rtmp://127.0.0.1:9/live/k1"},{"url":""},)"
             R"({"url":""},{"url":""}]}')",
             R"(e0 01 05 '{"ispush":true}')",
         }) {
        const std::string out = tool(run, std::string("remote_cmd ") + write);
        EXPECT_NE(out.find(R"("code":0})"), std::string::npos) << write << "\n" << out;
    }
    {
        SCOPED_TRACE("a destination list and the push switch set on the engine's port");
        const std::string list =
            R"({"deviceData":[{"url":"rtmp://127.0.0.1:9/live/k2","status":"1"},)"
            R"({"status":"0"},{"status":"0"},{"status":"0"}],"language":1})";
        for (const std::string& set :
             {"E0 01 06 " + quoted(list), "E0 01 05 " + quoted(R"({"ispush":false,"language":1})"),
              "E0 01 05 " + quoted(R"({"ispush":true,"language":1})")}) {
            const std::string out = tool(run, "mediacore_cmd json " + set);
            EXPECT_NE(out.find(R"("msg":"success")"), std::string::npos) << set << "\n" << out;
        }
        EXPECT_EQ(reads_agree(), "");
        EXPECT_EQ(read_now(run, list_reads).first, "rtmp://127.0.0.1:9/live/k2;;;;");
        EXPECT_EQ(read_now(run, usb_camera_reads).second, "IN 5");
    }
    {
        SCOPED_TRACE("the engine started again by the supervisor");
        restart(run.engine_name());
        // It starts with no camera and no push: they are sent again.
        EXPECT_TRUE(wait_until([&] { return read_now(run, usb_camera_reads).second == "IN 5"; },
                               std::chrono::seconds(90)));
        EXPECT_TRUE(wait_until([&] { return read_now(run, push_reads).second == "1"; },
                               std::chrono::seconds(90)));
        EXPECT_EQ(reads_agree(), "");
        EXPECT_EQ(read_now(run, list_reads).second, "rtmp://127.0.0.1:9/live/k2;;;;");
    }
    {
        SCOPED_TRACE("a factory reset");
        tool(run, "remote_cmd e0 03 32 '{}'");
        EXPECT_TRUE(wait_until([&] { return read_now(run, format_reads).first == "3840x2160x60"; },
                               std::chrono::seconds(90)));
        EXPECT_EQ(reads_agree(), "");
        EXPECT_EQ(read_now(run, usb_camera_reads).first, "IN 6");
        EXPECT_EQ(read_now(run, bit_rate_reads).second, "8192");
        // The mixer runs what the control program holds: the control program started again finds
        // nothing to tell it.
        const std::string console = run.root() + "/tmp/panelui.out";
        const auto told_again = [&] {
            const std::string text = file_text(console);
            size_t count = 0;
            for (size_t at = text.find("told it again"); at != std::string::npos;
                 at = text.find("told it again", at + 1))
                ++count;
            return count;
        };
        const size_t told_before = told_again();
        restart(run.panel_name());
        EXPECT_EQ(reads_agree(), "") << format_lines(console);
        EXPECT_LE(told_again(), told_before) << format_lines(console);
    }
}

// During a recording both programs take the format and the bit rate that run sent again, and
// refuse another with code 4; the recording goes on.
TEST_F(ApplianceEngineReads, ARecordingTakesWhatRunsAgainAndRefusesAChange) {
    ASSERT_EQ(reads_agree(), "");
    const std::string started = tool(run, "remote_cmd e0 08 01 " + quoted(R"({"isStart":true})"));
    ASSERT_TRUE(
        wait_until([&] { return answer_value(engine_json(run, "E1 08 00"), "isStart") == 1; },
                   std::chrono::seconds(60)))
        << started;
    const struct Ask {
        const char* name;
        std::string command;
        bool taken;
    } asks[] = {
        {"the format that runs, from a PC",
         "remote_cmd e0 10 15 " + quoted(R"({"outputFormat":"1280x720x30 CUSTOM"})"), true},
        {"the bit rate that runs, from a PC",
         "remote_cmd e0 08 00 " + quoted(R"({"bitrate_Select":0})"), true},
        {"another bit rate, from a PC", "remote_cmd e0 08 00 " + quoted(R"({"bitrate_Select":4})"),
         false},
        {"the video that runs, on the engine's port",
         "mediacore_cmd json E0 01 00 " +
             quoted(R"({"bitrate_Select":"0","display_mode_Select":"0","res_Select":"124",)"
                    R"("language":1,"res_width":"1280","res_height":"720","res_freq":"30"})"),
         true},
        {"another format, on the engine's port",
         "mediacore_cmd json E0 01 00 " +
             quoted(R"({"bitrate_Select":"0","display_mode_Select":"0","res_Select":"1",)"
                    R"("language":1,"res_width":"1920","res_height":"1080","res_freq":"60"})"),
         false},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.name);
        const std::string out = tool(run, a.command);
        const long code = answer_value(out, "code");
        EXPECT_EQ(code, a.taken ? 0 : 4) << out;
        if (!a.taken) {
            EXPECT_NE(out.find(kRecordingTakesNoChange), std::string::npos) << out;
        }
        EXPECT_EQ(answer_value(engine_json(run, "E1 08 00"), "isStart"), 1) << "it records on";
    }
    EXPECT_EQ(reads_agree(), "");
    tool(run, "remote_cmd e0 08 01 " + quoted(R"({"isStart":false})"));
}

}  // namespace
