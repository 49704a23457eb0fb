// The OUTPUT screen against the real media engine with the simulated logic feeding it pictures:
// the record button starts a recording on the USB disk folder (the page's record settings restart
// the programme's encode channel right before the start, which the start waits for), the status
// text counts the engine's duration, an MP4 that ffprobe reads as H.264 appears, and the button
// stops it again. The stream switch pushes the programme to two destinations on a private
// nginx-rtmp: both rows turn green and ON AIR lights; switched off, both pushes end. An engine
// without a codec device refuses the start, and the page shows it at once.
#include <dirent.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_format.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_link.h"
#include "panelui/engine/stream_session.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/gui/pages/page_custom_format.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/screens_fixture.h"
#include "panelui/video/video_format.h"
#include "platform/host_paths.h"
#include "platform/testing/child_process.h"
#include "platform/testing/nginx_rtmp.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

constexpr uint32_t kRowGreen = 0x2FDA64;
constexpr const char* kDisk = "run/media/udisk-sda1";

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The codec of a file's first video stream as ffprobe names it ("" while it cannot read it).
std::string video_codec(const std::string& path) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=codec_name -of csv=p=0 '" +
        path + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class OutputEngineEndToEnd : public ScreensTest {
  protected:
    void SetUp() override {
        host::set_port(10000, testing_support::free_udp_port());
        host::set_port(9999, testing_support::free_tcp_port());
        root.write("tmp/.keep", "");
        root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        root.write("sys/block/sda/dev", "8:0\n");
        root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
        root.write(std::string(kDisk) + "/.keep", "");
        ASSERT_EQ(disk_table_refresh(), 1);
        const std::string bin = testing_support::build_dir() + "/bin/";
        // The codec device and the logic: the engine's encode channels then take pictures.
        if (with_pictures_) {
            root.write("dev/hwcodecIP", "");
            ASSERT_TRUE(peer_.start({bin + "logic_peer", "--rate", "60"}, {},
                                    root.path() + "/logic-peer.log", root.path()));
        }
        ASSERT_TRUE(
            engine_.start({bin + "mediacore"}, {}, root.path() + "/engine.log", root.path()));
        // A loaded machine (or a sanitizer build) starts the engine slowly.
        ASSERT_TRUE(wait_until([&] { return root.exists(kCommonJson); }, std::chrono::seconds(30)))
            << engine_.output();
        ASSERT_TRUE(stream_link_init());
        indicators_reset();
        output_session_reset();
        output_format_session_reset();
        page_output_reset();
        engine_reply_state_reset();
        page_output_stream_urls_reset();
        start_gui(true);
        // The programme at a size the simulated logic and a sanitizer build keep up with; no
        // input is recorded.
        for (EncodeChannelConfig& c : settings_get()->encode)
            c.enabled = 0;
        EncodeChannelConfig& programme = settings_get()->encode[0];
        programme.enabled = 1;
        programme.width = 1280;
        programme.height = 720;
        programme.rate = 30;
        programme.bitrate_choice = 1;
        show(ui->output_scr);
    }
    void TearDown() override {
        soft_timer_table().clear();
        disk_table_clear();
    }

    // Main-loop passes (timers, link, page task, toolkit) until `done` or the time-out.
    bool run_until(const std::function<bool()>& done, int seconds) {
        return wait_until(
            [&] {
                soft_timer_run();
                stream_link_poll();
                output_session_step();
                page_output_task();
                hx.run(10);
                return done();
            },
            std::chrono::seconds(seconds));
    }
    void tap_on(lv_obj_t* obj) {
        const lv_area_t a = area(obj);
        hx.tap(static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
               static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
        hx.run(50);
    }
    std::string status() { return lv_label_get_text(ui->output_record_state_label); }
    // The recording time the label shows ("HH:MM:SS"), -1 for any other text.
    int seconds_shown() {
        int h = 0, m = 0, sec = 0;
        char rest = 0;
        if (std::sscanf(status().c_str(), "%2d:%2d:%2d%c", &h, &m, &sec, &rest) != 3) return -1;
        return h * 3600 + m * 60 + sec;
    }
    static uint32_t row_colour(lv_obj_t* row) {
        return lv_obj_get_style_bg_color(row, LV_PART_MAIN).full & 0xFFFFFF;
    }
    // The engine may still be opening its port: wait until it answers the page's queries.
    bool engine_answers() {
        return run_until([] { return engine_record_active_get() >= 0; }, 30);
    }

    // A custom output format typed on the custom format page with touches, then Enter; the
    // page's message once it says something (the engine's answer decides it).
    std::string custom_format_enter(const std::string& width, const std::string& height,
                                    const std::string& rate) {
        page_custom_format_open(1);
        hx.run(50);
        lv_obj_t* digits[10] = {ui->custom_format_key_0_btn, ui->custom_format_key_1_btn,
                                ui->custom_format_key_2_btn, ui->custom_format_key_3_btn,
                                ui->custom_format_key_4_btn, ui->custom_format_key_5_btn,
                                ui->custom_format_key_6_btn, ui->custom_format_key_7_btn,
                                ui->custom_format_key_8_btn, ui->custom_format_key_9_btn};
        const std::pair<lv_obj_t*, std::string> fields[] = {
            {ui->custom_format_width_btn, width},
            {ui->custom_format_height_btn, height},
            {ui->custom_format_frequency_btn, rate}};
        for (const auto& [field, value] : fields) {
            tap_on(field);
            for (int i = 0; i < 4; ++i)
                tap_on(ui->custom_format_del_btn);
            for (char c : value)
                tap_on(digits[c - '0']);
        }
        tap_on(ui->custom_format_enter_btn);
        run_until([&] { return !message().empty(); }, 90);
        return message();
    }
    std::string message() { return lv_label_get_text(ui->custom_format_range_label); }
    uint32_t message_colour() {
        return lv_obj_get_style_text_color(ui->custom_format_range_label, LV_PART_MAIN).full &
               0xFFFFFF;
    }
    std::string width_shown() { return lv_label_get_text(ui->custom_format_width_btn_label); }

    static constexpr const char* kCommonJson = "run/media/udisk-mmcblk0p1/config/common.json";
    bool with_pictures_ = true;
    testing_support::SandboxRoot root;
    testing_support::NginxRtmp nginx;
    testing_support::ChildProcess peer_;
    testing_support::ChildProcess engine_;
};

TEST_F(OutputEngineEndToEnd, RecordButtonRecordsAndStops) {
    tap_on(ui->output_record_btn);
    ASSERT_FALSE(lv_obj_has_flag(ui->output_record_cont, LV_OBJ_FLAG_HIDDEN));
    ASSERT_TRUE(engine_answers()) << engine_.output();
    tap_on(ui->output_record_status_btn);
    EXPECT_EQ(output_session_view().phase, RecordPhase::StartSent);
    EXPECT_EQ(record_state_get(), IndicatorState::Busy);
    ASSERT_TRUE(run_until(
        [] {
            return record_state_get() == IndicatorState::On ||
                   static_cast<int>(output_session_view().phase) < 0;
        },
        60))
        << engine_.output();
    ASSERT_EQ(record_state_get(), IndicatorState::On) << engine_.output();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Recording);
    // The time counts up once a second; a slow pass may skip a value, so any two seconds do.
    ASSERT_TRUE(run_until([&] { return seconds_shown() >= 2; }, 30)) << status();

    const std::string folder = root.path() + "/" + kDisk + "/pemo-dax/record";
    std::string recording;
    ASSERT_TRUE(run_until(
        [&] {
            for (const std::string& f : files_in(folder))
                if (f.rfind("VID_PGM_", 0) == 0 && f.size() > 4 && f.substr(f.size() - 4) == ".mp4")
                    recording = folder + "/" + f;
            return !recording.empty();
        },
        10))
        << engine_.output();

    tap_on(ui->output_record_status_btn);
    EXPECT_EQ(output_session_view().phase, RecordPhase::StopSent);
    ASSERT_TRUE(run_until([] { return engine_record_active_get() == 0; }, 30));
    // The file is complete once the engine has written its index.
    EXPECT_TRUE(run_until([&] { return video_codec(recording) == "h264"; }, 30))
        << recording << "\n"
        << engine_.output();
    EXPECT_TRUE(run_until([] { return record_state_get() == IndicatorState::Off; }, 30));
    EXPECT_EQ(status(), "Stop");
}

