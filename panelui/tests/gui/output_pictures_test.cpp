// The OUTPUT and record configuration screens as their pages show each panel, reached through
// the pages' own events: no radio mark, icon or chevron keeps a click flag where it lies on a row
// or button, so a touch on it reaches the row; the record sub-page's rows stand where they move
// to once its Bitrate row is hidden; and touches on the pictures do what their rows do.
#include <functional>
#include <string>
#include <vector>

#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_record_config.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/tests/support/click_through.h"
#include "panelui/tests/support/fake_engine_link.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace {

using S = ScreenSet;

struct Place {
    lv_obj_t* S::*obj;
    lv_coord_t x, y;
};

class OutputPictures : public ScreensTest {
  protected:
    OutputPictures() : engine(engine_testing::FakeEngineLink::get()) {
        settings_records_clear();
        settings_defaults();
        output_session_reset();
        page_output_reset();
        page_tips_state_reset();
        page_output_stream_urls_reset();
        indicators_reset();
        engine_reply_state_reset();
        disk_table_clear();
        start_gui(true);
        engine.pump();
        engine.clear();
    }
    ~OutputPictures() override {
        soft_timer_table().clear();
        disk_table_clear();
        indicators_reset();
    }
    void disk_in() {
        root.write("sys/block/sda/dev", "8:0\n");
        root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
        root.write("run/media/udisk-sda1/.keep", "");
        ASSERT_EQ(disk_table_refresh(), 1);
    }
    void output_loaded() { show(ui->output_scr); }
    // An event as the toolkit delivers it to the page's callback.
    void send(lv_obj_t* obj, lv_event_code_t code) {
        lv_event_send(obj, code, nullptr);
        hx.run(10);
    }
    void menu(lv_obj_t* S::*button) { send(ui->*button, LV_EVENT_FOCUSED); }
    void click(lv_obj_t* S::*row) { send(ui->*row, LV_EVENT_CLICKED); }
    static lv_point_t centre(lv_obj_t* obj) {
        const lv_area_t a = area(obj);
        return {static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
                static_cast<lv_coord_t>((a.y1 + a.y2) / 2)};
    }
    void tap_on(lv_obj_t* obj) {
        const lv_point_t p = centre(obj);
        hx.tap(p.x, p.y);
        hx.run(20);
    }
    static bool shown(lv_obj_t* obj) { return !lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN); }

    engine_testing::FakeEngineLink& engine;
    testing_support::SandboxRoot root;
};

struct PicturePanelCase {
    const char* name;
    bool disk;
    // The page's own road to the panel, from the OUTPUT screen just loaded.
    std::function<void(OutputPictures&)> open;
    lv_obj_t* S::*screen;
    lv_obj_t* S::*panel;
    // Pictures that lie on a row or button of the panel as shown (what the check looks at).
    size_t pictures_on_rows;
    std::vector<Place> places;
};

class OutputPicturesTable : public OutputPictures {
  public:
    void run(const PicturePanelCase& c) {
        SCOPED_TRACE(c.name);
        page_output_reset();
        page_record_config_reset();
        indicators_reset();
        if (c.disk) disk_in();
        output_loaded();
        c.open(*this);
        hx.run(20);
        lv_obj_t* screen = ui->*c.screen;
        lv_obj_t* panel = ui->*c.panel;
        ASSERT_EQ(lv_scr_act(), screen);
        ASSERT_TRUE(shown(panel));
        const auto on_rows = click_through::pictures_on_controls(panel);
        EXPECT_EQ(on_rows.size(), c.pictures_on_rows) << click_through::describe(on_rows);
        const auto blockers = click_through::pictures_over_controls(screen);
        EXPECT_TRUE(blockers.empty()) << click_through::describe(blockers);
        // A touch on a picture inside the panel's view reaches the row or button under it (a
        // disabled one takes none).
        const lv_area_t view = area(panel);
        for (const click_through::Blocker& b : on_rows) {
            const lv_point_t p = centre(b.picture);
            if (!_lv_area_is_point_on(&view, &p, 0)) continue;
            if (lv_obj_has_state(b.under, LV_STATE_DISABLED)) continue;
            EXPECT_EQ(touched(p.x, p.y), b.under) << click_through::name_of(b.picture);
        }
        for (const Place& at : c.places) {
            lv_obj_t* obj = ui->*at.obj;
            SCOPED_TRACE(click_through::name_of(obj));
            EXPECT_EQ(lv_obj_get_x(obj), at.x);
            EXPECT_EQ(lv_obj_get_y(obj), at.y);
        }
        // The same by touch, each picture scrolled into view (last: it scrolls the panels).
        EXPECT_EQ(pictures_over_buttons(screen), std::vector<std::string>{});
    }
};

