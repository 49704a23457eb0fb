// Every read of the remote table after a restart answers what runs: the whole appliance through
// scripts/run.sh (the supervisor, both programs, the simulated logic and the mixer peer), its
// state set through the remote port (a custom output format, PIP, effect, safe source, bit rate,
// fan, custom keys, audio, a camera, a stored view, the push destinations with the push on), every
// E1 read taken; then the control program killed while the engine runs on, and then the engine
// killed: once the supervisor has started it again, each read answers as before, the output
// format read names the format the engine runs and the push state is the engine's.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "support/appliance_tools.h"
#include "support/supervised_run.h"

using namespace testing_support;

namespace {

struct Read {
    const char* group;
    const char* sub;
    const char* json;
};

// Every E1 row that answers with data, as a PC would ask it. The status read (3/35: load, rates,
// temperature and the time since start-up) is a live measure and is left out.
const Read kReads[] = {
    {"01", "01", "{}"},
    {"03", "00", "{}"},
    {"03", "10", "{}"},
    {"03", "20", "{}"},
    {"03", "30", "{}"},
    {"03", "34", "{}"},
    {"03", "36", "{}"},
    {"08", "00", "{}"},
    {"10", "00", R"({"index":0})"},
    {"10", "00", R"({"index":1})"},
    {"10", "00", R"({"index":10})"},
    {"10", "00", R"({"index":12})"},
    {"10", "01", "{}"},
    {"10", "02", "{}"},
    {"10", "03", "{}"},
    {"10", "06", "{}"},
    {"10", "07", "{}"},
    {"10", "13", "{}"},
    {"10", "14", "{}"},
    {"10", "17", "{}"},
    {"12", "00", R"({"cameraIndex":3})"},
    {"20", "02", "{}"},
};

// The push state: "true" or "false" as the remote (E1 01 01) or the engine reports it, "" for no
// answer.
std::string push_state(const std::string& out) {
    if (out.find(R"("pushStatus":true)") != std::string::npos ||
        out.find(R"("pushStatus":"true")") != std::string::npos)
        return "true";
    if (out.find(R"("pushStatus":false)") != std::string::npos ||
        out.find(R"("pushStatus":"false")") != std::string::npos)
        return "false";
    return "";
}

// The state a PC sets before the restarts.
const char* const kWrites[] = {
    R"(e0 10 02 '{"pipMode":5}')",
    R"(e0 10 03 '{"effectMode":3}')",
    R"(e0 10 17 '{"safeIndex":4}')",
    R"(e0 08 00 '{"bitrate_Select":4}')",
    R"(e0 03 10 '{"index":5}')",
    R"(e0 20 02 '{"key_0":7,"key_3":9}')",
    R"(e0 03 21 '{"audiInfoIn":[{"audioIndex":1,"voiceValue":40,"effectModel":2}]}')",
    R"(e0 12 01 '{"cameraIndex":3,"ipaddress":"127.0.0.1","port":52381,"btnEnable":1,)"
    R"("btnSpeed":7}')",
    R"(e0 10 01 '{"selIndex":2}')",
    R"(e0 01 06 '{"deviceData":[{"url":"rtmp://127.0.0.1:9/live/k1"},{"url":""},{"url":""},)"
    R"({"url":""}]}')",
    R"(e0 01 05 '{"ispush":true}')",
};

// One read's answer as the PC sees it: the payload of the control program's answer, without the
// live measures in it (the time since start-up, the free space of the disk on this machine) and
// without the push state, which is checked against the engine's own report; "" when none came.
// Asked in-process, as remote_cmd asks: a round of every read is taken many times over while a
// restarted program catches up, and a tool's start and its quiet second after each answer made a
// round last half a minute on a busy machine.
std::string answer_of(const SupervisedRun& run, const Read& r) {
    const auto hex = [](const char* text) {
        return static_cast<uint8_t>(std::strtoul(text, nullptr, 16));
    };
    const std::string out =
        json_text(link_ask(run, "PEMO_PORT_1000", 0xE1, hex(r.group), hex(r.sub), r.json, 3000));
    const size_t at = out.find("{\"data\"");
    if (at == std::string::npos) return "";
    const std::string line = out.substr(at);
    return std::regex_replace(
        line, std::regex(R"("powertime":"[0-9:]*",|"availableSize":[0-9]*,|,"pushStatus":\w*)"),
        "");
}

std::vector<std::string> all_reads(const SupervisedRun& run) {
    std::vector<std::string> answers;
    for (const Read& r : kReads)
        answers.push_back(answer_of(run, r));
    return answers;
}

// The reads that differ from `before`, named, with both answers.
std::string differences(const std::vector<std::string>& before,
                        const std::vector<std::string>& now) {
    std::string text;
    for (size_t i = 0; i < before.size() && i < now.size(); ++i)
        if (before[i] != now[i])
            text += std::string("e1 ") + kReads[i].group + " " + kReads[i].sub + "\n  before " +
                    before[i] + "\n  now    " + now[i] + "\n";
    return text;
}

class ApplianceReads : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(appliance_root_prepare(run.root()));
        ASSERT_TRUE(run_script_up(run, script, run.root() + "/../run.log")) << script.output();
    }
    void TearDown() override { run_script_down(run, script); }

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
            << name << " not started again\n"
            << script.output();
    }

    // The engine's own programme format, as `mediacore_cmd status` prints it.
    std::string engine_format() {
        const std::string out = tool(run, "mediacore_cmd status");
        const size_t at = out.find("format ");
        if (at == std::string::npos) return "";
        return std::regex_replace(out.substr(at, out.find(',', at) - at), std::regex(" +"), " ");
    }

    SupervisedRun run;
    ChildProcess script;
};

