// The touch queue's loss line on the running program: gui_drive runs the control program in a
// sandbox with the fake mixer peer; 80 touch frames (40 taps) come from the touch device at once
// into its queue of 64, twice. The console says the 16 lost of the first burst at once, and the
// 16 of the second, which came within 10 s of that line, once the 10 s have passed, though no
// later loss comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/testing/sandbox.h"

namespace {

using std::chrono::seconds;

constexpr int kFrames = 80;
constexpr const char* kLine = "touch: input came faster than it was read, 16 event(s) lost\n";

// `frames` touch reports, down and up in turn, as one write: the program reads them at one read.
bool touch_burst(const std::string& device, int frames) {
    std::vector<input_event> records;
    for (int i = 0; i < frames; ++i) {
        input_event key{};
        key.type = EV_KEY;
        key.code = BTN_TOUCH;
        key.value = i % 2 == 0 ? 1 : 0;
        input_event sync{};
        sync.type = EV_SYN;
        sync.code = SYN_REPORT;
        records.push_back(key);
        records.push_back(sync);
    }
    const int fd = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const size_t size = records.size() * sizeof(input_event);
    const bool whole = write(fd, records.data(), size) == static_cast<ssize_t>(size);
    close(fd);
    return whole;
}

TEST(InputLossE2e, EveryTouchFrameLostIsCountedAndTheTailOfABurstIsSaid) {
    static_assert(kFrames * 2 * sizeof(input_event) <= PIPE_BUF, "one burst, one atomic write");
    panel_testing::GuiDriveSandbox box("losspanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    ASSERT_TRUE(box.begin()) << box.output();
    ASSERT_TRUE(box.send("ready\nsettle 60000\nsnap " + box.dir().path() + "/ready.png\n"));
    ASSERT_TRUE(box.said("snap " + box.dir().path() + "/ready.png", seconds(300))) << box.output();
    const std::string device = box.root() + "/dev/input/event0";

    ASSERT_TRUE(touch_burst(device, kFrames));
    ASSERT_TRUE(testing_support::wait_until(
        [&] { return testing_support::occurrences(box.output(), kLine) == 1; }, seconds(60)))
        << box.output();
    ASSERT_TRUE(touch_burst(device, kFrames));
    EXPECT_TRUE(testing_support::wait_until(
        [&] { return testing_support::occurrences(box.output(), kLine) == 2; }, seconds(60)))
        << "the tail of the second burst was not said";
    EXPECT_EQ(testing_support::occurrences(box.output(), "input came faster than it was read"), 2u)
        << box.output();
    EXPECT_EQ(box.end(seconds(60)), 0) << box.output();
}

}  // namespace
