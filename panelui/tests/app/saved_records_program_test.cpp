// Every settings record the running control program saves, with a card that is full while they
// are saved: once the card has room again the auto-save writes each of them, none being lost until
// it next changes. The records come from the program's own list (saved_records.h). devInfo is
// never written at start-up (a foreign one is corrected in memory only) and its one saver, the
// PC's serial request, answers a failed write with an error and keeps the serial the card holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "panelui/app/saved_records.h"
#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/remote_pc.h"
#include "platform/testing/own_tmpfs.h"
#include "platform/testing/port_probe.h"
#include "platform/testing/sandbox.h"

namespace {

using panel_testing::PanelProgram;
using testing_support::wait_until;

const std::string kDataFolder = "/run/media/udisk-mmcblk0p1/sddata";

TEST(SavedRecords, EveryRecordSavedOnAFullCardIsWrittenOnceTheCardHasRoom) {
    PanelProgram program;
    const std::string data = program.root() + kDataFolder;
    testing_support::OwnTmpfs card(data, 512 * 1024);
    if (!card.mounted()) GTEST_SKIP() << card.why();
    ASSERT_TRUE(card.fill());
    const int remote = testing_support::free_udp_port();
    program.env_set("PEMO_PORT_1000", std::to_string(remote));
    program.env_set("PEMO_PORT_8099", std::to_string(testing_support::free_tcp_port()));
    ASSERT_TRUE(program.start("tsaved"));
    panel_testing::RemotePc pc(remote);
    ASSERT_TRUE(pc.wait_started()) << program.output();

    // Saved while the card is full: every record at start-up (none is there), then a transition
    // effect (save0) and a fan speed (UserPref).
    EXPECT_FALSE(pc.ask(0xE0, 0x10, 0x03, R"({"effectMode":5})").empty());
    EXPECT_FALSE(pc.ask(0xE0, 0x03, 0x10, R"({"index":5})").empty());
    std::vector<std::string> names;
    for (const SavedRecord& record : saved_records())
        if (std::string(record.file) != "devInfo_0.sav")
            names.push_back(std::string("variva") + record.file);
    ASSERT_EQ(names.size(), saved_records().size() - 1);
    for (const std::string& name : names) {
        EXPECT_TRUE(wait_until([&] {
            return program.output().find("/" + name + " error") != std::string::npos;
        })) << name
            << " was not refused\n"
            << program.output();
        EXPECT_NE(access((data + "/" + name).c_str(), F_OK), 0) << name;
    }

    // Room again: the auto-save writes every record although none changed since.
    ASSERT_EQ(unlink((data + "/filler").c_str()), 0);
    for (const std::string& name : names)
        EXPECT_TRUE(wait_until(
            [&] {
                struct stat st {};
                return stat((data + "/" + name).c_str(), &st) == 0 && st.st_size > 0;
            },
            panel_testing::kProgramWait))
            << name << " never written\n"
            << program.output();
    // The transition effect made on the full card is in the file.
    std::ifstream file(data + "/varivasave0.sav", std::ios::binary);
    const std::string save0((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_GT(save0.size(), 402u);
    EXPECT_EQ(save0[402], 5);
    EXPECT_TRUE(program.process().running());
    program.stop();  // before the card goes
}

}  // namespace
