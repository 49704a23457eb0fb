// The date and time panel's operations that no key or widget reaches yet: a field stepped by
// number, the cyclic field choice, the working zone reset, the paused timer; and the clock helpers:
// ntpd through the command runner, the broken-down-time setter, the split of seconds and the
// file-name time stamp.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_timer_clock.h"
#include "panelui/gui/pages/page_timer_setting.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/tests/support/setting_fixture.h"
#include "platform/command_runner.h"
#include "platform/testing/sandbox.h"

namespace {

using setting_testing::SettingPageTest;

// Calls the date and time panel's functions and the clock helpers directly and judges them by
// settings, labels and recorded commands. The fixture opens the panel through the menu with the
// zone at index 20 and then empties the command record, so that a test counts only its own clock
// settings. An adjusted field changes the settings and the label at once, but the clock is set
// later by the panel's timer, which runs only while the test lets time pass with hx.run(). The
// TimeZoneTable and TimeClockOps tests need no panel; those that could set the clock work in a
// sandbox root.
class TimeSettingOps : public SettingPageTest {
  protected:
    // The zone is stored before the panel opens, because the panel begins with the stored one.
    // ZoneResetAndLabel relies on this: one step on from 20 must give 21.
    TimeSettingOps() {
        user_pref_get()->time_zone = 20;
        open_settings();
        focus(ui->setting_time_item_btn);
        click(ui->setting_time_item_btn);
        hx.run(10);
        host::clear_recorded();
    }
    static int clock_sets() { return recorded("settimeofday "); }
};

// Each row's zone name is the zone of its offset (the system's zone database agrees, where it is
// installed); outside the table the UTC row.
TEST(TimeZoneTable, NamesLabelsAndOffsetsAgree) {
    // The Etc names count the other way round from the labels: Etc/GMT-8 lies eight hours ahead of
    // UTC. The rows for 25 and -1 are just outside the table on either side.
    const struct {
        int index;
        const char* label;
        const char* name;
        int offset_h;
    } cases[] = {
        {0, "UTC-12", "Etc/GMT+12", -12}, {11, "UTC-1", "Etc/GMT+1", -1},
        {12, "UTC", "Etc/UTC", 0},        {13, "UTC+1", "Etc/GMT-1", 1},
        {20, "UTC+8", "Etc/GMT-8", 8},    {24, "UTC+12", "Etc/GMT-12", 12},
        {25, "UTC", "Etc/UTC", 0},        {-1, "UTC", "Etc/UTC", 0},
    };
    for (const auto& c : cases) {
        const TimeZoneRow& row = time_zone_row(c.index);
        EXPECT_STREQ(row.label, c.label) << c.index;
        EXPECT_STREQ(row.name, c.name) << c.index;
        EXPECT_EQ(row.offset_h, c.offset_h) << c.index;
        EXPECT_STREQ(time_zone_label(c.index), c.label);
    }
    const char* saved = std::getenv("TZ");
    // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string saved_tz = saved ? saved : "";
    for (int i = 0; i < kZoneCount; ++i) {
        const TimeZoneRow& row = time_zone_row(i);
        // Index 12 is UTC and each row is one hour, so index 20 gives 8.
        EXPECT_EQ(row.offset_h, i - 12) << i;
        const std::string file = std::string("/usr/share/zoneinfo/") + row.name;
        if (access(file.c_str(), R_OK) != 0) continue;
        setenv("TZ", row.name, 1);
        // localtime_r need not look at TZ by itself, so the new zone has to be loaded explicitly.
        tzset();
        const time_t t = 1700000000;
        tm local{};
        localtime_r(&t, &local);
        // tm_gmtoff is in seconds east of UTC: 8 hours give 28800.
        EXPECT_EQ(local.tm_gmtoff, row.offset_h * 3600L) << row.name;
    }
    // An unset TZ and an empty one mean different things, so the pointer decides here and not the
    // copied text.
    if (saved)
        setenv("TZ", saved_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Any field by number, whatever is selected: its wrap, its label, and the clock set once at the
// next pass; numbers outside 0-3 change nothing.
TEST_F(TimeSettingOps, FieldAdjustByNumber) {
    // With up at 1 the field steps forward and with 0 back. Each case wraps at an end of its
    // range, as month 12 to 1 or hour 0 to 23. The label is a pointer to a member, looked up in ui
    // when the case runs.
    const struct {
        int field, from, up, to;
        lv_obj_t* ScreenSet::*label;
    } cases[] = {
        {0, 1, 0, 12, &ScreenSet::setting_month_btn_label},
        {0, 12, 1, 1, &ScreenSet::setting_month_btn_label},
        {1, 31, 1, 1, &ScreenSet::setting_day_btn_label},
        {1, 1, 0, 31, &ScreenSet::setting_day_btn_label},
        {2, 23, 1, 0, &ScreenSet::setting_hour_btn_label},
        {2, 0, 0, 23, &ScreenSet::setting_hour_btn_label},
        {3, 59, 1, 0, &ScreenSet::setting_minute_btn_label},
        {3, 0, 0, 59, &ScreenSet::setting_minute_btn_label},
    };
    UserSetting* s = settings_get();
    // The position in this array is the field number that page_timer_setting_field_adjust() takes,
    // so the order must stay month, day, hour, minute.
    uint8_t* fields[4] = {&s->clock_month, &s->clock_day, &s->clock_hour, &s->clock_minute};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " from " << c.from);
        *fields[c.field] = static_cast<uint8_t>(c.from);
        page_timer_setting_field_adjust(c.field, c.up);
        EXPECT_EQ(*fields[c.field], c.to);
        EXPECT_EQ(text(ui->*c.label), std::to_string(c.to));
        EXPECT_TRUE(page_timer_setting_changed());
        EXPECT_FALSE(time_synced_get());
    }
    EXPECT_EQ(page_timer_setting_field_get(), -1) << "the selection is not moved";
    // Eight adjustments were made with no time passing between them, so the timer finds one
    // pending change and sets the clock once.
    hx.run(1100, 50);
    EXPECT_EQ(clock_sets(), 1);

    host::clear_recorded();
    const UserSetting before = *s;
    // The nearest numbers outside the range on each side, stepped both ways.
    for (int field : {-1, 4}) {
        page_timer_setting_field_adjust(field, 1);
        page_timer_setting_field_adjust(field, 0);
    }
    // Compares the whole record, so a stray write to some other setting is noticed as well.
    EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0);
    EXPECT_FALSE(page_timer_setting_changed());
}

