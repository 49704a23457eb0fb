// The evdev reader nobody starts: its device lies below the device root, it switches the 15 LEDs
// off and counts relative reports.
#include "panelui/panel/input_event0.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <cstring>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

std::string event_bytes(uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return std::string(reinterpret_cast<const char*>(&e), sizeof e);
}

TEST(InputEvent0, RelativeCounterRules) {
    input_rel_count_take();
    struct Step {
        int value, count;
    };
    const Step steps[] = {{1, 1}, {5, 2}, {-1, 0}, {-3, -1}, {-1, -2}, {2, 0}, {1, 1}, {0, 0}};
    for (const Step& s : steps) {
        input_rel_count_add(s.value);
        const int count = input_rel_count_take();
        EXPECT_EQ(count, s.count) << s.value;
        // Put it back: the take clears the counter.
        for (int i = 0; i < (count < 0 ? -count : count); ++i)
            input_rel_count_add(count < 0 ? -1 : 1);
    }
    EXPECT_EQ(input_rel_count_take(), 0);
}

TEST(InputEvent0, ReadsTheDeviceBelowTheRoot) {
    testing_support::SandboxRoot root;
    input_rel_count_take();
    // The reader writes 15 LED events first, then reads what follows them.
    std::string device(15 * sizeof(input_event), '\0');
    device += event_bytes(EV_REL, REL_X, 1) + event_bytes(EV_KEY, 30, 1) +
              event_bytes(EV_REL, REL_X, 4) + event_bytes(EV_REL, REL_Y, 1);
    root.write("/dev/input/event0", device);
    testing::internal::CaptureStdout();
    input_event0_reader();  // ends at the end of the file
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("input_event0_reader: open, fd = "), std::string::npos) << out;
    EXPECT_NE(out.find("open /dev/input/event0 fail"), std::string::npos) << out;
    EXPECT_EQ(input_rel_count_take(), 2);
    const std::string written = root.read("/dev/input/event0");
    for (int code = 0; code < 15; ++code) {
        input_event e{};
        std::memcpy(&e, written.data() + code * sizeof e, sizeof e);
        EXPECT_EQ(e.type, EV_LED);
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.value, 0);
    }
}

TEST(InputEvent0, MissingDeviceIsReported) {
    testing_support::SandboxRoot root;
    testing::internal::CaptureStdout();
    input_event0_reader();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open /dev/input/event0 fail\n");
}

}  // namespace
