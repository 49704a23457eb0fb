// The date and time panel with its real screen: field wraps and neighbours, year limits, Auto,
// the 1000 ms clock set, and the time-zone list whose Confirm shifts the (recorded) clock.
#include "panelui/gui/pages/page_timer_setting.h"

#include <sys/time.h>

#include <cstdlib>
#include <string>

#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_timer_clock.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/tests/support/setting_fixture.h"
#include "platform/command_runner.h"

namespace {

using setting_testing::SettingPageTest;

// Drives the date and time panel through widget clicks and key calls, then checks what they leave
// in the settings, the labels and the recorded commands. The fixture stores UTC, opens the
// settings page, enters the time item and empties the command record last, so a command found
// there dates from after the setup. Clock changes are read back from the recorded settimeofday
// command, and now_s supplies the host's time to compare with. Tests often put a starting value
// straight into the settings and step it from there.
class TimeSettingPage : public SettingPageTest {
  protected:
    TimeSettingPage() {
        // Stored before the page opens, so the panel starts from UTC whatever the record held.
        user_pref_get()->time_zone = kZoneUtc;
        open_settings();
        focus(ui->setting_time_item_btn);
        click(ui->setting_time_item_btn);
        hx.run(10);
        host::clear_recorded();
    }
    // Seconds of the clock set by the last recorded "settimeofday"; -1 when none.
    static long long last_clock_set() {
        long long seconds = -1;
        // A later match overwrites an earlier one, so the last command wins. The prefix with its
        // space is 13 characters: for "settimeofday 1900000000" atoll starts at the first digit.
        for (const std::string& c : host::recorded_commands())
            if (c.rfind("settimeofday ", 0) == 0) seconds = std::atoll(c.c_str() + 13);
        return seconds;
    }
    static long long now_s() {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        return tv.tv_sec;
    }
    // A failed ASSERT here returns from this helper only; the calling test carries on with its
    // next line.
    void zone_list_open() {
        click(ui->setting_time_zone_btn);
        ASSERT_TRUE(page_setting_detail_is_shown());
    }
};

TEST_F(TimeSettingPage, FieldWraps) {
    // Fields 0 and 1 run 1 to 12 and 1 to 31, fields 2 and 3 run 0 to 23 and 0 to 59. Both ends of
    // these ranges are stepped over, and 30 to 31 in field 3 is the plain step without a wrap.
    const struct {
        int field, from, delta, to;
    } cases[] = {{0, 1, -1, 12}, {0, 12, +1, 1}, {1, 31, +1, 1}, {1, 1, -1, 31}, {2, 23, +1, 0},
                 {2, 0, -1, 23}, {3, 59, +1, 0}, {3, 0, -1, 59}, {3, 30, +1, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << ": " << c.from << " " << c.delta);
        EXPECT_EQ(time_field_wrap(c.field, c.from, c.delta), c.to);
    }
}

TEST_F(TimeSettingPage, KeysStepTheSelectedFieldWithWrapAndNeighbours) {
    page_timer_setting_field_up(1);
    EXPECT_FALSE(page_timer_setting_changed()) << "no field selected: nothing";

    // The value goes straight into the settings; the click then selects the column that the next
    // step acts on. One step down from 1 wraps to 12, whose neighbours are 11 and, wrapping again,
    // 1.
    settings_get()->clock_month = 1;
    click(ui->setting_month_col_btn);
    EXPECT_EQ(page_timer_setting_field_get(), 0);
    // The mask drops the top byte, so only the red, green and blue of the colour are compared.
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->setting_month_col_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0x2FDA64u);
    page_timer_setting_field_down(1);
    EXPECT_EQ(settings_get()->clock_month, 12);
    EXPECT_EQ(text(ui->setting_month_btn_label), "12");
    EXPECT_EQ(text(ui->setting_month_prev_label), "11");
    EXPECT_EQ(text(ui->setting_month_next_label), "1");