// What a command line prints, with its exit status as a last line "exit N".
std::string run_command(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        const int status = pclose(p);
        out += "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return out;
}

// A request straight to the engine's command port, as another sender makes it.
std::string engine_cmd(const std::string& sub, const std::string& json) {
    return run_command(testing_support::build_dir() + "/bin/mediacore_cmd json E0 " + sub + " '" +
                       json + "'");
}

std::string video_cfg(int width, int height, int rate, int choice) {
    return R"({"bitrate_Select":)" + std::to_string(choice) +
           R"(,"display_mode_Select":"x","res_Select":"x","res_width":)" + std::to_string(width) +
           R"(,"res_height":)" + std::to_string(height) + R"(,"res_freq":)" + std::to_string(rate) +
           R"(,"language":1})";
}

// The record channels with the programme at `width` x 720 at 30, 4 Mbit/s, the inputs off.
std::string record_channels(int width) {
    std::string resolution;
    for (int c = 0; c < 7; ++c)
        resolution += std::string(c ? "," : "") + R"({"index":)" + std::to_string(c) +
                      R"(,"width":)" + std::to_string(width) + R"(,"height":720,"freq":30})";
    return R"({"isEnable":[1,0,0,0,0,0,0],"format":[1,1,1,1,1,1,1],"bitrate":[1,3,3,3,3,3,3],)"
           R"("resolution":[)" +
           resolution + "]}";
}