// The events the toolkit gives the pages' callbacks.
void focus_menu(OutputPictures&, lv_obj_t* S::*button) {
    lv_event_send(g_screen_set.*button, LV_EVENT_FOCUSED, nullptr);
}
void click_row(OutputPictures&, lv_obj_t* S::*row) {
    lv_event_send(g_screen_set.*row, LV_EVENT_CLICKED, nullptr);
}

const std::vector<Place> kRecordRowsMoved = {
    {&S::output_record_config_btn, 44, 380}, {&S::output_disk_info_btn, 44, 550},
    {&S::output_disk_format_btn, 44, 720},   {&S::output_record_config_imgbtn, 800, 422},
    {&S::output_disk_info_imgbtn, 800, 595}, {&S::output_disk_format_imgbtn, 800, 765},
    {&S::output_record_status_btn, 44, 154},
};

TEST_F(OutputPicturesTable, NoPictureKeepsItsClickFlagOnARowOnceItsPanelIsShown) {
    const PicturePanelCase cases[] = {
        {"format list",
         false,
         [](OutputPictures& t) { focus_menu(t, &S::output_format_btn); },
         &S::output_scr,
         &S::output_format_cont,
         6,
         {}},
        {"stream panel",
         false,
         [](OutputPictures& t) { focus_menu(t, &S::output_stream_btn); },
         &S::output_scr,
         &S::output_stream_cont,
         1,
         {}},
        {"record panel with a disk", true,
         [](OutputPictures& t) { focus_menu(t, &S::output_record_btn); }, &S::output_scr,
         &S::output_record_cont, 5, kRecordRowsMoved},
        {"record panel without a disk", false,
         [](OutputPictures& t) { focus_menu(t, &S::output_record_btn); }, &S::output_scr,
         &S::output_record_cont, 5, kRecordRowsMoved},
        {"record panel shown again", true,
         [](OutputPictures& t) {
             focus_menu(t, &S::output_record_btn);
             focus_menu(t, &S::output_stream_btn);
             focus_menu(t, &S::output_record_btn);
         },
         &S::output_scr, &S::output_record_cont, 5, kRecordRowsMoved},
        {"test pattern panel",
         false,
         [](OutputPictures& t) { focus_menu(t, &S::output_test_pattern_btn); },
         &S::output_scr,
         &S::output_test_pattern_cont,
         0,
         {}},
        {"bit-rate list from the stream panel",
         false,
         [](OutputPictures& t) {
             focus_menu(t, &S::output_stream_btn);
             click_row(t, &S::output_stream_bitrate_btn);
         },
         &S::output_scr,
         &S::output_bitrate_cont,
         6,
         {}},
        {"disk information",
         true,
         [](OutputPictures& t) {
             focus_menu(t, &S::output_record_btn);
             click_row(t, &S::output_disk_info_btn);
         },
         &S::output_scr,
         &S::output_disk_info_cont,
         0,
         {}},
        {"disk format dialog",
         true,
         [](OutputPictures& t) {
             focus_menu(t, &S::output_record_btn);
             click_row(t, &S::output_disk_format_btn);
         },
         &S::output_scr,
         &S::output_disk_format_cont,
         0,
         {}},
        {"record configuration list",
         false,
         [](OutputPictures& t) {
             focus_menu(t, &S::output_record_btn);
             click_row(t, &S::output_record_config_btn);
         },
         &S::record_config_scr,
         &S::record_config_main_cont,
         7,
         {}},
        {"record configuration, PGM's menu",
         false,
         [](OutputPictures& t) {
             focus_menu(t, &S::output_record_btn);
             click_row(t, &S::output_record_config_btn);
             click_row(t, &S::record_config_pgm_btn);
         },
         &S::record_config_scr,
         &S::record_config_menu_cont,
         12,
         {}},
        {"record configuration, an input's menu",
         false,
         [](OutputPictures& t) {
             focus_menu(t, &S::output_record_btn);
             click_row(t, &S::output_record_config_btn);
             click_row(t, &S::record_config_in1_btn);
         },
         // One format offered (the input's signal fitted to what is left) and the six rates.
         &S::record_config_scr,
         &S::record_config_menu_cont,
         7,
         {}},
    };
    for (const PicturePanelCase& c : cases) {
        run(c);
        disk_table_clear();
    }
}

