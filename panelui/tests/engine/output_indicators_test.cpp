// The REC and ON AIR indicators, their times and blinking, and the recording disk check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/devices/key_leds.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/engine_replies.h"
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

uint64_t g_indicator_clock = 90000000;
uint64_t indicator_clock() {
    return g_indicator_clock;
}

void engine_says(void (*parse)(const char*, size_t), const std::string& reply) {
    parse(reply.c_str(), reply.size());
}

// A running indicator shows the engine's running time: as it last reported it, counted on with
// the clock at every pass, whenever the indicator was lit; off shows 0.
TEST_F(Indicators, RunningTimesAreTheEnginesRunningTimes) {
    set_test_clock(indicator_clock);
    struct Case {
        void (*state_set)(IndicatorState);
        void (*parse)(const char*, size_t);
        const char* running;  // the engine's report, with "timeDuration" 3599
        const char* stopped;
        std::string (*text)();
    };
    const Case cases[] = {
        {stream_state_set, engine_push_state_parse,
         R"({"pushStatus":"true","val":"1","timeDuration":"3599"})",
         R"({"pushStatus":"false","val":"0","timeDuration":"0"})", on_air_time_text},
        {record_state_set, engine_record_state_parse, R"({"isStart":"true","timeDuration":"3599"})",
         R"({"isStart":"false","timeDuration":"0"})", rec_time_text},
    };
    for (const Case& c : cases) {
        engine_says(c.parse, c.running);
        g_indicator_clock += 700;  // the report came a while before the indicator lit
        c.state_set(IndicatorState::On);
        EXPECT_EQ(c.text(), "0:59:59");
        g_indicator_clock += 299;
        indicators_follow_engine();
        EXPECT_EQ(c.text(), "0:59:59");
        g_indicator_clock += 1;
        indicators_follow_engine();
        EXPECT_EQ(c.text(), "1:00:00") << "a second after the report";
        const uint32_t changes = indicators_shown().changes;
        indicators_follow_engine();
        EXPECT_EQ(indicators_shown().changes, changes) << "drawn only when a second turned";
        engine_says(c.parse, c.stopped);
        c.state_set(IndicatorState::Off);
        EXPECT_EQ(c.text(), "0:00:00");
        engine_reply_state_reset();
    }
    EXPECT_EQ(key_led_colour_get(kStreamKeyLed), kLedColourIdle);
    set_test_clock(nullptr);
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
    // A running stream shows the engine's time again at its next pass, and keeps the time set
    // while the engine reports no push.
    stream_state_set(IndicatorState::On);
    stream_time_set(IndicatorTime{0, 59, 59});
    stream_indicator_tick();
    EXPECT_EQ(on_air_time_text(), "0:59:59") << "the engine reports no push";
    set_test_clock(indicator_clock);
    engine_says(engine_push_state_parse, R"({"pushStatus":"true","val":"1","timeDuration":"125"})");
    stream_indicator_tick();
    EXPECT_EQ(on_air_time_text(), "0:02:05");
    engine_reply_state_reset();
    set_test_clock(nullptr);
}

TEST_F(Indicators, ColourCodedLabelsAndLeds) {
    struct Case {
        bool (*set)(uint32_t);
        bool (*label)();
        int led;
        bool IndicatorShown::*shown;  // what the home screen reads
    };
    const Case cases[] = {
        {record_indicator_colour_set, rec_label_on, kRecordKeyLed, &IndicatorShown::rec_label},
        {stream_indicator_colour_set, on_air_label_on, kStreamKeyLed,
         &IndicatorShown::on_air_label}};
    for (const Case& c : cases) {
        const uint32_t changes = indicators_shown().changes;
        EXPECT_TRUE(c.set(kIndicatorColourOn));
        EXPECT_TRUE(c.label());
        EXPECT_TRUE(indicators_shown().*c.shown);
        EXPECT_NE(indicators_shown().changes, changes) << "the home screen redraws";
        EXPECT_EQ(key_led_colour_get(c.led), kLedColourOn);
        EXPECT_FALSE(c.set(0x00FF00));  // not a code: nothing changes
        EXPECT_TRUE(c.label());
        EXPECT_EQ(key_led_colour_get(c.led), kLedColourOn);
        EXPECT_TRUE(c.set(kIndicatorColourOff));
        EXPECT_FALSE(c.label());
        EXPECT_FALSE(indicators_shown().*c.shown);
        EXPECT_EQ(key_led_colour_get(c.led), kLedColourOff);
    }
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
}

