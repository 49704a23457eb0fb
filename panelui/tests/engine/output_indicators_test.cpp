// The REC and ON AIR indicators, their times and blinking, and the recording disk check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "panelui/devices/key_leds.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/record_disk_watch.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/tests/support/stand_ins.h"

namespace {

class Indicators : public testing::Test {
  protected:
    void SetUp() override {
        indicators_reset();
        output_session_reset();
        stand_ins_reset();
        disk_table_clear();
    }
    void TearDown() override {
        output_session_reset();
        indicators_reset();
        stand_ins_reset();
        disk_table_clear();
    }
};

TEST_F(Indicators, StreamingTimeCountsSecondsMinutesAndHours) {
    stream_state_set(IndicatorState::On);
    EXPECT_TRUE(on_air_label_on());
    EXPECT_EQ(key_led_colour_get(kStreamKeyLed), kLedColourOn);
    EXPECT_EQ(on_air_time_text(), "0:00:00");
    for (int i = 0; i < 3599; ++i)
        stream_indicator_tick();
    EXPECT_EQ(on_air_time_text(), "0:59:59");
    stream_indicator_tick();
    EXPECT_EQ(on_air_time_text(), "1:00:00");
    // Entering 1 again from another state starts from zero.
    stream_state_set(IndicatorState::Off);
    EXPECT_FALSE(on_air_label_on());
    EXPECT_EQ(key_led_colour_get(kStreamKeyLed), kLedColourIdle);
    stream_state_set(IndicatorState::On);
    EXPECT_EQ(on_air_time_text(), "0:00:00");
}

TEST_F(Indicators, TimesAreSetAndReadBack) {
    struct Case {
        bool (*set)(const IndicatorTime&);
        IndicatorTime (*get)();
        std::string (*text)();
    };
    const Case cases[] = {{record_time_set, record_time_get, rec_time_text},
                          {stream_time_set, stream_time_get, on_air_time_text}};
    for (const Case& c : cases) {
        EXPECT_TRUE(c.set(IndicatorTime{2, 5, 9}));
        EXPECT_EQ(c.text(), "2:05:09");
        EXPECT_EQ(c.get().minutes, 5u);
        EXPECT_FALSE(c.set(IndicatorTime{1, 60, 0}));
        EXPECT_FALSE(c.set(IndicatorTime{1, 0, 60}));
        EXPECT_EQ(c.text(), "2:05:09");
        EXPECT_EQ(c.get().hours, 2u);
    }
    // A running stream counts on from the time set.
    stream_state_set(IndicatorState::On);
    stream_time_set(IndicatorTime{0, 59, 59});
    stream_indicator_tick();
    EXPECT_EQ(on_air_time_text(), "1:00:00");
}

TEST_F(Indicators, ColourCodedLabelsAndLeds) {
    struct Case {
        bool (*set)(uint32_t);
        bool (*label)();
        int led;
    };
    const Case cases[] = {{record_indicator_colour_set, rec_label_on, kRecordKeyLed},
                          {stream_indicator_colour_set, on_air_label_on, kStreamKeyLed}};
    for (const Case& c : cases) {
        EXPECT_TRUE(c.set(kIndicatorColourOn));
        EXPECT_TRUE(c.label());
        EXPECT_EQ(key_led_colour_get(c.led), kLedColourOn);
        EXPECT_FALSE(c.set(0x00FF00));  // not a code: nothing changes
        EXPECT_TRUE(c.label());
        EXPECT_EQ(key_led_colour_get(c.led), kLedColourOn);
        EXPECT_TRUE(c.set(kIndicatorColourOff));
        EXPECT_FALSE(c.label());
        EXPECT_EQ(key_led_colour_get(c.led), kLedColourOff);
    }
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
}

TEST_F(Indicators, RecordingTimeComesFromTheOutputPage) {
    record_state_set(IndicatorState::On);
    output_session_record_seconds_set(3725);
    record_indicator_tick();
    EXPECT_EQ(rec_time_text(), "1:02:05");
    record_state_set(IndicatorState::Off);
    EXPECT_EQ(rec_time_text(), "0:00:00");
    EXPECT_FALSE(rec_label_on());
    EXPECT_EQ(key_led_colour_get(kRecordKeyLed), kLedColourOff);
}

TEST_F(Indicators, WaitingStatesBlinkOncePerSecond) {
    struct Step {
        bool lit;
        int led;
    };
    record_state_set(IndicatorState::Busy);
    EXPECT_EQ(record_state_get(), IndicatorState::Busy);
    EXPECT_FALSE(record_blink_lit());
    const Step steps[] = {{true, kLedColourOn}, {false, kLedColourOff}, {true, kLedColourOn}};
    for (const Step& s : steps) {
        record_indicator_tick();
        EXPECT_EQ(record_state_get(), IndicatorState::Busy);
        EXPECT_EQ(record_blink_lit(), s.lit);
        EXPECT_EQ(rec_label_on(), s.lit);
        EXPECT_EQ(indicators_shown().rec_label, s.lit) << "the home screen shows the blink";
        EXPECT_EQ(key_led_colour_get(kRecordKeyLed), s.led);
    }
    // Busy asked for again in the lit phase lights it from the start.
    record_state_set(IndicatorState::Busy);
    EXPECT_FALSE(record_blink_lit());
    EXPECT_TRUE(rec_label_on());
    // Off stays off.
    record_state_set(IndicatorState::Off);
    record_indicator_tick();
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
}

TEST_F(Indicators, DiskCheckStopsARecordingOnceAndOtherwiseShowsTheDisk) {
    record_state_set(IndicatorState::On);
    stand_ins_reset();
    // The output page sends the stop: the state waits for the engine (2), the page's status is
    // "stop sent".
    Live_RecordDiskStatusCheck();
    EXPECT_EQ(record_state_get(), IndicatorState::Busy);
    EXPECT_EQ(output_session_view().phase, RecordPhase::StopSent);

    record_state_set(IndicatorState::Off);
    Live_RecordDiskStatusCheck();
    EXPECT_EQ(key_led_colour_get(kRecordKeyLed), kLedColourIdle);

    DiskScanRecord disk{};
    std::strcpy(disk.mount_path, "/run/media/sda1");
    std::strcpy(disk.device, "/dev/sda1");
    disk.total_bytes = disk.free_bytes = int64_t{1} << 32;
    ASSERT_EQ(disk_table_fill(&disk, 1), 1);
    Live_RecordDiskStatusCheck();
    EXPECT_EQ(key_led_colour_get(kRecordKeyLed), kLedColourOff);
}

// The disk scan's changes reach the check on the main loop: a disk that goes stops the recording,
// one that comes lights the key; a scan that finds the same disk again does nothing.
TEST_F(Indicators, DiskCheckRunsWhenTheRecordingDiskChanges) {
    record_disk_check_poll();  // notes the status
    DiskScanRecord disk{};
    std::strcpy(disk.mount_path, "/run/media/sda1");
    std::strcpy(disk.device, "/dev/sda1");
    disk.total_bytes = disk.free_bytes = int64_t{1} << 32;

    record_state_set(IndicatorState::Off);
    key_led_set_send(1, kRecordKeyLed, kLedColourIdle);
    ASSERT_EQ(disk_table_fill(&disk, 1), 1);
    record_disk_check_poll();
    EXPECT_EQ(key_led_colour_get(kRecordKeyLed), kLedColourOff);

    record_state_set(IndicatorState::On);
    stand_ins_reset();
    ASSERT_EQ(disk_table_fill(&disk, 1), 1);  // the same disk again
    record_disk_check_poll();
    EXPECT_EQ(record_state_get(), IndicatorState::On) << "the same disk stops nothing";
    disk_table_fill(nullptr, 0);  // pulled out while recording
    record_disk_check_poll();
    EXPECT_EQ(record_state_get(), IndicatorState::Busy) << "the stop was sent";
    EXPECT_EQ(output_session_view().phase, RecordPhase::StopSent);
    record_state_set(IndicatorState::On);
    record_disk_check_poll();
    EXPECT_EQ(record_state_get(), IndicatorState::On) << "no second stop without a change";
}

}  // namespace
