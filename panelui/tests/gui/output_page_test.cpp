// The output page against a fake engine and a test clock: the recording status machine, the
// stream switches and rows, the disk and its pop-ups, and the format rows.
#include <cstring>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_output_state.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/fake_engine_link.h"
#include "panelui/tests/support/screens_fixture.h"
#include "panelui/video/video_format.h"
#include "platform/command_runner.h"
#include "platform/testing/sandbox.h"

namespace {

using engine_testing::FakeEngineLink;

// Drives the output page through its own calls and through JSON reports handed to the engine's
// parsers, then checks the session phase, the indicators, the labels, the row colours and the
// requests that a fake engine recorded. Time stands still unless a test adds milliseconds to this
// counter, which the code under test reads through a function pointer. A typical test feeds a
// report and then calls step(), because the session and the page act on a report only when they
// are stepped. Session, settings, disk table, timers and engine link outlive a test, so the
// fixture resets them before each one.
uint64_t g_output_clock = 90000000;
uint64_t output_test_clock() {
    return g_output_clock;
}
// Answers the session's question whether a disk sync is still running. A test sets it to hold a
// recording in its Finishing phase; the constructor puts it back to false.
bool g_sync = false;
bool sync_running() {
    return g_sync;
}

// The engine link is a shared object held by reference, while the sandbox root belongs to each
// test. Both members exist before the constructor's body runs and are destroyed after the
// destructor's body, so the GUI start and the clean-up both happen with the sandbox in place.
class OutputPage : public ScreensTest {
  protected:
    OutputPage() : engine(FakeEngineLink::get()) {
        // The clock goes in before the GUI starts, so that timers set up during the start already
        // count on test time.
        set_test_clock(output_test_clock);
        output_session_sync_check_set(sync_running);
        g_sync = false;
        start_gui();
        show(ui->output_scr);
        output_session_reset();
        page_output_reset();
        page_tips_state_reset();
        page_output_stream_urls_reset();
        indicators_reset();
        engine_reply_state_reset();
        disk_table_clear();
        *settings_get() = UserSetting{};
        host::clear_recorded();
        // Starting and resetting the pages may leave requests behind. They are pumped through and
        // then dropped, so that a test which counts requests sees its own.
        engine.pump();
        engine.clear();
        // The counter is not set back between tests; it moves on by ten more seconds, so each test
        // starts later than any time the one before it used.
        g_output_clock += 10000;
    }
    ~OutputPage() override {
        // Both hooks are global function pointers, so they are taken out again with the fixture.
        // Timers still pending are dropped too, or they would fire in the next test.
        output_session_sync_check_set(nullptr);
        set_test_clock(nullptr);
        disk_table_clear();
        soft_timer_table().clear();
    }
    // A USB disk folder in the sandbox, as the disk scan finds it.
    void disk_in() {
        // The three writes describe one disk from three sides: the block device sda, the mount of
        // its partition sda1, and the folder it is mounted on. The folder name in the mount line
        // and the one written last must stay the same.
        root.write("sys/block/sda/dev", "8:0\n");
        root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
        root.write("run/media/udisk-sda1/.keep", "");
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // runs on without its disk.
        ASSERT_EQ(disk_table_refresh(), 1);
    }
    // One output-task step a second later (timers run first, as in the main loop).
    void step() {
        // One call is one second, so a number of steps in a test is also a number of seconds. The
        // session steps before the page task, so the page draws the phase reached in this same
        // step, and the link is pumped last, after whatever the step sent.
        g_output_clock += 1000;
        soft_timer_run();
        output_session_step();
        page_output_task();
        engine.pump();
    }
    // The engine's answer to the oldest record request that awaits one.
    static void engine_answers_record(int code) {
        // Answers are matched to requests by serial number, so the helper asks the session which
        // serial it waits for. With none awaited it passes 0.
        const std::optional<uint8_t> serial = output_session_awaited();
        output_session_record_answer(serial ? *serial : 0, code);
    }
    void engine_recording(bool on, int seconds) {
        // Hands the report straight to the parser, past the link: (true, 5) becomes
        // {"isStart":true,"timeDuration":5}. The parsed state stays until the next report, and the
        // session acts on it at the next step.
        const std::string t = std::string("{\"isStart\":") + (on ? "true" : "false") +
                              ",\"timeDuration\":" + std::to_string(seconds) + "}";
        engine_record_state_parse(t.data(), t.size());
    }
    // The push state as the engine reports it: "pushStatus" a JSON switch.
    void engine_streaming(bool on, int mask) {
        const std::string t = std::string("{\"pushStatus\":") + (on ? "true" : "false") +
                              ",\"val\":" + std::to_string(mask) + "}";
        engine_push_state_parse(t.data(), t.size());
    }
    // The same report as engine_streaming makes, with the status as a number: (1, 5) becomes
    // {"pushStatus":1,"val":5}. Between them the two helpers give the parser both forms.
    void engine_push(int status, int mask) {
        const std::string t =
            "{\"pushStatus\":" + std::to_string(status) + ",\"val\":" + std::to_string(mask) + "}";
        engine_push_state_parse(t.data(), t.size());
    }
    std::string status_text() { return lv_label_get_text(ui->output_record_state_label); }
    void record_subpage() { page_output_subpage_show(ui->output_record_btn); }
    // The toolkit's 32-bit colour value carries alpha in its top byte. It is masked off so that a
    // row compares with a plain RGB value such as 0x2FDA64.
    uint32_t row_colour(lv_obj_t* row) {
        return lv_obj_get_style_bg_color(row, LV_PART_MAIN).full & 0xFFFFFF;
    }
    FakeEngineLink& engine;
    testing_support::SandboxRoot root;
};

TEST_F(OutputPage, ConfirmedStartShowsTheEnginesDuration) {
    disk_in();
    record_subpage();
    page_output_record_toggle();
    EXPECT_EQ(output_session_view().phase, RecordPhase::StartSent);
    EXPECT_EQ(record_state_get(), IndicatorState::Busy);
    ASSERT_EQ(engine.requests(0xE0, 8, 2).size(), 1u) << "channel configuration first";
    const auto start = engine.requests(0xE0, 8, 1);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].json, R"({"language":1,"isStart":true})");
    EXPECT_EQ(page_tips_type_get(), 0) << "the record sub-page shows the status itself";

    step();
    EXPECT_EQ(output_session_view().phase, RecordPhase::AwaitEngine);
    engine_recording(true, 1);
    step();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Recording);
    EXPECT_EQ(record_state_get(), IndicatorState::On);
    // A further second passes with no new report, and the label still reads one second: the time
    // shown is the engine's duration, not one counted on the page's clock.
    step();
    EXPECT_EQ(status_text(), "00:00:01");
    engine_recording(true, 2);
    step();
    EXPECT_EQ(status_text(), "00:00:02");
    EXPECT_EQ(output_session_view().record_seconds, 2u);
    const auto queries = engine.requests();
    // Four steps ran above, so at least four state queries must have gone out. The check is a
    // lower bound, so an extra query does not fail it.
    int polls = 0;
    for (const auto& r : queries)
        polls += r.cmd == 0xE1 && r.code == 8 && r.sub == 0;
    EXPECT_GE(polls, 4) << "the state is polled once a second";
}