// The sizes of every picture of a file's first video stream, each once ("1280,720").
std::string picture_sizes(const std::string& path) {
    return run_command(
        "ffprobe -v error -select_streams v:0 -show_entries frame=width,height "
        "-of csv=p=0 '" +
        path + "' | grep -o '^[0-9]*,[0-9]*' | sort -u");
}

// The engine keeps a running recording's format, rate and bit rate whoever asks: its own port
// (another sender) is refused with the reason and the control program (the page, the remote and
// the cloud share its operations) refuses at once with the same words; the file holds pictures of
// one size. After the stop a format set on the engine's port is taken and the control program
// reports it.
TEST_F(OutputEngineEndToEnd, ARecordingKeepsItsFormatWhoeverAsks) {
    ASSERT_TRUE(engine_answers()) << engine_.output();
    ASSERT_TRUE(output_session_record(true).id != 0);
    ASSERT_TRUE(run_until([] { return engine_record_active_get() == 1; }, 60)) << engine_.output();
    ASSERT_TRUE(run_until([] { return engine_record_elapsed_get() >= 1; }, 30));

    struct Ask {
        const char* what;
        std::string sub, json;
    };
    const Ask asks[] = {
        {"size", "01 00", video_cfg(640, 360, 30, 1)},
        {"rate", "01 00", video_cfg(1280, 720, 25, 1)},
        {"bit rate", "01 00", video_cfg(1280, 720, 30, 4)},
        {"record channel 0", "08 02", record_channels(640)},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.what);
        const std::string out = engine_cmd(a.sub, a.json);
        EXPECT_NE(out.find(R"("code":"4")"), std::string::npos) << out;
        EXPECT_NE(out.find(kRecordingTakesNoChange), std::string::npos) << out;
        EXPECT_NE(out.find("exit 1"), std::string::npos) << out;
    }
    // The same settings again are taken.
    const std::string same = engine_cmd("01 00", video_cfg(1280, 720, 30, 1));
    EXPECT_NE(same.find(R"("code":"0")"), std::string::npos) << same;
    EXPECT_EQ(output_format_set(10).refusal, kRecordingTakesNoChange);
    EXPECT_EQ(stream_bitrate_set(4).refusal, kRecordingTakesNoChange);
    ASSERT_TRUE(run_until([] { return engine_record_elapsed_get() >= 3; }, 30));

    output_session_record(false);
    ASSERT_TRUE(run_until([] { return engine_record_active_get() == 0; }, 30));
    const std::string folder = root.path() + "/" + kDisk + "/pemo-dax/record";
    std::string recording;
    for (const std::string& f : files_in(folder))
        if (f.rfind("VID_PGM_", 0) == 0) recording = folder + "/" + f;
    ASSERT_FALSE(recording.empty()) << engine_.output();
    EXPECT_TRUE(run_until([&] { return video_codec(recording) == "h264"; }, 30));
    EXPECT_EQ(picture_sizes(recording), "1280,720\nexit 0");

    // Without a recording the engine takes it, and the control program reports what runs.
    const std::string taken = engine_cmd("01 00", video_cfg(640, 360, 30, 0));
    EXPECT_NE(taken.find(R"("code":"0")"), std::string::npos) << taken;
    EXPECT_TRUE(run_until(
        [] {
            return output_format_id_get() == kOutputFormatCustom &&
                   custom_format_width_get() == 640 && custom_format_height_get() == 360 &&
                   settings_get()->stream_bitrate_choice == 0;
        },
        30))
        << output_format_id_get();
}

