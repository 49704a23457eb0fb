// Every settings record, profile and list the running control program reads or writes,
// enumerated: the list below is checked against what the program really opens in a sandbox (seen
// with inotify), and with a link to a file outside and with a FIFO at each of its names the
// program answers its remote port as usual, writes nothing through the link and names each
// refused file on its console. The same for the files and folders it scans to decide which USB
// disk it records onto and what it reports of the network and its load: a link at a folder on
// their way takes nothing from outside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/remote_pc.h"
#include "platform/testing/opened_files.h"
#include "platform/testing/port_probe.h"
#include "platform/testing/sandbox.h"

namespace {

using panel_testing::PanelProgram;
using testing_support::wait_until;

const std::string kCardDataDir = "run/media/udisk-mmcblk0p1/sddata/";

// The control program's own files of settings, profiles and lists, below the device root.
// Each is read at start, or for the PC's first read of the push destinations (E1 01 01), and a
// refusal is said on the console as "<path> refused: not a regular file (a link)". (The network
// files under /etc and the USB disk's older list have readers that nothing in the program calls.)
struct PanelFile {
    std::string path;
};
const PanelFile kPanelFiles[] = {
    {kCardDataDir + "varivaUserPref.sav"},
    {kCardDataDir + "varivadevInfo_0.sav"},
    {kCardDataDir + "varivasave0.sav"},
    {kCardDataDir + "varivaAudioBoardSetting.sav"},
    {kCardDataDir + "varivaCamera_Control.sav"},
    {kCardDataDir + "rtmp.ini"},
    {"etc/pemo/cloud.conf"},
};

// Files opened in the sandbox that hold no settings: the program's instance lock (taken without
// following a link), its console, the simulated devices, kernel files and shared memory, and what
// the test itself writes.
bool other_file(const std::string& path) {
    return testing_support::opened_file_holds_no_settings(path);
}

// The program with its remote and tally ports of the test's choosing, answering its remote port
// and through its start-up (the tally server starts 5 s after it).
struct Started {
    PanelProgram program;
    int remote = testing_support::free_udp_port();
    int tally = testing_support::free_tcp_port();
    uint8_t serial = 0;
    bool start() {
        program.env_set("PEMO_PORT_1000", std::to_string(remote));
        program.env_set("PEMO_PORT_8099", std::to_string(tally));
        return program.start("tfiles");
    }
    bool answers() {
        return wait_until([&] { return panel_testing::remote_answers(remote, ++serial); },
                          panel_testing::kProgramWait);
    }
    // Through its start-up, and the push destinations read once as a PC reads them.
    // Waits for `refusal` on the console (a failure when it does not come).
    void said(const std::string& refusal) {
        EXPECT_TRUE(wait_until([&] { return program.output().find(refusal) != std::string::npos; }))
            << refusal << "\n"
            << program.output();
    }
    bool through_start_up() {
        if (!wait_until([&] { return testing_support::tcp_port_accepts(tally); },
                        panel_testing::kProgramWait))
            return false;
        panel_testing::RemotePc pc(remote);
        return !pc.ask(0xE1, 1, 1, "{}").empty();
    }
};

TEST(PanelFiles, TheListIsWhatTheRunningProgramOpens) {
    Started run;
    // A file that is not there is not opened: each one read is there, empty (a foreign record).
    for (const PanelFile& f : kPanelFiles)
        run.program.dir().write("root/" + f.path, "");
    testing_support::OpenedFiles opened(run.program.root());
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.answers()) << run.program.output();
    ASSERT_TRUE(run.through_start_up()) << run.program.output();
    std::vector<std::string> listed;
    for (const PanelFile& f : kPanelFiles)
        listed.push_back(f.path);
    EXPECT_EQ(opened.against_list(listed, other_file, panel_testing::kProgramWait),
              std::vector<std::string>{});
}

