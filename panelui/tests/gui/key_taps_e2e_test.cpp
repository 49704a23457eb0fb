// Board key taps end to end: gui_drive runs the control program in a sandbox with the fake mixer
// peer and taps PVW-1 and PVW-2 in turn through the keypad board's pty, each pressed for 20 ms
// (press and release then mostly come between two of the key task's 50 ms takes). Every tap must
// act: the program sets the preview once per tap, to the input of the key tapped, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/testing/sandbox.h"

namespace {

constexpr std::chrono::seconds kTapStepWait(240);
constexpr int kTaps = 300;

// The input of every preview set the program printed, in order.
std::vector<int> preview_inputs(const std::string& output) {
    std::vector<int> inputs;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("set pst layer =");
        const size_t input = line.find(",input=", at == std::string::npos ? 0 : at);
        if (at == std::string::npos || input == std::string::npos) continue;
        inputs.push_back(std::atoi(line.c_str() + input + 7));
    }
    return inputs;
}

TEST(KeyTapsE2e, EveryShortTapOfAPreviewKeySetsThePreview) {
    panel_testing::GuiDriveSandbox box("tpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string done = box.dir().path() + "/done.png";
    ASSERT_TRUE(box.begin()) << box.output();
    ASSERT_TRUE(box.send("ready\ntaps " + std::to_string(kTaps) + " 20 150 PVW-1 PVW-2\nsnap " +
                         done + "\n"));
    ASSERT_TRUE(box.said("snap " + done, kTapStepWait)) << box.output();
    // The last taps may still wait for their takes.
    testing_support::wait_until([&] { return preview_inputs(box.output()).size() >= kTaps; },
                                std::chrono::seconds(60));
    const std::string out = box.output();
    const std::vector<int> inputs = preview_inputs(out);
    EXPECT_EQ(inputs.size(), static_cast<size_t>(kTaps))
        << "taps that did nothing; key reports read from the board: "
        << testing_support::occurrences(out, "recv origin_key_value =") << ", handed on by the key "
        << "task: " << testing_support::occurrences(out, "button key=") << ", queue losses said: "
        << testing_support::occurrences(out, "input came faster than it was read");
    std::vector<int> want;
    for (int i = 0; i < kTaps; ++i)
        want.push_back(i % 2);
    EXPECT_EQ(inputs, want);
    EXPECT_EQ(box.end(std::chrono::seconds(60)), 0) << box.output();
}

}  // namespace