    settings_get()->clock_day = 31;
    click(ui->setting_day_btn);
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->setting_month_col_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0x5A6173u)
        << "the previous column greys";
    // Day 31 steps up to 1, and the label before it must wrap backwards to 31.
    page_timer_setting_field_up(1);
    EXPECT_EQ(settings_get()->clock_day, 1);
    EXPECT_EQ(text(ui->setting_day_prev_label), "31");

    settings_get()->clock_minute = 59;
    click(ui->setting_minute_col_btn);
    page_timer_setting_field_up(1);
    EXPECT_EQ(settings_get()->clock_minute, 0);
    EXPECT_EQ(text(ui->setting_minute_next_label), "1");
    EXPECT_TRUE(page_timer_setting_changed());
    // Editing the fields by hand must leave the time reported as not synced.
    EXPECT_FALSE(time_synced_get());
}

TEST_F(TimeSettingPage, YearLimits) {
    // The year stops at its ends instead of wrapping like the other fields: down from 2000 stays
    // 2000 and up from 2100 stays 2100. The label is checked too, so a refused step must still
    // show the right year.
    settings_get()->clock_year = 2000;
    click(ui->setting_year_down_imgbtn);
    EXPECT_EQ(settings_get()->clock_year, 2000);
    EXPECT_EQ(text(ui->setting_year_label), "2000");
    click(ui->setting_year_up_imgbtn);
    EXPECT_EQ(settings_get()->clock_year, 2001);
    settings_get()->clock_year = 2100;
    click(ui->setting_year_up_imgbtn);
    EXPECT_EQ(settings_get()->clock_year, 2100);
    EXPECT_EQ(text(ui->setting_year_label), "2100");
}

// An edit sets the clock from the fields at the panel timer's next pass, once.
TEST_F(TimeSettingPage, EditSetsTheClockAtTheNextPass) {
    // 1100 ms is a little longer than the 1000 ms period, so at least one timer pass falls inside
    // the run.
    hx.run(1100, 50);
    EXPECT_EQ(last_clock_set(), -1) << "nothing edited, nothing set";
    // Writing the field alone is not the edit; the click is, and it takes 2030 to 2031.
    settings_get()->clock_year = 2030;
    click(ui->setting_year_up_imgbtn);
    hx.run(1100, 50);
    const long long set = last_clock_set();
    // Stops the test at -1, which would otherwise be converted as a time just before 1970.
    ASSERT_GT(set, 0);
    time_t t = static_cast<time_t>(set);
    tm local{};
    // The panel's fields are local time, so the seconds are converted back with the local zone
    // before the year is compared.
    localtime_r(&t, &local);
    EXPECT_EQ(local.tm_year + 1900, 2031);
    host::clear_recorded();
    // Long enough for two more passes; a change flag left standing would record another command
    // here.
    hx.run(2100, 50);
    EXPECT_EQ(last_clock_set(), -1) << "set once";
}

TEST_F(TimeSettingPage, AutoToggles) {
    settings_get()->time_sync_on = 0;
    click(ui->setting_time_auto_btn);
    EXPECT_EQ(settings_get()->time_sync_on, 1);
    EXPECT_TRUE(lv_obj_has_state(ui->setting_time_auto_sw, LV_STATE_CHECKED));
    // The switch is unchecked by hand while the setting is still 1, so the two disagree when the
    // click arrives; the setting must end at 0.
    lv_obj_clear_state(ui->setting_time_auto_sw, LV_STATE_CHECKED);
    click(ui->setting_time_auto_sw);
    EXPECT_EQ(settings_get()->time_sync_on, 0);
}

