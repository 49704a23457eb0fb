// The record configuration page: bandwidth units, fitting an input's signal, the bandwidth check
// with its rows, the channel menus and the output format they follow.
#include <string>

#include "panelui/engine/board_status.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/gui/pages/page_record_config.h"
#include "panelui/gui/pages/page_record_config_fit.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/screens_fixture.h"
#include "panelui/video/video_format.h"

namespace {

// Checks how the record page shares a budget of 4 units among seven encode channels, and how a
// signal is fitted to what is left. The first three tests call the fit functions with plain
// numbers. The others use the RecordConfigPage fixture, which writes signals and channel entries
// straight into the shared settings, lets the page act on them and reads back settings, labels and
// pictures. Channel 0 is PGM; channels 1 to 6 are IN 1 to IN 6, fed by inputs 0 to 5. A direct
// write redraws nothing, so a test makes it before load() or calls the page's refresh afterwards.
struct FitCase {
    const char* name;
    int w, h, r, level;
    int want_w, want_h, want_r;
};

TEST(RecordConfigFit, SignalFittedToALevel) {
    // The level limits both size and rate. 4096x2160 at level 1 is narrowed to 1920 and its height
    // follows as 2160 * 1920 / 4096 = 1012.5, cut to 1012; the tall 1080x1920 is bound by its
    // height, 1080 * 1080 / 1920 = 607.5, cut to 607. At level 1 a picture that had to shrink
    // keeps its rate, while 1080p120, which already has the size, drops to 30 Hz. At level 2,
    // 4096x2160p60 loses both size and rate.
    const FitCase cases[] = {
        {"1080p120 at level 1 drops to 30 Hz", 1920, 1080, 120, 1, 1920, 1080, 30},
        {"1080p120 stays at level 2", 1920, 1080, 120, 2, 1920, 1080, 120},
        {"1080p120 stays at level 4", 1920, 1080, 120, 4, 1920, 1080, 120},
        {"4096x2160p60 at level 1 scales, rate kept", 4096, 2160, 60, 1, 1920, 1012, 60},
        {"4096x2160p60 at level 2 scales to 30 Hz", 4096, 2160, 60, 2, 3840, 2025, 30},
        {"2160p60 at level 1", 3840, 2160, 60, 1, 1920, 1080, 60},
        {"2160p60 at level 2 only lowers the rate", 3840, 2160, 60, 2, 3840, 2160, 30},
        {"2160p30 at level 0", 3840, 2160, 30, 0, 1920, 1080, 30},
        {"1080p60 unchanged", 1920, 1080, 60, 1, 1920, 1080, 60},
        {"tall picture scaled by height", 1080, 1920, 120, 1, 607, 1080, 120},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Id 10 is passed for each case, whatever its size, so the id in the result has to come
        // from the fitted size and rate and not from the argument.
        const RecordFit f = record_fit_signal(10, c.w, c.h, c.r, c.level);
        EXPECT_EQ(f.width, c.want_w);
        EXPECT_EQ(f.height, c.want_h);
        EXPECT_EQ(f.rate, c.want_r);
        EXPECT_EQ(f.format, video_format_find(c.want_w, c.want_h, c.want_r));
    }
    // Id 127 means no signal and wins over the size passed with it: 1920x1080 at 60 still gives
    // zeros.
    EXPECT_EQ(record_fit_signal(127, 1920, 1080, 60, 2), (RecordFit{127, 0, 0, 0}));
}

// Ids such as 85 and 86 have a fixed cost, 2 units even with a zero size, whereas 124 and 126 are
// priced by the size and rate given: 124 at 3840x2160 costs 4 at 31 Hz but 2 at 30 Hz.
TEST(RecordConfigFit, UnitsOfAFormat) {
    struct {
        int id, w, h, r, units;
    } const cases[] = {
        {127, 0, 0, 0, 0},        {76, 3840, 2160, 60, 4},  {75, 3840, 2160, 50, 4},
        {74, 3840, 2160, 30, 2},  {73, 3840, 2160, 25, 2},  {85, 0, 0, 0, 2},
        {86, 0, 0, 0, 2},         {10, 1920, 1080, 60, 1},  {124, 3840, 2160, 31, 4},
        {124, 3840, 2160, 30, 2}, {126, 1920, 1080, 61, 2}, {126, 1920, 1080, 60, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(record_format_units(c.id, c.w, c.h, c.r), c.units) << c.id << " " << c.r;
}

// The class steps up just past each limit: 3840x2160 costs 2 at 30 Hz and 4 at 31 Hz, and
// 1920x1080 goes from 1 to 2 past 60 Hz. A zero size lands in the lowest class, which is 1 and not
// 0.
TEST(RecordConfigFit, UnitClassFixedIdAndUnitsOfAnIdAlone) {
    const struct {
        int w, h, r, units;
    } classes[] = {{3840, 2160, 31, 4},
                   {3840, 2160, 30, 2},
                   {1920, 1080, 61, 2},
                   {1920, 1080, 60, 1},
                   {0, 0, 0, 1}};
    for (const auto& c : classes)
        EXPECT_EQ(record_units_class(c.w, c.h, c.r), c.units) << c.w << "x" << c.h << "@" << c.r;
    // On the way back from units to an id, 3 is rounded down to the two-unit id 74, and values
    // outside 1 to 4 fall back to the one-unit id 10.
    const struct {
        int units, id;
    } ids[] = {{-1, 10}, {0, 10}, {1, 10}, {2, 74}, {3, 74}, {4, 76}, {5, 10}};
    for (const auto& c : ids)
        EXPECT_EQ(record_format_id_of_units(c.units), c.id) << c.units;
    // With no size to go by, 124 and 126 count as 1, although record_format_units() can price 124
    // at 4. A caller that knows the size needs that form, or it may count too little.
    const struct {
        int id, units;
    } alone[] = {{127, 0}, {76, 4}, {75, 4}, {74, 2}, {86, 2}, {10, 1}, {124, 1}, {126, 1}};
    for (const auto& c : alone)
        EXPECT_EQ(record_format_units_of_id(c.id), c.units) << c.id;
}

// Settings, hooks, soft timers and indicators outlive a single test, so the fixture puts them into
// a known state first and restores or clears the hooks, timers and indicators at the end.
class RecordConfigPage : public ScreensTest {
  protected:
    RecordConfigPage() {
        start_gui();
        *settings_get() = UserSetting{};
        indicators_reset();
        // The whole hook table is copied before one entry is replaced, so that the destructor can
        // put it back. The entry set here lets a change of output format reach PGM's channel.
        saved_hooks = mixer_hooks();
        mixer_hooks().page_record_config_format_set = page_record_config_format_set;
        // Each input starts at 1080p60, which costs one unit, so a test states only the signals
        // that differ.
        for (int i = 0; i < 6; ++i)
            signal(i, 10, 1920, 1080, 60);
    }
    ~RecordConfigPage() override {
        mixer_hooks() = saved_hooks;
        // Drops whatever is still queued, so that no timer of this test runs during the next one.
        soft_timer_table().clear();
        indicators_reset();
    }
    // Inputs count from 0, so signal(0, ...) is IN 1, whose encode channel is 1. The id and the
    // rate are stored in one byte each and have to stay below 256.
    static void signal(int input, int id, int w, int h, int r) {
        InputFormatSlot& s = settings_get()->inputs[input];
        s.format_id = static_cast<uint8_t>(id);
        s.width = static_cast<uint16_t>(w);
        s.height = static_cast<uint16_t>(h);
        s.rate = static_cast<uint8_t>(r);
    }
    static EncodeChannelConfig& chan(int ch) { return settings_get()->encode[ch]; }
    // Writes the stored entry as it is. Nothing weighs it against the budget until the page next
    // goes over its channels.
    static void entry(int ch, int on, int id, int w, int h, int r) {
        EncodeChannelConfig& c = chan(ch);
        c.enabled = static_cast<uint32_t>(on);
        c.format_id = static_cast<uint32_t>(id);
        c.width = static_cast<uint16_t>(w);
        c.height = static_cast<uint16_t>(h);
        c.rate = static_cast<uint8_t>(r);
    }
    // PGM is recorded in the output's format, so output slot 0 and channel 0 are set together,
    // with size and rate looked up from the id.
    void pgm(int id) {
        settings_get()->outputs[0].format_id = static_cast<uint8_t>(id);
        entry(0, 1, id, video_format_width(id), video_format_height(id), video_format_rate(id));
    }
    // The screen is shown first, then the loaded handler checks the channels against the budget,
    // fills the labels and picks the visible layer.
    void load() {
        show(ui->record_config_scr);
        page_record_config_screen_loaded();
    }
    // ch runs from 0 for PGM to 6 for IN 6 and indexes the array unchecked.
    lv_obj_t* check_box(int ch) {
        lv_obj_t* boxes[7] = {ui->record_config_pgm_check_btn, ui->record_config_in1_check_btn,
                              ui->record_config_in2_check_btn, ui->record_config_in3_check_btn,
                              ui->record_config_in4_check_btn, ui->record_config_in5_check_btn,
                              ui->record_config_in6_check_btn};
        return boxes[ch];
    }
    // LVGL returns the pointer that was set as the image source, so the tests compare addresses of
    // the img_ objects and not pixels.
    const void* picture(int ch) { return lv_obj_get_style_bg_img_src(check_box(ch), LV_PART_MAIN); }
    // Allowed and enabled of IN 1 to IN 6 as "ae" pairs ("10" allowed, off).
    std::string inputs() {
        // The first digit is the page's verdict and the second the stored setting, so "01" would
        // mean that the two are out of step.
        std::string s;
        for (int ch = 1; ch < 7; ++ch) {
            s += page_record_config_allowed_get(ch) ? '1' : '0';
            s += chan(ch).enabled ? '1' : '0';
            s += ch < 6 ? " " : "";
        }
        return s;
    }
    static std::string label(lv_obj_t* l) { return lv_label_get_text(l); }
    static void text_set(lv_obj_t* l, const char* t) { lv_label_set_text(l, t); }
    MixerHooks saved_hooks{};
};

// PGM at id 76 costs 4 units, the whole budget, so the six inputs stored as enabled are switched
// off in the settings as well as greyed out.
TEST_F(RecordConfigPage, PgmAt2160p60LeavesNoInput) {
    for (int ch = 1; ch < 7; ++ch)
        entry(ch, 1, 10, 1920, 1080, 60);
    pgm(76);
    load();
    EXPECT_EQ(inputs(), "00 00 00 00 00 00");
    EXPECT_EQ(picture(0), &img_record_config_check_on);
    for (int ch = 1; ch < 7; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(picture(ch), &img_record_config_check_off);
        EXPECT_FALSE(lv_obj_has_flag(check_box(ch), LV_OBJ_FLAG_CLICKABLE));
        EXPECT_TRUE(lv_obj_has_state(check_box(ch), LV_STATE_DISABLED));
    }
    EXPECT_EQ(label(ui->record_config_pgm_format_label), video_format_name(76));
    EXPECT_FALSE(lv_obj_has_flag(ui->record_config_main_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->record_config_menu_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->record_config_rec_notice_cont, LV_OBJ_FLAG_HIDDEN));
}

// PGM 1 unit, IN 1 at 2160p30 from a 2160p60 signal (2 units), IN 2 at 1080p60 (1 unit): the
// units are used up, IN 3 to IN 6 are off, fitted to level 1 and greyed out.
TEST_F(RecordConfigPage, LoadUsesUpTheUnits) {
    pgm(10);
    signal(0, 76, 3840, 2160, 60);
    entry(1, 1, 74, 3840, 2160, 30);
    entry(2, 1, 10, 1920, 1080, 60);
    signal(2, 76, 3840, 2160, 60);
    for (int ch = 3; ch < 7; ++ch)
        entry(ch, 1, 74, 3840, 2160, 30);
    load();
    EXPECT_EQ(inputs(), "11 11 00 00 00 00");
    EXPECT_EQ(chan(1).format_id, 74u);
    EXPECT_EQ(chan(1).width, 3840);
    EXPECT_EQ(chan(3).width, 1920) << "fitted to level 1";
    // The rate was stored as 30 and is worked out anew from the 2160p60 signal: at level 1 the
    // size halves to 1920x1080 and 60 Hz is kept.
    EXPECT_EQ(chan(3).rate, 60);
    // IN 4's signal is 1080p60, so the stored 2160p30 gives way to id 10. A channel that gets
    // switched off is fitted all the same.
    EXPECT_EQ(chan(4).format_id, 10u);
    EXPECT_EQ(label(ui->record_config_in1_format_label), "3840x2160x30");
    EXPECT_EQ(label(ui->record_config_in3_format_label), "1920x1080x60");
    EXPECT_EQ(picture(1), &img_record_config_check_on);
    EXPECT_EQ(picture(3), &img_record_config_check_off);
}

// Enabling more than the units: the channel that does not fit is lowered to what is left and the
// channels after it are switched off.
TEST_F(RecordConfigPage, ChannelBeyondTheBudgetIsLowered) {
    // PGM, IN 1 and IN 2 take 3 of the 4 units. IN 3 asks for 2 with one left, so it becomes
    // 1080p60 for 1 unit, and IN 4 goes off although it needs just one.
    pgm(10);
    entry(1, 1, 10, 1920, 1080, 60);
    entry(2, 1, 10, 1920, 1080, 60);
    signal(2, 76, 3840, 2160, 60);
    entry(3, 1, 74, 3840, 2160, 30);
    entry(4, 1, 10, 1920, 1080, 60);
    load();
    EXPECT_EQ(inputs(), "11 11 11 00 00 00");
    EXPECT_EQ(chan(3).format_id, 10u);
    EXPECT_EQ(chan(3).width, 1920);
}

// PGM spends 1 unit of 4, so IN 2 is refused for its missing signal and not for the budget. Its
// stored 1080p60 is replaced by id 127, and the other inputs can still be ticked.
TEST_F(RecordConfigPage, InputWithoutSignalIsOff) {
    pgm(10);
    signal(1, 127, 0, 0, 0);
    entry(2, 1, 10, 1920, 1080, 60);
    load();
    EXPECT_EQ(inputs(), "10 00 10 10 10 10");
    EXPECT_EQ(chan(2).format_id, 127u);
    EXPECT_EQ(label(ui->record_config_in2_format_label), "NO INPUT");
    EXPECT_EQ(picture(1), &img_record_config_check_free);
}

// Switching an input off gives its units back at once, so the greyed rows come back.
TEST_F(RecordConfigPage, UncheckedInputSpendsNothing) {
    pgm(10);
    signal(0, 76, 3840, 2160, 60);
    entry(1, 1, 74, 3840, 2160, 30);
    entry(2, 1, 10, 1920, 1080, 60);
    load();
    // 1 + 2 + 1 units are spent at this point. The tap on IN 1 gives back 2, which is enough to
    // allow all the inputs again.
    ASSERT_EQ(inputs(), "11 11 00 00 00 00");
    page_record_config_check_event(1);
    EXPECT_EQ(inputs(), "10 11 10 10 10 10");
    EXPECT_EQ(picture(1), &img_record_config_check_free);
    EXPECT_EQ(picture(3), &img_record_config_check_free);
    EXPECT_TRUE(lv_obj_has_flag(check_box(3), LV_OBJ_FLAG_CLICKABLE));
    // IN 3 has a 1080p60 signal and takes 1 unit, which makes 3. The one unit left still keeps the
    // unticked inputs allowed.
    page_record_config_check_event(3);
    EXPECT_EQ(inputs(), "10 11 11 10 10 10");
    page_record_config_check_event(0);
    EXPECT_EQ(chan(0).enabled, 1u) << "PGM stays on";
}

TEST_F(RecordConfigPage, OutputFormatChangeFollowsIntoPgm) {
    for (int ch = 1; ch < 7; ++ch)
        entry(ch, 1, 10, 1920, 1080, 60);
    pgm(10);
    load();
    // The change starts at the output, not at the page, and no load or redraw follows: PGM's entry
    // has to be rewritten and the inputs switched off by this call alone, since 2160p60 uses all 4
    // units.
    output_format_set(76);
    EXPECT_EQ(chan(0).format_id, 76u);
    EXPECT_EQ(chan(0).width, 3840);
    EXPECT_EQ(chan(0).rate, 60);
    EXPECT_EQ(inputs(), "00 00 00 00 00 00");
    custom_format_width_set(1280);
    custom_format_height_set(720);
    custom_format_rate_set(50);
    // Id 124 takes its size and rate from the custom values, so 1280x720 at 50 is set before the
    // call.
    page_record_config_format_set(124);
    EXPECT_EQ(chan(0).width, 1280);
    EXPECT_EQ(chan(0).height, 720);
    EXPECT_EQ(chan(0).rate, 50);
}

TEST_F(RecordConfigPage, PgmMenuChoosesTheOutputFormat) {
    pgm(10);
    load();
    // Events count the menu rows from 0 and the widget names count them from 1: event 3 is
    // format_4, id 74. Row 5 is marked on opening because the output is id 10.
    page_record_config_row_event(0);
    EXPECT_TRUE(page_record_config_menu_is_shown());
    EXPECT_EQ(label(ui->record_config_format_2_btn_label), video_format_name(76));
    EXPECT_EQ(lv_img_get_src(ui->record_config_format_5_radio_img), &img_radio_on);
    EXPECT_EQ(lv_img_get_src(ui->record_config_format_1_radio_img), &img_radio_off);
    page_record_config_format_event(3);
    EXPECT_EQ(output_format_id_get(), 74);
    EXPECT_EQ(chan(0).format_id, 74u);
    EXPECT_EQ(lv_img_get_src(ui->record_config_format_4_radio_img), &img_radio_on);
    page_record_config_back_to_menu();
    EXPECT_FALSE(page_record_config_menu_is_shown());
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->record_config_pgm_btn)
        << "the row that opened the menu";
}

TEST_F(RecordConfigPage, InputMenuOffersTheFits) {
    pgm(10);
    signal(0, 76, 3840, 2160, 60);
    entry(1, 1, 10, 1920, 1080, 60);
    load();
    // PGM costs 1, which leaves 3 units. IN 1's 2160p60 signal would cost 4 and is not offered as
    // it stands; the offers are its two-unit fit at 30 Hz and its one-unit fit at 1080p60. Row 2
    // is marked because it matches the stored id 10.
    page_record_config_row_event(1);
    EXPECT_EQ(label(ui->record_config_format_1_btn_label), "3840x2160x30");
    EXPECT_EQ(label(ui->record_config_format_2_btn_label), "1920x1080x60");
    EXPECT_FALSE(lv_obj_has_flag(ui->record_config_format_2_btn, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->record_config_format_3_btn, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_img_get_src(ui->record_config_format_2_radio_img), &img_radio_on);
    page_record_config_format_event(0);
    EXPECT_EQ(chan(1).format_id, 74u);
    EXPECT_EQ(chan(1).height, 2160);
    EXPECT_EQ(lv_img_get_src(ui->record_config_format_1_radio_img), &img_radio_on);
    page_record_config_format_event(4);  // hidden row: nothing
    EXPECT_EQ(chan(1).format_id, 74u);

    // With PGM at 2160p60 nothing is left: one row, the level-1 fit.
    page_record_config_back_to_menu();
    output_format_set(76);
    // Opening the menu again builds its rows from the new budget. Even with 0 units left it offers
    // one row and is not empty.
    page_record_config_row_event(1);
    EXPECT_EQ(label(ui->record_config_format_1_btn_label), "1920x1080x60");
    EXPECT_TRUE(lv_obj_has_flag(ui->record_config_format_2_btn, LV_OBJ_FLAG_HIDDEN));
}

TEST_F(RecordConfigPage, BitRates) {
    pgm(10);
    entry(2, 1, 10, 1920, 1080, 60);
    // There are six presets, so a stored 9 is read as 9 - 6 = 3, Medium High at 8 Mbps.
    chan(2).bitrate_choice = 9;
    load();
    EXPECT_EQ(label(ui->record_config_in2_bitrate_label), "(8Mbps)Medium High");
    page_record_config_row_event(2);
    EXPECT_EQ(lv_img_get_src(ui->record_config_rate_medium_high_radio_img), &img_radio_on)
        << "9 modulo 6";
    page_record_config_bitrate_event(5);
    EXPECT_EQ(chan(2).bitrate_choice, 5u);
    EXPECT_EQ(lv_img_get_src(ui->record_config_rate_ultra_radio_img), &img_radio_on);
    page_record_config_back_to_menu();
    EXPECT_EQ(label(ui->record_config_in2_bitrate_label), "(32Mbps)Ultra");
    page_record_config_row_event(0);
    // PGM's choice lands in two places, the stream setting and channel 0, and both have to hold
    // the same number.
    page_record_config_bitrate_event(1);
    EXPECT_EQ(settings_get()->stream_bitrate_choice, 1) << "PGM shares the stream's rate";
    EXPECT_EQ(chan(0).bitrate_choice, 1u);
}

TEST_F(RecordConfigPage, NoticeWhileRecording) {
    pgm(10);
    // Recording is on before the load, so the notice has to come from the loading itself. Further
    // down, going back to the list has to look at the state again and hide it.
    record_state_set(IndicatorState::On);
    load();
    EXPECT_FALSE(lv_obj_has_flag(ui->record_config_rec_notice_cont, LV_OBJ_FLAG_HIDDEN));
    record_state_set(IndicatorState::Off);
    page_record_config_back_to_menu();
    EXPECT_TRUE(lv_obj_has_flag(ui->record_config_rec_notice_cont, LV_OBJ_FLAG_HIDDEN));
}

// With the screen shown, its veil follows the REC indicator over the list and over a channel's
// menu; under it the tick boxes, rows and menu rows change nothing.
TEST_F(RecordConfigPage, NoticeFollowsTheRecordingWhileShown) {
    pgm(10);
    load();
    auto veiled = [&] {
        return !lv_obj_has_flag(ui->record_config_rec_notice_cont, LV_OBJ_FLAG_HIDDEN);
    };
    EXPECT_FALSE(veiled());
    page_record_config_row_event(0);
    ASSERT_TRUE(page_record_config_menu_is_shown());
    // Busy covers the page just as On does in NoticeWhileRecording.
    record_state_set(IndicatorState::Busy);
    page_record_config_veil_follow();
    EXPECT_TRUE(veiled()) << "over the menu";
    // The notice lies on top and takes the touches, so a Back button left in the list would be
    // covered. It moves onto the notice with the veil and returns to the list when the veil goes.
    EXPECT_EQ(lv_obj_get_parent(ui->record_config_back_btn), ui->record_config_rec_notice_cont);
    page_record_config_format_event(1);
    EXPECT_EQ(chan(0).format_id, 10u) << "PGM's format stays under the veil";
    page_record_config_bitrate_event(5);
    EXPECT_NE(settings_get()->stream_bitrate_choice, 5);
    page_record_config_back_to_menu();
    // The value is read and not assumed, so that the same tap can be shown to do nothing under the
    // veil and to flip it afterwards.
    const uint32_t in1 = chan(1).enabled;
    page_record_config_check_event(1);
    EXPECT_EQ(chan(1).enabled, in1);
    record_state_set(IndicatorState::Off);
    page_record_config_veil_follow();
    EXPECT_FALSE(veiled());
    EXPECT_EQ(lv_obj_get_parent(ui->record_config_back_btn), ui->record_config_main_cont);
    page_record_config_check_event(1);
    EXPECT_NE(chan(1).enabled, in1);
}

TEST_F(RecordConfigPage, CheckBoxPictureByKind) {
    load();
    const struct {
        CheckPicture kind;
        const lv_img_dsc_t* picture;
        bool clickable;
    } cases[] = {
        {CheckPicture::Checked, &img_record_config_check_on, true},
        {CheckPicture::Disabled, &img_record_config_check_off, false},
        {CheckPicture::Unchecked, &img_record_config_check_free, true},
    };
    for (const auto& c : cases) {
        // One call sets both the picture and the clickable flag. Unchecked comes after Disabled in
        // the table, so the flag has to be given back and not just taken away.
        page_record_config_check_picture_set(3, c.kind);
        EXPECT_EQ(picture(3), c.picture);
        EXPECT_EQ(lv_obj_has_flag(check_box(3), LV_OBJ_FLAG_CLICKABLE), c.clickable);
    }
    page_record_config_check_picture_set(7, CheckPicture::Checked);  // no such channel
}

TEST_F(RecordConfigPage, LabelsRowsAndTheChannelPointerAgain) {
    pgm(10);
    load();
    entry(2, 1, 10, 1280, 720, 50);  // as the labels have not shown it yet
    chan(2).bitrate_choice = 4;
    // The labels are emptied first, so the texts found below can only come from the two calls that
    // follow.
    text_set(ui->record_config_in2_format_label, "");
    text_set(ui->record_config_in2_bitrate_label, "");
    page_record_config_format_label_set(2);
    page_record_config_bitrate_label_set(2);
    EXPECT_EQ(label(ui->record_config_in2_format_label), "1280x720x50");
    EXPECT_EQ(label(ui->record_config_in2_bitrate_label), "(16Mbps)High");
    // Settings changed behind the page: the channel pointer again checks channel 0 and the rows
    // show the result.
    pgm(76);
    // The budget is worked out first and the rows are drawn from its result, so the redraw comes
    // second. IN 2, enabled above, goes off because PGM at 2160p60 leaves nothing.
    page_record_config_channels_reinit();
    page_record_config_rows_redraw();
    EXPECT_EQ(inputs(), "00 00 00 00 00 00");
    EXPECT_EQ(picture(1), &img_record_config_check_off);
    EXPECT_TRUE(page_record_config_list_is_shown());
}

TEST_F(RecordConfigPage, MenuFillShowAndChoicesByPage) {
    pgm(10);
    load();
    // Showing the menu and filling it are separate calls; the fill names the channel whose rows
    // appear.
    page_record_config_menu_show();
    EXPECT_TRUE(page_record_config_menu_is_shown());
    EXPECT_FALSE(page_record_config_list_is_shown());
    page_record_config_menu_fill(0);
    EXPECT_EQ(label(ui->record_config_format_1_btn_label), video_format_name(124));
    EXPECT_EQ(lv_img_get_src(ui->record_config_format_5_radio_img), &img_radio_on);
    // From 0 the rows are ids 124, 76, 75, 74 and 10, so index 2 is 75. Index 6 is one past the
    // last of the six rows.
    page_record_config_pgm_format_choose(2);
    EXPECT_EQ(output_format_id_get(), 75) << "the PGM choice is applied as the output format";
    EXPECT_EQ(chan(0).format_id, 75u);
    page_record_config_pgm_format_choose(6);  // no such row: nothing
    EXPECT_EQ(output_format_id_get(), 75);

    page_record_config_format_choose(0, 3);
    EXPECT_EQ(output_format_id_get(), 74) << "PGM's menu";
    // PGM at 2160p30 costs 2 and leaves 2, just enough for IN 1's 2160p30 fit to be the first
    // offer.
    signal(0, 76, 3840, 2160, 60);
    entry(1, 1, 10, 1920, 1080, 60);
    page_record_config_menu_fill(1);
    page_record_config_format_choose(1, 0);
    EXPECT_EQ(chan(1).width, 3840) << "the input's first offer is its 2160 fit";
    EXPECT_EQ(chan(1).rate, 30);
}

// An input flips between 0 and 1, but channel 0 ends at 1 from either value, so even a PGM entry
// stored as off is switched on.
TEST_F(RecordConfigPage, EnableToggleKeepsPgmOn) {
    const struct {
        int channel;
        uint32_t before, after;
    } cases[] = {{0, 1, 1}, {0, 0, 1}, {2, 1, 0}, {2, 0, 1}};
    for (const auto& c : cases) {
        chan(c.channel).enabled = c.before;
        page_record_config_enable_toggle(c.channel);
        EXPECT_EQ(chan(c.channel).enabled, c.after) << c.channel << " from " << c.before;
    }
    page_record_config_enable_toggle(9);  // no such channel
}

}  // namespace
