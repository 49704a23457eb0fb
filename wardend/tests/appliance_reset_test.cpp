// A factory reset on the whole appliance through scripts/run.sh (the supervisor, both programs,
// the simulated logic and the mixer peer): by each road a PC has to it, every read of the format
// and the bit rate, the control program's and the engine's, answers what the engine runs, also
// after the whole appliance was started again, and the engine's settings folder below the device
// root is gone or holds what runs. And the refusals of a record start for want of a disk, from a
// PC and from the panel's RECORD key, are told in the appliance's story.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "support/appliance_tools.h"
#include "support/supervised_run.h"

using namespace testing_support;

namespace {

// What the programme is encoded as, read every way a person or a PC reads it.
struct Reads {
    std::string remote_format;  // E1 10 06 "outputFormat"
    long remote_bitrate;        // E1 08 00 "bitrate_Select"
    std::string engine_format;  // `mediacore_cmd status`: "1280x720 at 30/s"
    long engine_bitrate;        // the engine's E1 01 00 "bitrate_Select"

    bool operator==(const Reads& o) const {
        return remote_format == o.remote_format && remote_bitrate == o.remote_bitrate &&
               engine_format == o.engine_format && engine_bitrate == o.engine_bitrate;
    }
};

std::ostream& operator<<(std::ostream& out, const Reads& r) {
    return out << "remote " << r.remote_format << " bit rate " << r.remote_bitrate << ", engine "
               << r.engine_format << " bit rate " << r.engine_bitrate;
}

// Asked in-process, as remote_cmd and mediacore_cmd ask (each waits 3 s for the answer): the
// reads are taken again and again until they answer what is wanted, and a tool's start and its
// quiet time after each answer made a round of them last seconds on a busy machine.
Reads reads(const SupervisedRun& run) {
    const auto remote = [&](uint8_t d0, uint8_t d1) {
        return json_text(link_ask(run, "PEMO_PORT_1000", 0xE1, d0, d1, "{}", 3000));
    };
    Reads r;
    r.remote_format = text_member(remote(0x10, 0x06), "outputFormat");
    r.remote_bitrate = answer_value(remote(0x08, 0x00), "bitrate_Select");
    std::smatch m;
    const std::string status = engine_status_text(run);
    if (std::regex_search(status, m, std::regex("format +([0-9]+x[0-9]+ at [0-9]+/s)")))
        r.engine_format = m[1];
    r.engine_bitrate = answer_value(
        json_text(link_ask(run, "PEMO_PORT_10000", 0xE1, 0x01, 0x00, R"({"language":1})", 3000)),
        "bitrate_Select");
    return r;
}

const Reads kLight{"1280x720x30 CUSTOM", 0, "1280x720 at 30/s", 0};
const Reads kDefaults{"3840x2160x60", 3, "3840x2160 at 60/s", 3};

class ApplianceReset : public ::testing::Test {
  protected:
    void SetUp() override {
        // No codec device: the engine takes its formats (the default one is heavy to encode here)
        // without encoding them.
        ASSERT_TRUE(appliance_root_prepare(run.root(), false));
        ASSERT_TRUE(run_script_up(run, script, log())) << script.output();
    }
    void TearDown() override {
        run_script_down(run, script);
        run_script_down(run, again);
    }

    std::string log() const { return run.root() + "/../run.log"; }
    std::string common_json() const {
        return run.root() + "/run/media/udisk-mmcblk0p1/config/common.json";
    }
    std::string story() const { return file_text(run.root() + "/tmp/appliance.log"); }

    // Waits until every read answers `want`; false (the last reads in `got`) when they do not.
    bool reads_become(const Reads& want, Reads& got) {
        return wait_until([&] { return (got = reads(run)) == want; }, std::chrono::seconds(90));
    }