// Counted from the request: the first second leads to AwaitEngine, seconds two to six are the five
// checks that still wait, the seventh gives up into Finishing and the eighth reaches Stopped. The
// indicator stays Busy through Finishing and goes Off with Stopped.
TEST_F(OutputPage, UnconfirmedStartGivesUpAtTheSixthCheck) {
    disk_in();
    output_session_record(true);
    step();  // 1 -> 3
    for (int check = 1; check <= 5; ++check) {
        step();
        EXPECT_EQ(output_session_view().phase, RecordPhase::AwaitEngine) << check;
    }
    step();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Finishing);
    EXPECT_EQ(record_state_get(), IndicatorState::Busy);
    step();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Stopped) << "no stop was ever sent";
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
}

TEST_F(OutputPage, StopSavesThenStopsOnceNoSyncRuns) {
    disk_in();
    record_subpage();
    output_session_record(true);
    step();
    engine_recording(true, 5);
    step();
    ASSERT_EQ(record_state_get(), IndicatorState::On);
    // Drops the start request, which has the same command numbers as the stop, so that at(0) below
    // is the stop.
    engine.clear();
    output_session_record(false);
    EXPECT_EQ(engine.requests(0xE0, 8, 1).at(0).json, R"({"language":1,"isStart":false})");
    engine_recording(false, 5);
    step();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Finishing);
    EXPECT_EQ(status_text(), "Please wait!Saving...");
    g_sync = true;
    // The loop has to be this long. The veil test further down shows that a stop takes at least 16
    // steps even with no sync, so after a few rounds Finishing could be held by time alone. After
    // 16 steps only the sync still holds it, and one step without it is enough.
    for (int i = 0; i < 15; ++i)
        step();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Finishing) << "a sync still runs";
    EXPECT_EQ(status_text(), "Please wait!Saving...");
    g_sync = false;
    step();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Stopped);
    EXPECT_EQ(status_text(), "Stop");
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
}