// Without a codec device the programme's encode channel never runs, and the engine refuses a
// record start ("record failed"). The refusal reaches the session in the pass it arrives: REC goes
// off and the icon red at once, not after the polls that would not confirm it.
class OutputEngineRefusal : public OutputEngineEndToEnd {
  protected:
    OutputEngineRefusal() { with_pictures_ = false; }
};

TEST_F(OutputEngineRefusal, ARefusedStartEndsAtOnce) {
    tap_on(ui->output_record_btn);
    ASSERT_TRUE(engine_answers()) << engine_.output();
    tap_on(ui->output_record_status_btn);
    ASSERT_EQ(output_session_view().phase, RecordPhase::StartSent);
    ASSERT_TRUE(run_until(
        [] {
            const RecordPhase p = output_session_view().phase;
            return p == RecordPhase::Stopped || p == RecordPhase::Finishing;
        },
        60))
        << engine_.output();
    EXPECT_EQ(output_session_view().phase, RecordPhase::Stopped) << "refused, not given up";
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
    EXPECT_FALSE(rec_label_on());
    EXPECT_EQ(lv_img_get_src(ui->output_record_state_img), &img_output_record_red);
    EXPECT_TRUE(files_in(root.path() + "/" + kDisk + "/pemo-dax/record").empty())
        << "no file was made";
}

// The same engine refuses a push start ("push failed": no pictures to publish). The switch, the
// ON AIR label and the rows go off in the pass the answer arrives, with no push ever reported.
TEST_F(OutputEngineRefusal, ARefusedPushEndsAtOnce) {
    root.write(std::string(kDisk) + "/pemo-dax/stream/rtmp.ini", "rtmp://127.0.0.1:9/live/key\n");
    page_output_stream_ini_load();
    ASSERT_EQ(page_output_stream_url_valid(0), 1);
    page_output_stream_url_enable_set(0, 1);
    ASSERT_TRUE(engine_answers()) << engine_.output();

    tap_on(ui->output_stream_btn);
    tap_on(ui->output_stream_sw);
    ASSERT_TRUE(stream_session_view().push_on);
    ASSERT_TRUE(lv_obj_has_state(ui->output_stream_sw, LV_STATE_CHECKED));
    ASSERT_TRUE(run_until([] { return !stream_session_view().push_on; }, 60)) << engine_.output();
    EXPECT_EQ(engine_push_status_get(), 0) << "never pushing";
    EXPECT_EQ(stream_state_get(), IndicatorState::Off);
    EXPECT_FALSE(on_air_label_on());
    EXPECT_FALSE(lv_obj_has_state(ui->output_stream_sw, LV_STATE_CHECKED));
    EXPECT_NE(row_colour(ui->output_url1_btn), kRowGreen);
}