// The record sub-page as shown keeps the Configuration row on the display, below the record
// button, where the hidden Bitrate row was.
TEST_F(OutputPictures, ConfigurationRowShowsOnTheDisplay) {
    disk_in();
    output_loaded();
    menu(&S::output_record_btn);
    EXPECT_FALSE(shown(ui->output_record_bitrate_btn));
    const lv_area_t row = area(ui->output_record_config_btn);
    EXPECT_LE(row.y2, 1079);
    EXPECT_GT(row.y1, area(ui->output_record_status_btn).y2);
    EXPECT_EQ(
        touched(centre(ui->output_record_config_btn).x, centre(ui->output_record_config_btn).y),
        ui->output_record_config_btn);
}

// The touches the pictures used to swallow: the record icon and the USB icon start and stop a
// recording as the record button does; a chevron opens what its row opens.
TEST_F(OutputPictures, TouchesOnThePicturesDoWhatTheirRowsDo) {
    disk_in();
    output_loaded();
    menu(&S::output_record_btn);
    tap_on(ui->output_record_state_img);
    EXPECT_EQ(output_session_view().phase, RecordPhase::StartSent);
    EXPECT_EQ(record_state_get(), IndicatorState::Busy);
    engine.pump();
    EXPECT_EQ(engine.requests(0xE0, 8, 1).size(), 1u);

    // While the start is pending the button does nothing; once recording, the USB icon stops it.
    record_state_set(IndicatorState::On);
    tap_on(ui->output_disk_img);
    EXPECT_EQ(output_session_view().phase, RecordPhase::StopSent);
    record_state_set(IndicatorState::Off);
    // The engine stopped (its answer is not played here): the bit rate below may change again.
    output_session_reset();

    // The Disk Info chevron lies below the fold: scrolled to, it opens the Disk Info panel.
    lv_obj_scroll_to_view(ui->output_disk_info_btn, LV_ANIM_OFF);
    tap_on(ui->output_disk_info_imgbtn);
    EXPECT_TRUE(shown(ui->output_disk_info_cont));
    click(&S::output_disk_info_back_btn);
    ASSERT_TRUE(shown(ui->output_record_cont));

    // The Configuration chevron opens the record configuration screen.
    lv_obj_scroll_to_y(ui->output_record_cont, 0, LV_ANIM_OFF);
    tap_on(ui->output_record_config_imgbtn);
    EXPECT_EQ(lv_scr_act(), ui->record_config_scr);

    // There, a chevron opens its channel's menu and a radio mark chooses its row.
    tap_on(ui->record_config_pgm_imgbtn);
    ASSERT_TRUE(shown(ui->record_config_menu_cont));
    tap_on(ui->record_config_rate_medium_low_radio_img);
    EXPECT_EQ(settings_get()->stream_bitrate_choice, 1);
}

// The stream panel's Bitrate chevron opens the bit-rate list, whose marks choose their rows, and
// the list's rows take the green focus border of the other panels.
TEST_F(OutputPictures, BitrateListByItsChevronAndMarks) {
    output_loaded();
    menu(&S::output_stream_btn);
    tap_on(ui->output_stream_bitrate_imgbtn);
    ASSERT_TRUE(shown(ui->output_bitrate_cont));
    tap_on(ui->output_rate_medium_low_radio_img);
    EXPECT_EQ(settings_get()->stream_bitrate_choice, 1);
    lv_obj_t* row = ui->output_rate_medium_btn;
    lv_group_focus_obj(row);
    hx.run(10);
    EXPECT_EQ(lv_obj_get_style_border_width(row, LV_PART_MAIN), 5);
    EXPECT_EQ(lv_obj_get_style_border_color(row, LV_PART_MAIN).full & 0xFFFFFF, 0x2FDA64u);
}

// A format mark chooses its row (one above the list's fold).
TEST_F(OutputPictures, FormatMarkChoosesItsRow) {
    output_loaded();
    menu(&S::output_format_btn);
    tap_on(ui->output_format_2160p50_radio_img);
    EXPECT_EQ(output_format_id_get(), 75);
}

}  // namespace