TEST_F(ApplianceReads, EveryReadAfterARestartAnswersWhatRuns) {
    for (const char* write : kWrites) {
        const std::string out = tool(run, std::string("remote_cmd ") + write);
        EXPECT_NE(out.find(R"("code":0})"), std::string::npos) << write << "\n" << out;
    }
    // The push is on at the engine (its destination refuses; the engine keeps trying).
    ASSERT_TRUE(wait_until(
        [&] {
            return answer_value(
                       tool(run, "mediacore_cmd json E1 01 01 " + quoted(R"({"language":1})")),
                       "pushStatus") == 1;
        },
        std::chrono::seconds(60)));
    std::vector<std::string> before;
    ASSERT_TRUE(wait_until(
        [&] {
            before = all_reads(run);
            return push_state(tool(run, "remote_cmd e1 01 01 " + quoted("{}"))) == "true";
        },
        std::chrono::seconds(60)));
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_FALSE(before[i].empty()) << kReads[i].group << " " << kReads[i].sub;
    const size_t format_read = 15;
    ASSERT_NE(before[format_read].find(R"("outputFormat":"1280x720x30 CUSTOM")"), std::string::npos)
        << before[format_read];
    EXPECT_EQ(engine_format(), "format 1280x720 at 30/s");

    for (const std::string& program : {run.panel_name(), run.engine_name()}) {
        SCOPED_TRACE(program + " started again");
        restart(program);
        std::vector<std::string> now;
        EXPECT_TRUE(wait_until(
            [&] {
                now = all_reads(run);
                return now == before;
            },
            std::chrono::seconds(120)))
            << differences(before, now);
        // The control program answers from what it holds, maybe before a new engine answers: the
        // engine's first report of its format is taken.
        std::string format;
        EXPECT_TRUE(wait_until([&] { return !(format = engine_format()).empty(); },
                               std::chrono::seconds(120)));
        EXPECT_EQ(format, "format 1280x720 at 30/s");
        // The push as the engine runs it (a push the new engine refused is off in both).
        std::string remote, engine;
        EXPECT_TRUE(wait_until(
            [&] {
                remote = push_state(tool(run, "remote_cmd e1 01 01 " + quoted("{}")));
                engine = push_state(
                    tool(run, "mediacore_cmd json E1 01 01 " + quoted(R"({"language":1})")));
                return !remote.empty() && remote == engine;
            },
            std::chrono::seconds(60)))
            << "remote " << remote << ", engine " << engine;
    }
}

}  // namespace