TEST_F(OutputEngineEndToEnd, StreamSwitchPushesToBothDestinationsAndStops) {
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    root.write(std::string(kDisk) + "/pemo-dax/stream/rtmp.ini",
               nginx.url("first") + "\n" + nginx.url("second") + "\n");
    page_output_stream_ini_load();
    ASSERT_EQ(page_output_stream_url_valid(0), 1);
    ASSERT_EQ(page_output_stream_url_valid(1), 1);
    page_output_stream_url_enable_set(0, 1);
    page_output_stream_url_enable_set(1, 1);
    ASSERT_TRUE(engine_answers()) << engine_.output();

    tap_on(ui->output_stream_btn);
    ASSERT_FALSE(lv_obj_has_flag(ui->output_stream_cont, LV_OBJ_FLAG_HIDDEN));
    // In use but not connected: a row turns green only once the engine reports it connected.
    EXPECT_NE(row_colour(ui->output_url1_btn), kRowGreen) << "sub-page opened";
    tap_on(ui->output_stream_sw);
    EXPECT_TRUE(stream_session_view().push_on);
    EXPECT_NE(row_colour(ui->output_url1_btn), kRowGreen) << "stream switched on";
    EXPECT_NE(row_colour(ui->output_url2_btn), kRowGreen);
    ASSERT_TRUE(run_until(
        [] {
            return engine_push_status_get() == 1 && engine_push_val_get() == 0b11 &&
                   stream_state_get() == IndicatorState::On;
        },
        60))
        << engine_.output();
    EXPECT_TRUE(on_air_label_on());
    EXPECT_EQ(row_colour(ui->output_url1_btn), kRowGreen);
    EXPECT_EQ(row_colour(ui->output_url2_btn), kRowGreen);
    EXPECT_NE(row_colour(ui->output_url3_btn), kRowGreen);
    // Both destinations receive the programme.
    EXPECT_TRUE(run_until(
        [&] {
            return video_codec(nginx.recording("first")) == "h264" &&
                   video_codec(nginx.recording("second")) == "h264";
        },
        30));

    tap_on(ui->output_stream_sw);
    EXPECT_FALSE(stream_session_view().push_on);
    EXPECT_TRUE(run_until(
        [] {
            return engine_push_status_get() == 0 && engine_push_val_get() == 0 &&
                   stream_state_get() == IndicatorState::Off;
        },
        30))
        << engine_.output();
    EXPECT_NE(row_colour(ui->output_url1_btn), kRowGreen);
    EXPECT_NE(row_colour(ui->output_url2_btn), kRowGreen);
}

// A running push keeps a destination: an empty list sent straight to the engine is refused with
// the reason and the push goes on to what is stored; the last destination taken out of use on its
// row switches the push off (off first, then the list), and the engine stores the list then.
TEST_F(OutputEngineEndToEnd, AListThatLeavesARunningPushNoDestinationIsRefused) {
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    root.write(std::string(kDisk) + "/pemo-dax/stream/rtmp.ini", nginx.url("first") + "\n");
    page_output_stream_ini_load();
    page_output_stream_url_enable_set(0, 1);
    ASSERT_TRUE(engine_answers()) << engine_.output();
    tap_on(ui->output_stream_btn);
    tap_on(ui->output_stream_sw);
    ASSERT_TRUE(
        run_until([] { return engine_push_status_get() == 1 && engine_push_val_get() == 0b1; }, 60))
        << engine_.output();

    const std::string out = engine_cmd("01 06", R"({"deviceData":[]})");
    EXPECT_NE(out.find(R"("code":"3")"), std::string::npos) << out;
    EXPECT_NE(out.find(kPushListLeavesNone), std::string::npos) << out;
    EXPECT_NE(root.read(kCommonJson).find(nginx.url("first")), std::string::npos);
    // Still pushed to, a few polls later.
    const uint32_t ticks = output_session_view().ticks;
    ASSERT_TRUE(run_until([&] { return output_session_view().ticks >= ticks + 3; }, 30));
    EXPECT_EQ(engine_push_status_get(), 1);
    EXPECT_EQ(engine_push_val_get(), 0b1);

    lv_event_send(ui->output_url1_btn, LV_EVENT_CLICKED, nullptr);
    hx.run(50);
    EXPECT_FALSE(stream_session_view().push_on);
    EXPECT_TRUE(run_until([] { return engine_push_status_get() == 0; }, 30)) << engine_.output();
    EXPECT_TRUE(run_until(
        [&] { return root.read(kCommonJson).find(nginx.url("first")) == std::string::npos; }, 30))
        << root.read(kCommonJson);
}

// ON AIR's seconds as the indicator shows them ("H:MM:SS"), -1 for any other text.
int on_air_seconds() {
    int h = 0, m = 0, sec = 0;
    char rest = 0;
    if (std::sscanf(on_air_time_text().c_str(), "%d:%2d:%2d%c", &h, &m, &sec, &rest) != 3)
        return -1;
    return h * 3600 + m * 60 + sec;
}