TEST_F(OutputPage, LateStepAfterAStopStillMovesOn) {
    disk_in();
    output_session_record(true);
    step();
    engine_recording(true, 1);
    step();
    output_session_record(false);
    // The engine's last report still says that it records, so no confirmation helps here. With the
    // second that step() adds, the session is first stepped ten seconds after the stop request,
    // and it must still go on to Finishing rather than stay where it was.
    g_output_clock += 9000;  // the main loop was held longer than the grace time
    step();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Finishing);
    for (int i = 0; i < 8; ++i)
        step();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Stopped);
}

TEST_F(OutputPage, ToggleWithoutDiskOrWhilePendingChangesNothing) {
    page_output_record_toggle();
    EXPECT_EQ(page_tips_type_get(), 1);
    EXPECT_EQ(output_session_view().phase, RecordPhase::None);
    EXPECT_TRUE(engine.requests(0xE0, 8, 1).empty());
    disk_in();
    // Only the indicator is set; the session's own phase is still None. It is therefore the Busy
    // indicator that makes the toggle do nothing, even with a disk in place.
    record_state_set(IndicatorState::Busy);
    page_output_record_toggle();
    EXPECT_EQ(output_session_view().phase, RecordPhase::None);
    EXPECT_TRUE(engine.requests(0xE0, 8, 1).empty());
    // Away from the record sub-page a start shows its tip.
    record_state_set(IndicatorState::Off);
    page_output_subpage_show(ui->output_format_btn);
    page_output_record_toggle();
    EXPECT_EQ(page_tips_type_get(), 2);
}

// Turning the stream on sends two requests in a fixed order: the destination list at once, then
// the push switch from a timer. The clock is moved by 999 ms and then by 1 ms to pin the delay at
// exactly 1000 ms. With no destination set, the list still has four entries, each the placeholder
// with status 0.
TEST_F(OutputPage, StreamOnSendsTheListThenPushASecondLater) {
    stream_session_push(true);
    const auto lists = engine.requests(0xE0, 1, 6);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].json,
              R"({"deviceData":[{"url":"rtmp://","status":0},{"url":"rtmp://","status":0},)"
              R"({"url":"rtmp://","status":0},{"url":"rtmp://","status":0}],"language":1})");
    EXPECT_TRUE(engine.requests(0xE0, 1, 5).empty());
    EXPECT_EQ(stream_state_get(), IndicatorState::Busy);
    g_output_clock += 999;
    soft_timer_run();
    EXPECT_TRUE(engine.requests(0xE0, 1, 5).empty());
    g_output_clock += 1;
    soft_timer_run();
    const auto push = engine.requests(0xE0, 1, 5);
    ASSERT_EQ(push.size(), 1u);
    EXPECT_EQ(push[0].json, R"({"ispush":true,"language":1})");
}

TEST_F(OutputPage, DestinationToggleTurnsStreamingOn) {
    const std::string url = "rtmp://a.example/live/key";
    page_output_stream_url_set(0, url.c_str(), url.size());
    // The clock does not move in this test, so the push request checked below has to go out with
    // the toggle itself, not a second later as it does after stream_session_push.
    page_output_url_row_toggle(0);
    EXPECT_TRUE(stream_session_view().push_on);
    EXPECT_EQ(engine.requests(0xE0, 1, 5).at(0).json, R"({"ispush":true,"language":1})");
    // A placeholder row cannot be put in use.
    page_output_url_row_toggle(1);
    EXPECT_EQ(page_output_stream_url_enable_get(1), 0);
}