// UTC+8 confirmed when UTC was stored: the clock 8 h ahead; the same zone again moves nothing.
TEST_F(TimeSettingPage, ConfirmShiftsTheClockByTheZoneDifference) {
    zone_list_open();
    EXPECT_EQ(text(ui->setting_time_zone_label), "UTC");
    // With the zone list open, the focus group holds four objects, so key focus cannot land on the
    // panel behind it.
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 4u);
    // Stored zones count up one per hour: UTC+1 is 13 and UTC+8 is 20, so eight steps from UTC
    // reach UTC+8.
    for (int i = 0; i < 8; ++i)
        click(ui->setting_time_zone_next_imgbtn);
    EXPECT_EQ(text(ui->setting_time_zone_label), "UTC+8");
    // Time passes between this reading and the click, so the result is bracketed: at least before
    // + 28800 s, at most the present time + 28800 s. The set command is only recorded, which
    // leaves the host's clock unshifted for the second reading.
    const long long before = now_s();
    click(ui->setting_time_zone_confirm_btn);
    const long long set = last_clock_set();
    EXPECT_GE(set, before + 8 * 3600);
    EXPECT_LE(set, now_s() + 8 * 3600);
    EXPECT_EQ(user_pref_get()->time_zone, 20);
    const std::string saved = root.read("run/media/udisk-mmcblk0p1/sddata/varivaUserPref.sav");
    // The size is asserted first because the next line indexes byte 44, where the zone is stored.
    ASSERT_EQ(saved.size(), 48u);
    EXPECT_EQ(static_cast<uint8_t>(saved[44]), 20);
    EXPECT_TRUE(page_setting_time_panel_is_shown()) << "back on the time panel";
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_time_zone_btn);

    host::clear_recorded();
    zone_list_open();
    EXPECT_EQ(text(ui->setting_time_zone_label), "UTC+8");
    click(ui->setting_time_zone_confirm_btn);
    EXPECT_EQ(last_clock_set(), -1) << "the same zone: no shift";

    // Previous wraps from UTC-12 to UTC+12.
    zone_list_open();
    // From UTC+8, stored as 20, twenty steps back reach 0, UTC-12; the twenty-first wraps to the
    // far end.
    for (int i = 0; i < 21; ++i)
        click(ui->setting_time_zone_prev_imgbtn);
    EXPECT_EQ(text(ui->setting_time_zone_label), "UTC+12");
}

// Open, change, back, open again: nothing stored, the list shows the stored zone, and Confirm
// then shifts nothing.
TEST_F(TimeSettingPage, BackKeepsTheStoredZone) {
    zone_list_open();
    // Two steps put the list on UTC+2, which Back has to drop without writing the preference file.
    click(ui->setting_time_zone_next_imgbtn);
    click(ui->setting_time_zone_next_imgbtn);
    click(ui->setting_time_zone_back_btn);
    EXPECT_FALSE(page_setting_detail_is_shown());
    EXPECT_TRUE(page_setting_time_panel_is_shown());
    EXPECT_EQ(user_pref_get()->time_zone, kZoneUtc);
    EXPECT_FALSE(root.exists("run/media/udisk-mmcblk0p1/sddata/varivaUserPref.sav"));
    zone_list_open();
    EXPECT_EQ(text(ui->setting_time_zone_label), "UTC");
    // Confirming the reopened list shows that the dropped choice is gone: had UTC+2 survived, a
    // two-hour shift would be recorded.
    click(ui->setting_time_zone_confirm_btn);
    EXPECT_EQ(last_clock_set(), -1);
    EXPECT_EQ(user_pref_get()->time_zone, kZoneUtc);
}

TEST_F(TimeSettingPage, StoredZoneOutsideTheTableReadsAsUtc) {
    // The fixture has already opened the panel with UTC, so the bad value is written afterwards
    // and the page's zone choice is discarded before the list opens.
    user_pref_get()->time_zone = 77;
    page_timer_setting_zone_discard();
    zone_list_open();
    EXPECT_EQ(text(ui->setting_time_zone_label), "UTC");
    click(ui->setting_time_zone_next_imgbtn);
    click(ui->setting_time_zone_confirm_btn);
    const long long set = last_clock_set();
    // The present time is read after the click, so 5 s are allowed for the delay. Counting from 77
    // itself would give 13 - 77, a shift of 64 hours back, and fail this bound.
    EXPECT_GE(set, now_s() + 3600 - 5) << "one hour from UTC";
    EXPECT_EQ(user_pref_get()->time_zone, 13);
}

}  // namespace