TEST_F(TimeSettingOps, FieldNextCyclesAndMovesTheHighlight) {
    // Starts from no selection, which is -1, so the first step gives 0 and the fifth wraps from 3
    // back to 0.
    const int expected[] = {0, 1, 2, 3, 0};
    for (int f : expected) {
        page_timer_setting_field_next();
        EXPECT_EQ(page_timer_setting_field_get(), f);
    }
    // After the wrap the month column carries the highlight, and the minute column, selected just
    // before, must have lost it.
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->setting_month_col_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0x2FDA64u);
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->setting_minute_col_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0x5A6173u);
}

// The working zone goes back to the stored one, with its log line; the label only with the
// zone-label operation.
TEST_F(TimeSettingOps, ZoneResetAndLabel) {
    click(ui->setting_time_zone_btn);
    click(ui->setting_time_zone_next_imgbtn);
    EXPECT_EQ(page_timer_setting_zone_get(), 21);
    // Captures only the reset, so the line checked below cannot come from the clicks before it.
    testing::internal::CaptureStdout();
    page_timer_setting_zone_reset();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("g_cur_zone_idx:20\r\n"), std::string::npos) << out;
    EXPECT_EQ(page_timer_setting_zone_get(), 20);
    // The label still belongs to index 21 although the working zone is 20 again. A caller that
    // wants both must also call the label function.
    EXPECT_EQ(text(ui->setting_time_zone_label), "UTC+9");
    page_timer_setting_zone_label_show();
    EXPECT_EQ(text(ui->setting_time_zone_label), "UTC+8");
    EXPECT_EQ(user_pref_get()->time_zone, 20) << "nothing stored";
}

// A paused panel timer sets no clock; showing the panel again resumes it.
TEST_F(TimeSettingOps, PausedTimerSetsNothing) {
    page_timer_setting_timer_pause();
    page_timer_setting_field_adjust(3, 1);
    // Nearly twice the time in which FieldAdjustByNumber sees its clock setting, so a timer that
    // was still running would show.
    hx.run(2100, 50);
    EXPECT_EQ(clock_sets(), 0);
    // The pause keeps the pending change: it is carried out within 100 ms of the panel being
    // entered again, with no new adjustment.
    page_timer_setting_enter();
    hx.run(100, 50);
    EXPECT_EQ(clock_sets(), 1);
}