// Both kinds at every name at once, one program per kind: the program answers as usual, every
// link's target stays as it was, and every file names its refusal on the console.
TEST(PanelFiles, ALinkOrAFifoAtEachNameNeitherHoldsTheProgramNorIsWrittenThrough) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        Started run;
        testing_support::TempDir outside;
        std::vector<std::string> victims;
        for (const PanelFile& f : kPanelFiles) {
            const std::string at = run.program.dir().write("root/" + f.path, "");
            ASSERT_EQ(unlink(at.c_str()), 0);
            victims.push_back(
                outside.write(std::to_string(victims.size()), "outside bytes of " + f.path));
            ASSERT_EQ(fifo ? mkfifo(at.c_str(), 0644) : symlink(victims.back().c_str(), at.c_str()),
                      0)
                << at;
        }
        ASSERT_TRUE(run.start());
        EXPECT_TRUE(run.answers()) << run.program.output();
        EXPECT_TRUE(run.through_start_up()) << run.program.output();
        const std::string kind = fifo ? "(a FIFO)" : "(a link)";
        for (const PanelFile& f : kPanelFiles) {
            run.said(f.path + " refused: not a regular file " + kind);
        }
        EXPECT_TRUE(run.answers()) << "still answering";
        for (size_t i = 0; i < victims.size(); ++i)
            EXPECT_EQ(outside.read(std::to_string(i)), "outside bytes of " + kPanelFiles[i].path);
        EXPECT_TRUE(run.program.process().running());
    }
}

// A link at each folder on the way, to a folder outside that holds the same names: the program
// answers as usual, reads none of them, writes nothing there and names each refusal and why.
TEST(PanelFiles, ALinkAtAFolderOnTheWayLeadsNowhereOutsideTheRoot) {
    std::vector<std::string> names;
    for (const PanelFile& f : kPanelFiles)
        names.push_back(f.path);
    for (const std::string& folder : testing_support::folders_on_the_way(names)) {
        SCOPED_TRACE(folder);
        Started run;
        testing_support::TempDir outside;
        const std::string root = run.program.root();
        for (const PanelFile& f : kPanelFiles)
            if (f.path.rfind(folder + "/", 0) == 0)
                outside.write(f.path.substr(folder.size() + 1), "outside bytes of " + f.path);
        std::filesystem::remove_all(root + "/" + folder);
        std::filesystem::create_directories(
            std::filesystem::path(root + "/" + folder).parent_path());
        ASSERT_EQ(symlink(outside.path().c_str(), (root + "/" + folder).c_str()), 0);
        const std::string before = testing_support::folder_listing(outside.path());
        ASSERT_TRUE(run.start());
        EXPECT_TRUE(run.answers()) << run.program.output();
        EXPECT_TRUE(run.through_start_up()) << run.program.output();
        const std::string why = "leaves the device root (/" + folder + " on its way is a link)";
        for (const PanelFile& f : kPanelFiles) {
            if (f.path.rfind(folder + "/", 0) != 0) continue;
            run.said(f.path + " refused: " + why);
        }
        EXPECT_TRUE(run.answers()) << "still answering";
        EXPECT_TRUE(run.program.process().running());
        run.program.stop();
        EXPECT_EQ(testing_support::folder_listing(outside.path()), before);
    }
}

// What the program scans on its own, below the device root, to decide which USB disk it records
// onto (the disk scan every 2 s) and what it reports of the Ethernet (its carrier, looked at
// before camera commands) and its load (the statistics thread every 4 s). Together they describe
// one disk, sda1 mounted at /run/media/udisk-sda1; the disk's three are in the order the scan takes
// them.
struct ScannedFile {
    std::string path;  // what the sandbox holds (a folder when `bytes` is null)
    const char* bytes;
    std::string opened;  // what the program opens or scans for it
    bool disk;           // the disk is not taken when this cannot be had
};
const ScannedFile kScannedFiles[] = {
    {"sys/block/sda", nullptr, "sys/block", true},
    {"etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n", "etc/mtab", true},
    {"run/media/udisk-sda1", nullptr, "run/media/udisk-sda1", true},
    {"sys/class/net/eth0/carrier", "1\n", "sys/class/net/eth0/carrier", false},
    {"sys/class/net/eth0/statistics/rx_bytes", "1000\n", "sys/class/net/eth0/statistics/rx_bytes",
     false},
    {"sys/class/net/eth0/statistics/tx_bytes", "2000\n", "sys/class/net/eth0/statistics/tx_bytes",
     false},
    {"proc/stat", "cpu  1 2 3 4 5 6 7 8 9 10\n", "proc/stat", false},
};