    SupervisedRun run;
    ChildProcess script;
    ChildProcess again;  // the appliance started a second time
};

// Each road a PC has to the factory reset; the cloud's is the first one's handler, the SETTINGS
// page's button and this one end in the same operation.
const struct Road {
    const char* name;
    const char* command;
} kRoads[] = {
    {"remote E0 03 32", "remote_cmd e0 03 32 '{}'"},
    {"remote 68 06", "remote_cmd 68 06"},
};

TEST_F(ApplianceReset, EveryReadAnswersWhatRunsAfterAFactoryReset) {
    size_t resets = 0;
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        // A light programme at the lowest bit rate, taken by both programs.
        tool(run, "remote_cmd e0 10 15 " + quoted(R"({"outputFormat":"1280x720x30 CUSTOM"})"));
        tool(run, "remote_cmd e0 08 00 " + quoted(R"({"bitrate_Select":0})"));
        Reads got;
        ASSERT_TRUE(reads_become(kLight, got)) << got;
        ASSERT_NE(file_text(common_json()).find(R"("wight":1280)"), std::string::npos)
            << file_text(common_json());

        const std::string out = tool(run, road.command);
        EXPECT_TRUE(reads_become(kDefaults, got)) << got << "\n" << out;
        // The engine's settings below the device root were removed and hold at most what runs.
        const std::string json = file_text(common_json());
        EXPECT_TRUE(json.empty() ||
                    json.find(R"("wight":3840,"height":2160,"fps":60)") != std::string::npos)
            << json;
        // Each reset is told, never merged with the one a moment before.
        ++resets;
        EXPECT_TRUE(wait_until([&] {
            return occurrences(story(),
                               "panelui: factory reset: the settings are back to their defaults") ==
                   resets;
        })) << story();
    }
    // The removal was done below the root and said so in the command log.
    EXPECT_NE(file_text(run.root() + "/tmp/host-commands.log")
                  .find("done: rm -rf " + run.root() + "/run/media/udisk-mmcblk0p1/config/"),
              std::string::npos);

    // The whole appliance started again: the engine starts on what the settings below the root
    // hold, and the control program reports the same.
    run_script_down(run, script);
    ASSERT_TRUE(run_script_answering(run, again, run.root() + "/../run-again.log"))
        << again.output();
    Reads got;
    EXPECT_TRUE(reads_become(kDefaults, got)) << got;
}

// A record start without a USB disk is refused and told in the story, from a PC (and the cloud,
// which shares its handler) and from the panel's RECORD key (the OUTPUT page's record button
// shares its handler).
TEST_F(ApplianceReset, ARecordStartWithoutADiskIsToldInTheStory) {
    if (std::FILE* f = std::fopen((run.root() + "/etc/mtab").c_str(), "w")) std::fclose(f);
    shell_output("rm -rf '" + run.root() + "/sys/block/sda'");
    // Until the control program's disk scan has seen the disk go, a start reaches the engine,
    // which refuses it and tells that itself ("mediacore: recording refused: no USB disk"); the
    // control program's own refusal is asked for until it comes.
    std::string out;
    const std::string remote_told =
        "panelui: remote request E0 08 01 refused (code 4): record failed: no USB disk";
    ASSERT_TRUE(wait_until(
        [&] {
            out = tool(run, "remote_cmd e0 08 01 " + quoted(R"({"isStart":true})"));
            return out.find("record failed: no USB disk") != std::string::npos &&
                   story().find(remote_told) != std::string::npos;
        },
        std::chrono::seconds(120)))
        << out << "\n"
        << story();
    const std::string steps = run.root() + "/tmp/record-key.steps";
    std::ofstream(steps) << "ready\nkey RECORD\n";
    const std::string said = tool(run, "gui_drive --root '" + run.root() + "' '" + steps + "'");
    EXPECT_EQ(said.find("gui_drive: "), std::string::npos) << "a step failed: " << said;
    const std::string key_told = "panelui: record start refused: record failed: no USB disk";
    EXPECT_TRUE(wait_until([&] { return story().find(key_told) != std::string::npos; },
                           std::chrono::seconds(60)))
        << key_told << "\n"
        << story();
}

}  // namespace
