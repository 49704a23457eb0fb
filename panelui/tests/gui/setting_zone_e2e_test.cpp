// The time-zone Confirm end to end: gui_drive runs the control program in a sandbox with the fake
// mixer peer, opens SETTINGS from the home menu, walks with the encoder to the time panel and its
// zone list, steps to the next zone and confirms. The clock shift lands in the sandbox's
// host-commands.log (one hour ahead) and the new index in UserPref.sav.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "panelui/tests/support/panel_program.h"

namespace {

constexpr int kZoneOffsetByte = 44;

long long now_s() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv.tv_sec;
}

// True when a "settimeofday" line of the log sets a time within [low, high].
bool clock_set_between(const std::string& log, long long low, long long high) {
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("settimeofday ") == std::string::npos) continue;
        const long long t = std::atoll(line.c_str() + line.find("settimeofday ") + 13);
        if (t >= low && t <= high) return true;
    }
    return false;
}

TEST(SettingZoneE2e, ConfirmShiftsTheClockAndStoresTheNextZone) {
    panel_testing::GuiDriveSandbox box("zpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string root = box.root();
    const std::string shots = box.dir().path() + "/shots";
    std::filesystem::create_directories(shots);
    // Encoder steps on SETTINGS (one focus step per turn): Language is focused first; four turns
    // reach Time Setting, the push enters it (Time Zone Select focused), the next push opens the
    // zone list (previous focused), one turn to next, push, one turn to Confirm, push. Each input
    // is followed by "changed": gui_drive waits until the program has drawn its effect, so that no
    // step overtakes the last on a busy machine.
    const std::string changed = "changed 60000\n";
    auto input = [&](const std::string& what) { return what + "\n" + changed; };
    const std::string steps = std::string("ready\n") + input("key MENU") + input("swipe left") +
                              input("tap 806 932") + input("turn 1") + input("turn 1") +
                              input("turn 1") + input("turn 1") + input("push") + "snap " + shots +
                              "/time.png\n" + input("push") + input("turn 1") + input("push") +
                              "snap " + shots + "/zone.png\n" + input("turn 1") + input("push");
    const long long before = now_s();
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(400)), 0) << box.output();
    const long long after = now_s();

    const std::string log = panel_testing::file_text(root + "/tmp/host-commands.log");
    EXPECT_TRUE(clock_set_between(log, before + 3600, after + 3600))
        << "no clock set one hour ahead in:\n"
        << log << box.output();
    const std::string pref =
        panel_testing::file_text(root + "/run/media/udisk-mmcblk0p1/sddata/varivaUserPref.sav");
    ASSERT_EQ(pref.size(), 48u) << box.output();
    EXPECT_EQ(static_cast<uint8_t>(pref[kZoneOffsetByte]), 13) << "UTC (12) + 1";
    EXPECT_TRUE(std::filesystem::exists(shots + "/zone.png"));
}

}  // namespace