bool on_the_way(const std::string& folder, const std::string& path) {
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

// The disk list a PC asks for (board command 12), as the program prints it: "Found <n>".
std::string disks_found(Started& run) {
    const size_t from = run.program.output().size();
    panel_testing::RemotePc pc(run.remote);
    if (!pc.frame(0x69, 12, 0)) return "no answer";
    std::string found;
    wait_until([&] {
        const std::string out = run.program.output();
        const size_t at = out.find("Found ", from);
        if (at == std::string::npos) return false;
        found = out.substr(at, out.find(" valid", at) - at);
        return true;
    });
    return found;
}

// A link at each folder on the way to each scanned file, to a folder outside that holds the same
// names (a whole disk's description, counters, a load): the program opens nothing there, takes no
// disk the root does not describe on its own, makes nothing there, and names the refusal.
TEST(PanelFiles, ALinkAtAFolderOnTheWayOfAScanTakesNothingFromOutside) {
    std::vector<std::string> paths;
    for (const ScannedFile& f : kScannedFiles)
        paths.push_back(f.path + (f.bytes ? "" : "/x"));
    for (const std::string& folder : testing_support::folders_on_the_way(paths)) {
        SCOPED_TRACE(folder);
        Started run;
        testing_support::TempDir outside;
        const std::string root = run.program.root();
        for (const ScannedFile& f : kScannedFiles) {
            if (f.bytes)
                run.program.dir().write("root/" + f.path, f.bytes);
            else
                std::filesystem::create_directories(root + "/" + f.path);
        }
        // The folder goes outside whole, and a link to it stands in its place.
        const std::string inside = root + "/" + folder;
        std::filesystem::copy(inside, outside.path(), std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(inside);
        ASSERT_EQ(symlink(outside.path().c_str(), inside.c_str()), 0);
        const std::string before = testing_support::folder_listing(outside.path());
        testing_support::OpenedFiles opened(outside.path());
        ASSERT_TRUE(opened.ok());
        ASSERT_TRUE(run.start());
        EXPECT_TRUE(run.answers()) << run.program.output();
        // Each scan that met the link says so, naming the link.
        bool disk_lost = false;
        std::vector<std::string> told;
        for (const ScannedFile& f : kScannedFiles) {
            if (!on_the_way(folder, f.opened)) continue;
            disk_lost = disk_lost || f.disk;
            const std::string why = f.opened == folder ? "/" + folder + " is a link"
                                                       : "leaves the device root (/" + folder +
                                                             " on its way is a link)";
            // The disk scan stops at its first refusal.
            const bool scan_stops_before =
                f.disk && std::any_of(std::begin(kScannedFiles), std::end(kScannedFiles),
                                      [&](const ScannedFile& g) {
                                          return g.disk && &g < &f && on_the_way(folder, g.opened);
                                      });
            if (scan_stops_before) continue;
            told.push_back("/" + f.opened + " refused: " + why);
            run.said(told.back());
        }
        EXPECT_EQ(disks_found(run), disk_lost ? "Found 0" : "Found 1") << run.program.output();
        // Scans repeat (the PC's disk list scanned once more): each refusal is told once.
        for (const std::string& line : told)
            EXPECT_EQ(testing_support::occurrences(run.program.output(), line), 1u) << line;
        for (const char* failed :
             {"opendir /sys/block failed", "setmntent /etc/mtab failed", "statvfs failed"})
            EXPECT_EQ(testing_support::occurrences(run.program.output(), failed), 0u) << failed;
        EXPECT_TRUE(run.answers()) << "still answering";
        EXPECT_TRUE(run.program.process().running());
        run.program.stop();
        EXPECT_EQ(opened.opened(), std::set<std::string>{});
        EXPECT_EQ(testing_support::folder_listing(outside.path()), before);
    }
}

}  // namespace
