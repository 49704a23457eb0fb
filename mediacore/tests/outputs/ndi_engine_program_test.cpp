// The engine program with "ndi_switch" on: the address watcher starts the NDI|HX output 5 s after
// start-up, and the in-process network's dump shows the sender.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>

#include "mediacore/tests/support/engine_program.h"
#include "platform/testing/sandbox.h"

namespace {

// The one source folder below tmp/ndi-send ("PEMO-DAX" or "PEMO-DAX-<this machine's eth0>").
std::string source_folder(const std::string& root) {
    // A folder that does not exist yet gives "", the same answer as a folder without a match, so a
    // caller can poll this before any sender was created.
    DIR* dir = opendir((root + "/tmp/ndi-send").c_str());
    if (!dir) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Searching at position 0 only makes this a prefix test, which also skips "." and "..".
        // With several matches the last one read wins.
        if (name.rfind("PEMO-DAX", 0) == 0) found = name;
    }
    closedir(dir);
    return found;
}

TEST(NdiEngineProgram, NdiSwitchOnPutsTheProgrammeOnTheNetwork) {
    testing_support::SandboxRoot root;
    // Written before the engine object is made, so the switch is already on when the program
    // starts.
    root.write("run/media/udisk-mmcblk0p1/config/common.json",
               "{\"wight\":1920,\"height\":1080,\"fps\":50,\"BitRate\":8000,\"display_mode\":0,"
               "\"mp4v2_switch\":false,\"rtmp_switch\":false,\"ndi_switch\":true,"
               "\"audio_mute\":false,\"rtmp1_url\":\"\",\"rtmp2_url\":\"\",\"rtmp3_url\":\"\","
               "\"rtmp4_url\":\"\"}");
    engine_test::EngineProgram engine(
        root, {testing_support::free_tcp_port(), testing_support::free_udp_port()});
    ASSERT_EQ(engine.failure(), "");
    std::string folder;
    // Each poll looks the folder up again and keeps it for the checks below. Waiting for the
    // line's end avoids reading a half-written record, and 20 s leaves room above the 5 s start
    // delay.
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            folder = source_folder(root.path());
            return !folder.empty() &&
                   root.read("tmp/ndi-send/" + folder + "/calls.log").find("clock_audio=1\n") !=
                       std::string::npos;
        },
        std::chrono::seconds(20)));
    // A result of 0 means the log begins with the creation record.
    EXPECT_EQ(root.read("tmp/ndi-send/" + folder + "/calls.log")
                  .rfind("NDIlib_send_create_v2 " + folder + " clock_video=1 clock_audio=1\n", 0),
              0u);
    const std::string log = root.read("tmp/vaskolt.log");
    EXPECT_NE(log.find("ndi_hx_tx_ctrl_init init:0, name:" + folder +
                       ", width:1920, height:1080, fps:50.000000"),
              std::string::npos);
    EXPECT_TRUE(engine.running());
}

}  // namespace