// A destination added during a push sends the engine the new list and the push-on again: the
// stream goes on, and so does its one time, which ON AIR and the engine's push state both show.
TEST_F(OutputEngineEndToEnd, ADestinationAddedDuringAPushKeepsThePushTimeGoing) {
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    root.write(std::string(kDisk) + "/pemo-dax/stream/rtmp.ini",
               nginx.url("first") + "\n" + nginx.url("second") + "\n");
    page_output_stream_ini_load();
    page_output_stream_url_enable_set(0, 1);
    page_output_stream_url_enable_set(1, 0);
    ASSERT_TRUE(engine_answers()) << engine_.output();
    tap_on(ui->output_stream_btn);
    tap_on(ui->output_stream_sw);
    ASSERT_TRUE(run_until(
        [] {
            return engine_push_status_get() == 1 && engine_push_val_get() == 0b01 &&
                   stream_state_get() == IndicatorState::On && on_air_seconds() >= 3;
        },
        90))
        << engine_.output();
    const int before = on_air_seconds();
    const uint32_t asks_before = engine_reply_counts().push;

    // The second destination's row is clicked: it joins the running push.
    lv_event_send(ui->output_url2_btn, LV_EVENT_CLICKED, nullptr);
    hx.run(50);
    ASSERT_TRUE(run_until(
        [&] {
            return engine_reply_counts().push > asks_before + 1 && engine_push_val_get() == 0b11 &&
                   stream_state_get() == IndicatorState::On;
        },
        60))
        << engine_.output();
    EXPECT_GE(engine_push_elapsed_get(), before) << "the engine's push time went on";
    EXPECT_GE(on_air_seconds(), before) << on_air_time_text();
    // The engine's status view counts the same time.
    testing_support::ChildProcess tool;
    ASSERT_TRUE(tool.start({testing_support::build_dir() + "/bin/mediacore_cmd", "status"},
                           {{"PEMO_PORT_10000", std::to_string(host::port(10000))}},
                           root.path() + "/status.log"));
    ASSERT_EQ(tool.wait_exit(std::chrono::seconds(60)), 0) << tool.output();
    const std::string::size_type at = tool.output().find("push       on for ");
    ASSERT_NE(at, std::string::npos) << tool.output();
    EXPECT_GE(std::atoi(tool.output().c_str() + at + 18), before) << tool.output();
    EXPECT_TRUE(run_until([&] { return on_air_seconds() >= before + 2; }, 30))
        << on_air_time_text();
}

// The custom format page's Enter against the engine: "Set OK!" in green once the engine runs the
// format, which the output then keeps.
TEST_F(OutputEngineEndToEnd, ACustomFormatTheEngineRunsIsSetOk) {
    ASSERT_TRUE(engine_answers()) << engine_.output();
    EXPECT_EQ(custom_format_enter("1280", "720", "30"), "Set OK!") << engine_.output();
    EXPECT_EQ(message_colour(), 0x00FF00u);
    EXPECT_EQ(output_format_id_get(), kOutputFormatCustom);
    EXPECT_EQ(width_shown(), "1280");
    EXPECT_TRUE(root.read(kCommonJson).find(R"("wight":1280,"height":720,"fps":30)") !=
                std::string::npos)
        << root.read(kCommonJson);
}

// An engine that cannot start its programme channel on the format refuses it: the page shows the
// engine's reason in red and the fields of the format in use, which the output keeps; a width the
// channels cannot take is refused at once with the reason both programs check.
TEST_F(OutputEngineRefusal, ACustomFormatTheEngineRefusesIsShownWithItsReason) {
    ASSERT_TRUE(engine_answers()) << engine_.output();
    const int before = output_format_id_get();
    const std::string width_before = std::to_string(video_format_width(before));
    struct Case {
        const char* width;
        const char* message;
    };
    const Case cases[] = {
        {"1280", "encoder failed: encode channel 0 did not start on that format"},
        {"1281", "width must be even"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        show(ui->output_scr);
        EXPECT_EQ(custom_format_enter(c.width, "720", "30"), c.message) << engine_.output();
        EXPECT_EQ(message_colour(), 0xFF0000u);
        EXPECT_EQ(output_format_id_get(), before);
        EXPECT_EQ(width_shown(), width_before);
    }
}

}  // namespace