TEST_F(TimeSettingOps, AutoSwitchAndSecondFlag) {
    settings_get()->time_sync_on = 1;
    // Puts the widget at odds with the setting, so the check passes only if the call copies the
    // setting to the switch.
    lv_obj_clear_state(ui->setting_time_auto_sw, LV_STATE_CHECKED);
    page_timer_setting_auto_switch_show();
    EXPECT_TRUE(lv_obj_has_state(ui->setting_time_auto_sw, LV_STATE_CHECKED));
    // The flag is kept as 0 or 1: 7 goes in and 1 comes back.
    page_timer_setting_flag_set(7);
    EXPECT_EQ(page_timer_setting_flag_get(), 1);
    page_timer_setting_flag_set(0);
    EXPECT_EQ(page_timer_setting_flag_get(), 0);
}

// ntpd and sync go through the command runner, in that order; nothing runs on this machine.
TEST(TimeClockOps, NtpdThenSyncAreRecorded) {
    testing_support::SandboxRoot root;
    host::clear_recorded();
    EXPECT_EQ(time_sync_ntpd(), 0);
    const std::vector<std::string> seen = host::recorded_commands();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "ntpd -gq");
    EXPECT_EQ(seen[1], "sync");
}

TEST(TimeClockOps, ClockFromBrokenDownTime) {
    testing_support::SandboxRoot root;
    host::clear_recorded();
    tm when{};
    when.tm_year = 2031 - 1900;
    // Months count from 0, so 4 is May, and years count from 1900, so 2031 is stored as 131.
    when.tm_mon = 4;
    when.tm_mday = 6;
    when.tm_hour = 7;
    when.tm_isdst = -1;
    // mktime rewrites the structure it is given, so the expected time is worked out on a copy and
    // the function under test gets the original.
    tm copy = when;
    const time_t expected = mktime(&copy);
    EXPECT_EQ(time_clock_set_from_tm(&when), 0);
    ASSERT_EQ(host::recorded_commands().size(), 1u);
    EXPECT_EQ(host::recorded_commands()[0], "settimeofday " + std::to_string(expected) + ".0");

    host::clear_recorded();
    tm overflow{};  // past what time_t holds: mktime fails
    overflow.tm_year = INT_MAX;
    overflow.tm_mon = INT_MAX;
    overflow.tm_mday = INT_MAX;
    EXPECT_EQ(time_clock_set_from_tm(&overflow), -1);
    // A null pointer is refused with the same result as a time that cannot be converted.
    EXPECT_EQ(time_clock_set_from_tm(nullptr), -1);
    EXPECT_TRUE(host::recorded_commands().empty()) << "the clock stays";
}

TEST(TimeClockOps, SplitSeconds) {
    const struct {
        long long seconds;
        // Hours are not folded into days: 90061 is 25 * 3600 + 61, which gives 25, 1 and 1. A
        // negative count gives three zeros.
        int h, m, s;
    } cases[] = {{0, 0, 0, 0},        {59, 0, 0, 59},    {3600, 1, 0, 0}, {3661, 1, 1, 1},
                 {86399, 23, 59, 59}, {90061, 25, 1, 1}, {-5, 0, 0, 0}};
    for (const auto& c : cases) {
        // No case expects -1, so an output left unwritten is noticed.
        int h = -1, m = -1, s = -1;
        time_split_seconds(c.seconds, &h, &m, &s);
        EXPECT_EQ(h, c.h) << c.seconds;
        EXPECT_EQ(m, c.m) << c.seconds;
        EXPECT_EQ(s, c.s) << c.seconds;
    }
}

TEST(TimeClockOps, StampOfTheLocalTime) {
    // A stamp is 19 characters and its terminator, 20 bytes in all; 32 are enough, and the 10
    // tried below are not.
    char stamp[32];
    ASSERT_TRUE(time_stamp_text(stamp, sizeof stamp));
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2})")))
        << stamp;
    char small[10];
    EXPECT_FALSE(time_stamp_text(small, sizeof small)) << "cut stamps would name the wrong file";
    EXPECT_FALSE(time_stamp_text(nullptr, 32));
}

}  // namespace
