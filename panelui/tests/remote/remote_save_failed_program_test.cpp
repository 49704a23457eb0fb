// Every remote write of a saved record, on the running control program whose settings folder
// cannot take a file (a full card; a link planted at the folder): each is answered code 2 "save
// failed: <file>: <reason>", never success, and the appliance's story tells each one with that
// reason. The writes come from the program's own table: a write that saves a record and has no
// case here fails the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "panelui/remote/zel_commands.h"
#include "panelui/remote/zel_json.h"
#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/remote_pc.h"
#include "platform/testing/own_tmpfs.h"
#include "platform/testing/port_probe.h"
#include "platform/testing/sandbox.h"

namespace {

using panel_testing::PanelProgram;
using testing_support::wait_until;

constexpr uint8_t kWriteCommand = 0xE0;
const std::string kDataFolder = "/run/media/udisk-mmcblk0p1/sddata";

struct Write {
    int group, sub;
    const char* json;
};

// One request for each write that changes a saved record, and the two that save files of their
// own (the language, the destination list).
const Write kWrites[] = {
    {3, 0, "{}"},
    {3, 16, R"({"index":5})"},
    {3, 33, R"({"audioInfoOut":[{"audioIndex":0,"voiceValue":40}]})"},
    {3, 49, R"({"language":1})"},
    {3, 54, R"({"index":0,"portType":1})"},
    {1, 6, R"({"deviceData":[{"index":0,"url":"rtmp://127.0.0.1:1935/live/a"}]})"},
    {16, 2, R"({"pipMode":0})"},
    {16, 3, R"({"effectMode":5})"},
    {16, 19, R"({"enable":false,"x":10,"y":20})"},
    {16, 20, R"({"enable":false})"},
    {16, 23, R"({"safeIndex":0})"},
    {18, 1, R"({"cameraIndex":1,"ipaddress":"10.0.0.9","port":52381,"btnEnable":1})"},
    {32, 2, R"({"key_0":3})"},
};

TEST(RemoteSaveFailed, TheTableHoldsEveryWriteThatSavesARecord) {
    std::set<std::pair<int, int>> cased;
    for (const Write& w : kWrites)
        cased.insert({w.group, w.sub});
    for (const ZelRowMembers& row : zel_row_members()) {
        if (row.cmd != kWriteCommand || row.saves == 0) continue;
        EXPECT_TRUE(cased.count({row.group, row.sub}))
            << zel_request_name(row.cmd, static_cast<uint8_t>(row.group),
                                static_cast<uint8_t>(row.sub))
            << " saves a record and has no case";
    }
}

// Each write answers code 2 with `reason` in its "msg", and the story tells it.
void expect_every_write_refused(PanelProgram& program, panel_testing::RemotePc& pc,
                                const std::string& reason) {
    for (const Write& w : kWrites) {
        const std::string name = zel_request_name(kWriteCommand, static_cast<uint8_t>(w.group),
                                                  static_cast<uint8_t>(w.sub));
        SCOPED_TRACE(name);
        const std::string answer = pc.ask(kWriteCommand, static_cast<uint8_t>(w.group),
                                          static_cast<uint8_t>(w.sub), w.json);
        EXPECT_NE(answer.find(R"("msg":"save failed: )"), std::string::npos) << answer;
        EXPECT_NE(answer.find(reason), std::string::npos) << answer;
        EXPECT_NE(answer.find(R"("code":2)"), std::string::npos) << answer;
        const std::string line = "remote request " + name + " refused (code 2): save failed";
        std::string story;
        EXPECT_TRUE(wait_until([&] {
            story = program.dir().read("root/tmp/appliance.log");
            return story.find(line) != std::string::npos;
        })) << story;
        const size_t at = story.find(line);
        if (at == std::string::npos) continue;
        // Each names the file and why it could not be written.
        const std::string told = story.substr(at, story.find('\n', at) - at);
        EXPECT_NE(told.find(reason), std::string::npos) << told;
    }
    EXPECT_TRUE(program.process().running());
}

TEST(RemoteSaveFailed, EveryWriteOnAFullCardAnswersSaveFailed) {
    PanelProgram program;
    testing_support::OwnTmpfs card(program.root() + kDataFolder, 512 * 1024);
    if (!card.mounted()) GTEST_SKIP() << card.why();
    ASSERT_TRUE(card.fill());
    const int remote = testing_support::free_udp_port();
    program.env_set("PEMO_PORT_1000", std::to_string(remote));
    ASSERT_TRUE(program.start("tsavefull"));
    panel_testing::RemotePc pc(remote);
    ASSERT_TRUE(pc.wait_started()) << program.output();
    expect_every_write_refused(program, pc, "No space left on device");
    program.stop();  // before the card goes
}

TEST(RemoteSaveFailed, EveryWriteThroughALinkAtTheSettingsFolderAnswersSaveFailedAndNamesIt) {
    PanelProgram program;
    const std::string data = program.root() + kDataFolder;
    std::filesystem::create_directories(data);
    std::filesystem::rename(data, data + "-real");
    std::filesystem::create_directory_symlink("sddata-real", data);
    const int remote = testing_support::free_udp_port();
    program.env_set("PEMO_PORT_1000", std::to_string(remote));
    ASSERT_TRUE(program.start("tsavelink"));
    panel_testing::RemotePc pc(remote);
    ASSERT_TRUE(pc.wait_started()) << program.output();
    expect_every_write_refused(program, pc, "is a link");
    // The saves no PC asked for (the defaults at the start, the auto-save) are told too, with the
    // link named.
    for (const char* file :
         {"UserPref.sav", "save0.sav", "Camera_Control.sav", "AudioBoardSetting.sav"}) {
        std::string story;
        EXPECT_TRUE(wait_until(
            [&] {
                story = program.dir().read("root/tmp/appliance.log");
                const size_t at = story.find(std::string("settings file ") + file + ": ");
                return at != std::string::npos &&
                       story.substr(at, story.find('\n', at) - at).find("is a link") !=
                           std::string::npos;
            },
            panel_testing::kProgramWait))
            << file << "\n"
            << story;
    }
}

}  // namespace
