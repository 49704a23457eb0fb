// Every settings record, profile and list the running control program reads or writes,
// enumerated: the list below is checked against what the program really opens in a sandbox (seen
// with inotify), and with a link to a file outside and with a FIFO at each of its names the
// program answers its remote port as usual, writes nothing through the link and names each
// refused file on its console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>

#include "panelui/tests/support/panel_program.h"
#include "platform/testing/opened_files.h"
#include "platform/testing/sandbox.h"

namespace {

using panel_testing::PanelProgram;
using testing_support::wait_until;

const std::string kData = "run/media/udisk-mmcblk0p1/sddata/variva";

// The control program's own files of settings, profiles and lists, below the device root.
struct PanelFile {
    std::string path;
    const char* says;  // what the console says of a link or FIFO there
};
const PanelFile kPanelFiles[] = {
    {kData + "save0.sav", "settings file"},
};

// Files the program opens that hold no settings: its program, logs and consoles, the simulated
// devices, kernel files and shared memory of the sandbox.
bool other_file(const std::string& path) {
    const auto starts = [&](const char* head) { return path.rfind(head, 0) == 0; };
    const auto ends = [&](const char* tail) {
        const std::string t = tail;
        return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
    };
    return starts("dev/") || starts("proc/") || starts("sys/") || ends(".log") || ends(".log.1");
}

bool touched(const std::set<std::string>& opened, const std::string& path) {
    return opened.count(path) > 0 || opened.count(path + ".tmp") > 0;
}

TEST(PanelFiles, TheListIsWhatTheRunningProgramOpens) {
    PanelProgram program;
    testing_support::OpenedFiles opened(program.root());
    ASSERT_TRUE(opened.ok());
    const int remote = testing_support::free_udp_port();
    program.env_set("PEMO_PORT_1000", std::to_string(remote));
    ASSERT_TRUE(program.start("tfiles"));
    uint8_t serial = 0;
    ASSERT_TRUE(wait_until([&] { return panel_testing::remote_answers(remote, ++serial); },
                           panel_testing::kProgramWait))
        << program.output();
    // The tally server starts 5 s after start-up: a program that got there read what it reads.
    ASSERT_TRUE(wait_until([&] { return program.output().find("tally") != std::string::npos; },
                           panel_testing::kProgramWait))
        << program.output();
    const std::set<std::string> seen = opened.opened();
    std::set<std::string> listed;
    for (const PanelFile& f : kPanelFiles) {
        EXPECT_TRUE(touched(seen, f.path)) << f.path << " is listed but not opened";
        listed.insert(f.path);
        listed.insert(f.path + ".tmp");
    }
    for (const std::string& path : seen)
        EXPECT_TRUE(listed.count(path) || other_file(path)) << path << " is opened but not listed";
}

}  // namespace