TEST_F(Indicators, RecordingTimeComesFromTheEngine) {
    record_state_set(IndicatorState::On);
    engine_says(engine_record_state_parse, R"({"isStart":"true","timeDuration":"3725"})");
    record_indicator_tick();
    EXPECT_EQ(rec_time_text(), "1:02:05");
    engine_reply_state_reset();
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

// A running indicator asked to wait: lit at once for a request while the engine still runs the
// output (a stop on its way), dark at once with its time kept when the engine no longer reports it
// running; the blink goes on from there.
TEST_F(Indicators, WaitingAfterRunningIsDarkOnlyForAnOutputTheEngineLost) {
    set_test_clock(indicator_clock);
    struct Case {
        const char* name;
        void (*state_set)(IndicatorState);
        void (*tick)();
        void (*parse)(const char*, size_t);
        const char* running;
        const char* after;  // what the engine reports when the indicator is asked to wait
        bool lit;
        bool IndicatorShown::*label;
        std::string (*text)();
        int led;
    };
    const Case cases[] = {
        {"REC, a stop asked", record_state_set, record_indicator_tick, engine_record_state_parse,
         R"({"isStart":"true","timeDuration":"75"})", nullptr, true, &IndicatorShown::rec_label,
         rec_time_text, kRecordKeyLed},
        {"REC, the engine stopped", record_state_set, record_indicator_tick,
         engine_record_state_parse, R"({"isStart":"true","timeDuration":"75"})",
         R"({"isStart":"false","timeDuration":"0"})", false, &IndicatorShown::rec_label,
         rec_time_text, kRecordKeyLed},
        {"ON AIR, a destination lost", stream_state_set, stream_indicator_tick,
         engine_push_state_parse, R"({"pushStatus":"true","val":"3","timeDuration":"75"})",
         R"({"pushStatus":"true","val":"1","timeDuration":"75"})", true,
         &IndicatorShown::on_air_label, on_air_time_text, kStreamKeyLed},
        {"ON AIR, the engine stopped", stream_state_set, stream_indicator_tick,
         engine_push_state_parse, R"({"pushStatus":"true","val":"1","timeDuration":"75"})",
         R"({"pushStatus":"false","val":"0","timeDuration":"0"})", false,
         &IndicatorShown::on_air_label, on_air_time_text, kStreamKeyLed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        indicators_reset();
        engine_says(c.parse, c.running);
        c.state_set(IndicatorState::On);
        ASSERT_EQ(c.text(), "0:01:15");
        if (c.after) engine_says(c.parse, c.after);
        g_indicator_clock += 2000;
        indicators_follow_engine();
        c.state_set(IndicatorState::Busy);
        EXPECT_EQ(indicators_shown().*c.label, c.lit);
        EXPECT_EQ(key_led_colour_get(c.led), c.lit ? kLedColourOn : kLedColourOff);
        const std::string kept = c.lit ? "0:01:17" : "0:01:15";
        EXPECT_EQ(c.text(), kept);
        c.tick();
        EXPECT_TRUE(indicators_shown().*c.label) << "the blink's lit phase";
        c.tick();
        EXPECT_FALSE(indicators_shown().*c.label);
        EXPECT_EQ(c.text(), kept);
        engine_reply_state_reset();
    }
    set_test_clock(nullptr);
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