// A destination file's line that the engine could not push to shows on its row why, in the words
// the remote list and the engine use, and the row cannot be put in use; an unset row shows the
// placeholder.
TEST_F(OutputPage, DestinationLabelsSayWhyAUrlCannotBePushed) {
    // Each line of the file fills one row: a usable address with a port, a port above 65535, the
    // bare placeholder, and a scheme with a space in it. For an unusable address the label shows
    // the reason on its first line and the address as written on the second.
    root.write("run/media/udisk-mmcblk0p1/sddata/rtmp.ini",
               "rtmp://127.0.0.1:1935/live/n1\nrtmp://127.0.0.1:99999/live/x\nrtmp://\n"
               "ht tp://bad url\n");
    page_output_stream_ini_load();
    page_output_subpage_show(ui->output_stream_btn);
    page_output_stream_urls_show();
    lv_obj_t* labels[] = {ui->output_url1_label, ui->output_url2_label, ui->output_url3_label,
                          ui->output_url4_label};
    const char* shown[] = {
        "rtmp://127.0.0.1:1935/live/n1",
        "Not usable: has a port outside 1-65535\nrtmp://127.0.0.1:99999/live/x",
        "rtmp://",
        "Not usable: holds a space or a control character\nht tp://bad url",
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(lv_label_get_text(labels[i]), shown[i]) << "row " << i + 1;
    page_output_url_row_toggle(1);
    EXPECT_EQ(page_output_stream_url_enable_get(1), 0);
    page_output_url_row_toggle(0);
    EXPECT_EQ(page_output_stream_url_enable_get(0), 1);
    const auto lists = engine.requests(0xE0, 1, 6);
    ASSERT_FALSE(lists.empty());
    // The unusable address is not left out of the list sent to the engine: it keeps its place with
    // status 0, the value of a row not in use.
    EXPECT_NE(lists.back().json.find(R"({"url":"rtmp://127.0.0.1:99999/live/x","status":0})"),
              std::string::npos)
        << lists.back().json;
}

TEST_F(OutputPage, DestinationRowsFollowTheEnginesMaskWhenThePanelOpens) {
    // Rows 1 and 2 are in use; the colour comes from what the engine reports connected, never
    // from the in-use flags, so a row that is not connected never shows green.
    struct Case {
        int push_status;
        int mask;
        bool stream_on;
        bool lit[4];
    };
    // Bit i of the mask belongs to row i, counted from 0. In the second case 0b0101 lights rows 1
    // and 3, although row 3 is not in use, and leaves row 2 grey although it is. The same case has
    // the page's own stream switch off, which shows that the switch does not decide the colour
    // either.
    const Case cases[] = {
        {0, 15, false, {false, false, false, false}},  // not streaming: grey whatever the mask
        {1, 0b0101, false, {true, false, true, false}},
        {1, 0b0010, true, {false, true, false, false}},
        {0, 0, true, {false, false, false, false}},
    };
    const std::string url = "rtmp://a.example/live/key";
    for (int i = 0; i < 2; ++i) {
        page_output_stream_url_set(i, url.c_str(), url.size());
        page_output_stream_url_enable_set(i, 1);
    }
    page_output_stream_ini_save();
    lv_obj_t* rows[] = {ui->output_url1_btn, ui->output_url2_btn, ui->output_url3_btn,
                        ui->output_url4_btn};
    for (const Case& c : cases) {
        engine_streaming(c.push_status == 1, c.mask);
        // The switch is thrown on either side of opening the panel: with streaming on, the panel
        // is already open when the push starts; otherwise the push is off before the panel opens.
        // The expected colours do not depend on that order.
        if (c.stream_on) {
            page_output_subpage_show(ui->output_stream_btn);
            stream_session_push(true);
        } else {
            stream_session_push(false);
            page_output_subpage_show(ui->output_stream_btn);
        }
        page_output_stream_draw();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row_colour(rows[i]), c.lit[i] ? 0x2FDA64u : 0x868686u)
                << "status " << c.push_status << " mask " << c.mask << " stream_on " << c.stream_on
                << " row " << i;
    }
}

TEST_F(OutputPage, RowsBlinkWhereTheEnginesMaskDiffers) {
    page_output_subpage_show(ui->output_stream_btn);
    const std::string url = "rtmp://a.example/live/key";
    // All four rows are put in use, so the engine's mask agrees with the page only at 15 (0b1111).
    // That is the state in which the stream indicator reads On.
    for (int i = 0; i < 4; ++i) {
        page_output_stream_url_set(i, url.c_str(), url.size());
        page_output_stream_url_enable_set(i, 1);
    }
    stream_session_push(true);
    engine_push(1, 15);
    step();
    EXPECT_EQ(stream_state_get(), IndicatorState::On);
    for (lv_obj_t* row : {ui->output_url1_btn, ui->output_url4_btn})
        EXPECT_EQ(row_colour(row), 0x2FDA64u);

    // 5 is 0b0101, so bits 1 and 3 are missing: rows 2 and 4 are in use but not connected. That
    // difference turns the indicator from On to Busy and makes those rows blink, while rows 1 and
    // 3 stay green.
    engine_push(1, 5);
    step();
    EXPECT_EQ(stream_state_get(), IndicatorState::Busy);
    // Blinking is seen by comparing two steps one second apart, so the test does not depend on
    // which of the two colours comes first.
    const uint32_t row2 = row_colour(ui->output_url2_btn);
    step();
    EXPECT_NE(row_colour(ui->output_url2_btn), row2) << "row 2 blinks";
    EXPECT_EQ(row_colour(ui->output_url1_btn), 0x2FDA64u) << "row 1 is connected";
    EXPECT_EQ(row_colour(ui->output_url3_btn), 0x2FDA64u);
}

TEST_F(OutputPage, RemainingTimeAndDiskInfo) {
    settings_get()->encode[0].bitrate_choice = 5;  // 32 Mbit/s
    EXPECT_EQ(record_minutes_left(7340032), 30u);
    // A second channel at the same rate doubles the sum of the rates, so the same space lasts half
    // as long: 30 minutes become 15.
    settings_get()->encode[3].enabled = 1;
    settings_get()->encode[3].bitrate_choice = 5;
    EXPECT_EQ(record_minutes_left(7340032), 15u) << "enabled channels add their rates";
    settings_get()->encode[3].bitrate_choice = 9;  // no rate: adds nothing
    EXPECT_EQ(record_minutes_left(7340032), 30u);
    // Neither channel adds a rate now, so the sum is zero. The result is fixed at 0 for this case,
    // where there is no rate to divide the space by.
    settings_get()->encode[0].bitrate_choice = 9;
    settings_get()->encode[3].enabled = 0;
    EXPECT_EQ(record_minutes_left(7340032), 0u) << "no bit rate at all: 0";

    page_output_disk_info_open();
    EXPECT_STREQ(lv_label_get_text(ui->output_remaining_label), "Remaining time 0 Min");
    EXPECT_STREQ(lv_label_get_text(ui->output_free_label), "0.0G");
    disk_in();
    settings_get()->encode[0].bitrate_choice = 5;
    page_output_disk_info_open();
    // How much space the sandbox's disk reports is not set by the test, so only the shape of both
    // texts is checked, not their numbers.
    const std::string text = lv_label_get_text(ui->output_remaining_label);
    EXPECT_EQ(text.rfind("Remaining time ", 0), 0u);
    EXPECT_NE(text.find(" Mins"), std::string::npos);
    EXPECT_NE(std::string(lv_label_get_text(ui->output_free_label)).find('G'), std::string::npos);
}

TEST_F(OutputPage, NoDiskDisablesTheRecordRows) {
    record_subpage();
    page_output_disk_status_show();
    EXPECT_STREQ(lv_label_get_text(ui->output_disk_state_label), "No Disk");
    EXPECT_TRUE(lv_obj_has_state(ui->output_record_status_btn, LV_STATE_DISABLED));
    disk_in();
    page_output_disk_status_show();
    EXPECT_FALSE(lv_obj_has_state(ui->output_disk_format_btn, LV_STATE_DISABLED));
}

TEST_F(OutputPage, DiskFormatIsRefusedWhileRecording) {
    disk_in();
    page_output_disk_format_open();
    record_state_set(IndicatorState::On);
    page_output_disk_format_start();
    EXPECT_STREQ(lv_label_get_text(ui->output_disk_format_msg_label),
                 "Recording active! Stop first.");
    // The format runs from a timer, so the clock has to pass its delay before the absence of a
    // mkfs command proves anything. The second half uses the same 200 ms and does reach the
    // finished text, which shows that the wait is long enough.
    g_output_clock += 200;
    soft_timer_run();
    for (const std::string& c : host::recorded_commands())
        EXPECT_EQ(c.find("mkfs"), std::string::npos) << c;
    record_state_set(IndicatorState::Off);
    page_output_disk_format_start();
    // The label is compared letter by letter, spelling included, so a change to the page's wording
    // has to be made here and in the test of the text kinds as well.
    EXPECT_STREQ(lv_label_get_text(ui->output_disk_format_msg_label),
                 "Stop record!\nStart formating...");
    g_output_clock += 200;
    soft_timer_run();
    EXPECT_STREQ(lv_label_get_text(ui->output_disk_format_msg_label),
                 "Format finished!\nPlease remove usb disk!");
}

// A format row touched while a recording runs (on a Format sub-page opened before it) changes
// nothing: one recording file holds one picture size.
TEST_F(OutputPage, AFormatRowChangesNothingWhileRecording) {
    disk_in();
    page_output_subpage_show(ui->output_format_btn);
    page_output_format_select(ui->output_format_1080p50_btn);
    ASSERT_EQ(output_format_id_get(), 12);
    // The format change's mixer queries would wait for a mixer that this test has not.
    soft_timer_table().clear();
    output_session_record(true);
    engine_answers_record(kEngineAckOk);
    step();
    engine_recording(true, 1);
    step();
    ASSERT_EQ(record_state_get(), IndicatorState::On);
    page_output_format_select(ui->output_format_1080p60_btn);
    EXPECT_EQ(output_format_id_get(), 12);
}

TEST_F(OutputPage, CustomFormatRowAndSelection) {
    custom_format_width_set(1280);
    custom_format_height_set(720);
    custom_format_rate_set(60);
    page_output_subpage_show(ui->output_format_btn);
    EXPECT_STREQ(lv_label_get_text(ui->output_format_custom_btn_label), "  1280 x 720 @ 60");
    // The custom row has its own format number, 124, whatever size and rate it holds, and choosing
    // a fixed row afterwards leaves it again.
    page_output_format_select(ui->output_format_custom_btn);
    EXPECT_EQ(output_format_id_get(), 124);
    page_output_format_select(ui->output_format_1080p50_btn);
    EXPECT_EQ(output_format_id_get(), 12);
}

// The veil over the format list follows the REC indicator while the list is shown: on from the
// start request until the recording has finished (files closed, no sync), off then without the
// list opened again. A list opened before the start is veiled too; under the veil the rows and the
// gear change nothing, and the back button rides on the veil.
TEST_F(OutputPage, FormatVeilFollowsTheRecordingWhileTheListIsShown) {
    auto veiled = [&] { return !lv_obj_has_flag(ui->output_rec_notice_cont, LV_OBJ_FLAG_HIDDEN); };
    // States the rule as an equality in both directions: the veil is there while the indicator is
    // Busy or On and gone once it is Off. It holds only while the format list is the panel shown.
    auto veil_follows = [&] { return veiled() == (record_state_get() != IndicatorState::Off); };
    disk_in();
    page_output_subpage_show(ui->output_format_btn);
    page_output_subpage_enter(ui->output_format_btn);
    page_output_format_select(ui->output_format_1080p60_btn);
    ASSERT_EQ(output_format_id_get(), 10);
    // The format change's mixer queries would wait for a mixer that this test has not.
    soft_timer_table().clear();
    step();
    EXPECT_FALSE(veiled());

    output_session_record(true);
    // Only the page task runs here, with no clock step, session step or engine report, so the veil
    // has to come from the start request alone.
    page_output_task();
    EXPECT_TRUE(veiled()) << "veiled at the start request, before the engine confirms";
    engine_answers_record(kEngineAckOk);
    EXPECT_EQ(lv_obj_get_parent(ui->output_format_back_btn), ui->output_rec_notice_cont);
    step();
    engine_recording(true, 1);
    step();
    ASSERT_EQ(record_state_get(), IndicatorState::On);
    EXPECT_TRUE(veiled());
    page_output_format_select(ui->output_format_2160p50_btn);
    EXPECT_EQ(output_format_id_get(), 10) << "a row under the veil changes nothing";
    page_output_custom_edit_open(ui->output_custom_edit_btn);
    EXPECT_EQ(output_state().return_focus, nullptr) << "the gear under the veil opens nothing";

    // Another panel shown hides the veil and the steps leave it hidden; the list shows it again.
    page_output_subpage_show(ui->output_stream_btn);
    step();
    EXPECT_FALSE(veiled());
    page_output_subpage_show(ui->output_format_btn);
    EXPECT_TRUE(veiled());

    output_session_record(false);
    engine_answers_record(kEngineAckOk);
    engine_recording(false, 3);
    int steps = 0;
    // The counter goes up only when the indicator is not yet Off, so after a normal end it equals
    // the steps taken. If the recording did not finish, the loop would end after 40 steps and the
    // ASSERT below would fail instead of the test hanging.
    while (record_state_get() != IndicatorState::Off && steps++ < 40) {
        step();
        EXPECT_TRUE(veil_follows()) << "step " << steps;
    }
    ASSERT_EQ(record_state_get(), IndicatorState::Off);
    EXPECT_GE(steps, 16) << "the recording finishes before the veil goes";
    EXPECT_FALSE(veiled());
    // The back button was moved onto the veil so that it could still be reached; it has to return
    // to the list's container, or it would stay hidden together with the veil.
    EXPECT_EQ(lv_obj_get_parent(ui->output_format_back_btn), ui->output_format_cont);
    page_output_format_select(ui->output_format_2160p50_btn);
    EXPECT_EQ(output_format_id_get(), 75);
}

TEST_F(OutputPage, RowColourAndRowsPaintedAgain) {
    EXPECT_EQ(page_output_url_row_colour(1), 0xFF2FDA64u);
    EXPECT_EQ(page_output_url_row_colour(0), 0xFF868686u);
    // 0b0100 has only bit 2 set, so row 3 is the connected one and row 1 serves as the grey
    // counterpart.
    engine_streaming(true, 0b0100);
    page_output_subpage_show(ui->output_stream_btn);
    page_output_stream_draw();
    // Something else painted row 3 over: the refresh puts back what the session set.
    lv_obj_set_style_bg_color(ui->output_url3_btn, lv_color_hex(0x123456), LV_PART_MAIN);
    page_output_url_rows_refresh();
    EXPECT_EQ(row_colour(ui->output_url3_btn), 0x2FDA64u);
    EXPECT_EQ(row_colour(ui->output_url1_btn), 0x868686u);
    // Only on the stream sub-page.
    page_output_subpage_show(ui->output_record_btn);
    // The same foreign colour is painted again, but another sub-page is shown now. The refresh
    // must leave it alone, so the painted value is what the row still has.
    lv_obj_set_style_bg_color(ui->output_url3_btn, lv_color_hex(0x123456), LV_PART_MAIN);
    page_output_url_rows_refresh();
    EXPECT_EQ(row_colour(ui->output_url3_btn), 0x123456u);
}

TEST_F(OutputPage, DiskFormatTextByKind) {
    const struct {
        DiskFormatText kind;
        const char* text;
    } cases[] = {
        {DiskFormatText::Question, "Confirm to format the USB disk?"},
        {DiskFormatText::Formatting, "Stop record!\nStart formating..."},
        {DiskFormatText::Finished, "Format finished!\nPlease remove usb disk!"},
    };
    for (const auto& c : cases) {
        page_output_disk_format_text(c.kind);
        EXPECT_STREQ(lv_label_get_text(ui->output_disk_format_msg_label), c.text);
    }
}

TEST_F(OutputPage, FocusGroupsOfThePopupsAndTestPattern) {
    const struct {
        OutputGroup which;
        std::vector<lv_obj_t*> members;
    } cases[] = {
        {OutputGroup::Mode, {ui->output_mode_back_btn}},
        {OutputGroup::DiskInfo, {ui->output_disk_info_back_btn}},
        {OutputGroup::Configuration, {ui->output_rec_audio_btn, ui->output_config_back_btn}},
        {OutputGroup::TestPattern, {ui->output_color_bar_btn, ui->output_test_pattern_back_btn}},
    };
    lv_group_t* g = lv_group_get_default();
    for (const auto& c : cases) {
        page_output_group_set(c.which);
        // The exact count, together with the membership check below, shows that the group holds
        // these objects and nothing left over from the previous case. The first member listed is
        // the one that must have the focus.
        ASSERT_EQ(lv_group_get_obj_count(g), c.members.size());
        EXPECT_EQ(lv_group_get_focused(g), c.members[0]);
        for (lv_obj_t* m : c.members)
            EXPECT_EQ(lv_obj_get_group(m), g);
    }
}

TEST_F(OutputPage, NdiSwitchAndTestPatternPairs) {
    EXPECT_EQ(page_output_ndi_enabled_get(), 0);
    stream_session_ndi_toggle();
    EXPECT_EQ(page_output_ndi_enabled_get(), 1);
    // The switch is put out of step by hand, so the call that follows has to take its look from
    // the stored NDI setting, not from what the switch showed before.
    lv_obj_clear_state(ui->output_ndi_sw, LV_STATE_CHECKED);
    page_output_ndi_switch_show();
    EXPECT_TRUE(lv_obj_has_state(ui->output_ndi_sw, LV_STATE_CHECKED));
    for (int on : {1, 0}) {
        page_output_test_pattern_set(on);
        EXPECT_EQ(page_output_test_pattern_get(), on);
        EXPECT_EQ(lv_obj_has_state(ui->output_color_bar_sw, LV_STATE_CHECKED), on == 1);
    }
}

TEST_F(OutputPage, MenuStatesSubpageReopenAndEntryFromTheMenu) {
    lv_obj_add_state(ui->output_record_btn, LV_STATE_CHECKED | LV_STATE_FOCUSED);
    page_output_menu_states_clear();
    EXPECT_FALSE(lv_obj_has_state(ui->output_record_btn, LV_STATE_CHECKED));
    EXPECT_FALSE(lv_obj_has_state(ui->output_record_btn, LV_STATE_FOCUSED));

    page_output_subpage_reopen();
    EXPECT_TRUE(obj_is_visible(ui->output_format_cont)) << "no current item: Format";
    output_state().current_item = ui->output_test_pattern_btn;
    page_output_subpage_reopen();
    EXPECT_TRUE(obj_is_visible(ui->output_test_pattern_cont));
    EXPECT_FALSE(obj_is_visible(ui->output_format_cont));

    page_output_menu_focus(ui->output_stream_btn);
    page_output_subpage_enter_from_menu(ui->output_stream_btn, true);
    EXPECT_EQ(output_state().in_subpage, 1);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->output_stream_onoff_btn);
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->output_stream_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0xFFFFFFu)
        << "selected look";
    // Moves the focus off the object that entering picks by itself. If the second call entered the
    // sub-page again, the focus would jump back to the on/off button.
    lv_group_focus_obj(ui->output_url2_btn);
    page_output_subpage_enter_from_menu(ui->output_stream_btn, false);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->output_url2_btn)
        << "inside the sub-page already: nothing changes";
}

TEST_F(OutputPage, RecordStatusAndRecordQueries) {
    // The number follows the session: -4 before any recording, 1 once the start is sent, 3 after
    // the step that leads to waiting for the engine.
    EXPECT_EQ(page_output_record_status_get(), -4);
    disk_in();
    output_session_record(true);
    EXPECT_EQ(page_output_record_status_get(), 1);
    step();
    EXPECT_EQ(page_output_record_status_get(), 3);
    // The step above sent its own state query, so the record is emptied first. The unfiltered
    // count at the end then proves that the call sends these two queries and no others.
    engine.clear();
    page_output_record_queries_send();
    engine.pump();
    EXPECT_EQ(engine.requests(0xE1, 8, 0).size(), 1u);
    EXPECT_EQ(engine.requests(0xE1, 8, 85).size(), 1u);
    EXPECT_EQ(engine.requests().size(), 2u) << "the record pair only";
}

}  // namespace
