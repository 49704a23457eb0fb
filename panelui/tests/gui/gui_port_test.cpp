// The GUI port: the flush into the overlay, the touch reader, and the pacing and routing of the
// panel encoder.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "common/time_util.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/port/encoder_input.h"
#include "panelui/gui/port/evdev_touch.h"
#include "panelui/gui/port/input_devices.h"
#include "panelui/gui/port/osd_display.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace {

TEST(OsdFlush, StoresTheAreaAndPassesOverWhatLiesOffScreen) {
    std::vector<uint32_t> overlay(kOsdPixels, 0);
    osd_draw_target_set(overlay.data());
    lv_disp_draw_buf_t buf{};
    lv_disp_drv_t drv{};
    drv.draw_buf = &buf;
    buf.flushing = 1;
    // 4 x 3 pixels from (1917, 1078): columns 1920 and rows 1080 are off the screen.
    const lv_area_t area{1917, 1078, 1920, 1080};
    std::vector<lv_color_t> px(12);
    for (size_t i = 0; i < px.size(); ++i)
        px[i].full = 0xFF000000u | static_cast<uint32_t>(i + 1);
    osd_flush(&drv, &area, px.data());
    auto at = [&](int x, int y) { return overlay[static_cast<size_t>(y) * 1920 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(1917, 1078), 1u);
    EXPECT_EQ(at(1919, 1078), 3u);
    EXPECT_EQ(at(1917, 1079), 5u) << "the off-screen pixel 4 is consumed, not stored";
    EXPECT_EQ(at(1919, 1079), 7u);
    EXPECT_EQ(overlay[1920 * 1079 + 1916], 0u);
    EXPECT_EQ(buf.flushing, 0) << "flush reported done";
    osd_draw_target_set(nullptr);
    osd_flush(&drv, &area, px.data());  // no target: nothing stored, still done
    osd_draw_target_set(nullptr);
}

TEST(EvdevTouch, PointMappingTable) {
    struct Case {
        int32_t raw_x, raw_y;
        lv_coord_t x, y;
    } cases[] = {
        {0, 0, 0, 1079},        // raw X 0 is the bottom edge: y 1080 lowered to 1079
        {0, 2000, 1919, 1079},  // raw Y beyond the width: x 1919
        {-5, -7, 0, 1079},      // negative raw Y gives x 0
        {1200, 100, 100, 0},    // above the top: y negative, then 0
        {80, 960, 960, 1000},
    };
    for (const Case& c : cases) {
        const lv_point_t p = evdev_point_of(c.raw_x, c.raw_y, 1920, 1080);
        EXPECT_EQ(p.x, c.x) << c.raw_x << "," << c.raw_y;
        EXPECT_EQ(p.y, c.y) << c.raw_x << "," << c.raw_y;
    }
}

class EvdevFifo : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.path() + "/event0";
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        ASSERT_TRUE(evdev_set_file(path));
        writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
    }
    void TearDown() override {
        if (writer >= 0) close(writer);
        evdev_close();
    }
    void put(uint16_t type, uint16_t code, int32_t value) {
        input_event ev{};
        ev.type = type;
        ev.code = code;
        ev.value = value;
        ASSERT_EQ(write(writer, &ev, sizeof ev), static_cast<ssize_t>(sizeof ev));
    }
    lv_indev_data_t read_now() {
        lv_indev_data_t d{};
        evdev_read(nullptr, &d);
        return d;
    }
    testing_support::TempDir dir;
    std::string path;
    int writer = -1;
};

TEST_F(EvdevFifo, TouchDownMoveAndUp) {
    put(EV_ABS, 57, 0);  // tracking id 0: pressed
    put(EV_ABS, 53, 580);
    put(EV_ABS, 54, 300);
    put(EV_SYN, 0, 0);
    lv_indev_data_t d = read_now();
    EXPECT_EQ(d.state, LV_INDEV_STATE_PRESSED);
    EXPECT_EQ(d.point.x, 300);
    EXPECT_EQ(d.point.y, 500);
    d = read_now();  // nothing queued: the same point and state
    EXPECT_EQ(d.state, LV_INDEV_STATE_PRESSED);
    EXPECT_EQ(d.point.x, 300);
    put(EV_KEY, BTN_TOUCH, 2);  // auto-repeat changes nothing
    put(EV_REL, REL_Y, 10);
    EXPECT_EQ(read_now().point.x, 310);
    put(EV_ABS, 57, -1);
    EXPECT_EQ(read_now().state, LV_INDEV_STATE_RELEASED);
}

// Frames queued before a read: each is reported on its own, the toolkit asked to read again at
// once while more wait, so a tap queued whole is still a press and then a release; moves while
// down fold into one.
TEST_F(EvdevFifo, EachTouchChangeQueuedIsReportedOnItsOwn) {
    auto frame = [&](int tracking, int32_t raw_x) {
        if (tracking != 1) put(EV_ABS, 57, tracking);  // 0 down, -1 up, 1: a move only
        put(EV_ABS, 53, raw_x);
        put(EV_SYN, 0, 0);
    };
    struct Read {
        lv_indev_state_t state;
        lv_coord_t y;
        bool again;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int32_t>> frames;  // {tracking, raw x}
        std::vector<Read> reads;
    };
    const lv_indev_state_t P = LV_INDEV_STATE_PRESSED, R = LV_INDEV_STATE_RELEASED;
    const Case cases[] = {
        {"a tap", {{0, 580}, {-1, 580}}, {{P, 500, true}, {R, 500, false}, {R, 500, false}}},
        {"two taps",
         {{0, 580}, {-1, 580}, {0, 80}, {-1, 80}},
         {{P, 500, true}, {R, 500, true}, {P, 1000, true}, {R, 1000, false}, {R, 1000, false}}},
        {"a drag",
         {{0, 580}, {1, 480}, {1, 380}, {1, 280}, {-1, 280}},
         {{P, 500, true}, {P, 800, true}, {R, 800, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& f : c.frames)
            frame(f.first, f.second);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            const lv_indev_data_t d = read_now();
            EXPECT_EQ(d.state, c.reads[i].state) << "read " << i;
            EXPECT_EQ(d.point.y, c.reads[i].y) << "read " << i;
            EXPECT_EQ(d.continue_reading, c.reads[i].again) << "read " << i;
        }
        read_now();
    }
}

TEST(EvdevTouch, NoDeviceReportsReleasedAtBottomLeft) {
    evdev_close();
    EXPECT_FALSE(evdev_set_file("/nonexistent/dev/input/event0"));
    lv_indev_data_t d{};
    d.state = LV_INDEV_STATE_PRESSED;
    evdev_read(nullptr, &d);
    EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED);
    EXPECT_EQ(d.point.x, 0);
    EXPECT_EQ(d.point.y, 1079);
}

uint64_t g_port_clock = 1000000;
uint64_t port_test_clock() {
    return g_port_clock;
}

// The touch device is opened at the GUI start only: one that appears later is never opened, and
// the pointer keeps reporting released.
TEST(EvdevTouch, ADeviceAppearingLaterIsNotOpened) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/event0";
    set_test_clock(port_test_clock);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(evdev_set_file(path));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to open evdev interface: "),
              std::string::npos);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    lv_indev_data_t d{};
    for (int read = 0; read < 3; ++read) {
        g_port_clock += 1000;
        evdev_read(nullptr, &d);
    }
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_LT(writer, 0) << "nobody opened the FIFO for reading";
    if (writer >= 0) close(writer);
    EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED);
    evdev_close();
    set_test_clock(nullptr);
}

// A keypad device takes the toolkit's keys from the keypad codes, one key per read.
TEST_F(EvdevFifo, KeypadKeysMapToTheToolkitsKeys) {
    struct Case {
        uint16_t code;
        int32_t value;
        uint32_t key;
        lv_indev_state_t state;
    } cases[] = {
        {KEY_BACKSPACE, 1, LV_KEY_BACKSPACE, LV_INDEV_STATE_PRESSED},
        {KEY_TAB, 1, LV_KEY_NEXT, LV_INDEV_STATE_PRESSED},
        {KEY_NEXT, 2, LV_KEY_NEXT, LV_INDEV_STATE_PRESSED},  // auto-repeat counts as pressed
        {KEY_ENTER, 0, LV_KEY_ENTER, LV_INDEV_STATE_RELEASED},
        {KEY_UP, 1, LV_KEY_UP, LV_INDEV_STATE_PRESSED},
        {KEY_DOWN, 1, LV_KEY_DOWN, LV_INDEV_STATE_PRESSED},
        {KEY_RIGHT, 1, LV_KEY_RIGHT, LV_INDEV_STATE_PRESSED},
        {KEY_LEFT, 1, LV_KEY_LEFT, LV_INDEV_STATE_PRESSED},
        {KEY_PREVIOUS, 1, LV_KEY_PREV, LV_INDEV_STATE_PRESSED},
        {KEY_A, 1, 0, LV_INDEV_STATE_PRESSED},
    };
    lv_indev_drv_t keypad{};
    keypad.type = LV_INDEV_TYPE_KEYPAD;
    for (const Case& c : cases) {
        put(EV_KEY, c.code, c.value);
        lv_indev_data_t d{};
        evdev_read(&keypad, &d);
        EXPECT_EQ(d.key, c.key) << c.code;
        EXPECT_EQ(d.state, c.state) << c.code;
    }
    // The read ends at the first key: the second waits for the next read.
    put(EV_KEY, KEY_UP, 1);
    put(EV_KEY, KEY_DOWN, 0);
    lv_indev_data_t d{};
    evdev_read(&keypad, &d);
    EXPECT_EQ(d.key, static_cast<uint32_t>(LV_KEY_UP));
    evdev_read(&keypad, &d);
    EXPECT_EQ(d.key, static_cast<uint32_t>(LV_KEY_DOWN));
    EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED);
    evdev_read(&keypad, &d);  // nothing queued: the remembered key and state
    EXPECT_EQ(d.key, static_cast<uint32_t>(LV_KEY_DOWN));
    // The pointer passes over the same keys.
    put(EV_KEY, KEY_ENTER, 1);
    EXPECT_EQ(read_now().state, LV_INDEV_STATE_RELEASED);
}

class EncoderRouting : public ScreensTest {
  protected:
    EncoderRouting() {
        start_gui();
        page_calls_reset();
        encoder_reader_reset();
        set_test_clock(port_test_clock);
        g_port_clock += 1000;
    }
    ~EncoderRouting() override { set_test_clock(nullptr); }

    void pend(uint32_t key, uint32_t state, uint32_t step) {
        std::lock_guard<std::mutex> lock(gui_mutex());
        encoder_pending_clear();
        encoder_pending_set(PendingEncoderEvent{key, state, step});
    }
    lv_indev_data_t read_now() {
        lv_indev_data_t d{};
        encoder_read(nullptr, &d);
        return d;
    }
    // A group of three plain buttons on the active screen, the middle one focused.
    std::vector<lv_obj_t*> three_focusable() {
        lv_group_t* g = lv_group_get_default();
        lv_group_remove_all_objs(g);
        std::vector<lv_obj_t*> objs;
        for (int i = 0; i < 3; ++i) {
            objs.push_back(lv_btn_create(lv_scr_act()));
            lv_group_add_obj(g, objs.back());
        }
        lv_group_focus_obj(objs[1]);
        return objs;
    }
    bool called(const std::string& line) {
        for (const std::string& c : page_calls())
            if (c == line) return true;
        return false;
    }
};

TEST_F(EncoderRouting, TurnsByActiveScreen) {
    // Home: the menu ring; towards previous from INPUT goes to SETTINGS on panel 2.
    show(ui->home_scr);
    page_home_reset();
    page_main_menu_group_init();
    page_main_menu_load_page(ui->home_menu_input_imgbtn);
    lv_group_focus_obj(ui->home_menu_input_imgbtn);
    pend(77, 2, 1);
    lv_indev_data_t d = read_now();
    EXPECT_EQ(d.enc_diff, 0);
    EXPECT_TRUE(page_main_menu_page2_is_shown());
    EXPECT_EQ(page_main_menu_highlighted(), ui->home_menu_settings_imgbtn);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->home_menu_settings_imgbtn);

    show(ui->chroma_key_scr);
    g_port_clock += 50;
    pend(77, 2, 3);
    EXPECT_EQ(read_now().enc_diff, -3) << "chroma key sliders get the detents";
    g_port_clock += 50;
    pend(78, 2, 2);
    EXPECT_EQ(read_now().enc_diff, 2);

    show(ui->views_scr);
    auto objs = three_focusable();
    g_port_clock += 50;
    pend(77, 2, 3);
    d = read_now();
    EXPECT_EQ(d.enc_diff, 0);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), objs[0]) << "one focus move only";
}

TEST_F(EncoderRouting, PacedToOneEventPer50Ms) {
    show(ui->views_scr);
    auto objs = three_focusable();
    pend(78, 2, 1);
    read_now();
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), objs[2]);
    g_port_clock += 20;
    pend(77, 2, 1);
    read_now();
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), objs[2]) << "too soon: stays pending";
    g_port_clock += 30;
    read_now();
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), objs[1]);
}

// A paced take restarts the pace even when it finds nothing: an event pended right after an idle
// read waits for the next 50 ms.
TEST_F(EncoderRouting, AnIdleTakeRestartsThePace) {
    show(ui->views_scr);
    auto objs = three_focusable();
    read_now();  // nothing pending
    g_port_clock += 10;
    pend(78, 2, 1);
    read_now();
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), objs[1]) << "within 50 ms of the take";
    g_port_clock += 39;
    read_now();
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), objs[1]);
    g_port_clock += 1;
    read_now();
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), objs[2]) << "50 ms after the idle take";
}

TEST_F(EncoderRouting, PushStatesAndForwarding) {
    show(ui->output_scr);
    pend(73, 1, 1);
    EXPECT_EQ(read_now().state, LV_INDEV_STATE_RELEASED);
    g_port_clock += 50;
    pend(73, 8, 1);
    EXPECT_EQ(read_now().state, LV_INDEV_STATE_PRESSED) << "long press reads as pressed";

    // Home: a press clicks the focused object and nothing else; other states are swallowed.
    show(ui->home_scr);
    auto objs = three_focusable();
    log.watch(objs[1], "b");
    EXPECT_TRUE(encoder_key_forward({73, 2, 1}));
    EXPECT_TRUE(encoder_key_forward({73, 1, 1}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"b:CLICKED"}));

    // The key-event send and its variant by state: only a press differs (no click).
    struct Send {
        uint32_t state;
        std::vector<std::string> sent, pressed_variant;
    } sends[] = {
        {2, {"s:CLICKED", "s:PRESSED"}, {"s:PRESSED"}},
        {4, {"s:PRESSED"}, {"s:PRESSED"}},
        {8, {"s:LONG_PRESSED"}, {"s:LONG_PRESSED"}},
        {16, {"s:LONG_PRESSED_REPEAT"}, {"s:LONG_PRESSED_REPEAT"}},
        {1, {"s:RELEASED"}, {"s:RELEASED"}},
        {3, {}, {}},
    };
    objs = three_focusable();
    log.watch(objs[1], "s");
    for (const Send& c : sends) {
        SCOPED_TRACE(c.state);
        log.clear();
        encoder_key_event_send(c.state);
        EXPECT_EQ(log.lines(), c.sent);
        log.clear();
        encoder_key_event_send_pressed(c.state);
        EXPECT_EQ(log.lines(), c.pressed_variant);
    }

    // PIP adjust: clicked then pressed.
    show(ui->pip_adjust_scr);
    objs = three_focusable();
    log.clear();
    log.watch(objs[1], "p");
    EXPECT_TRUE(encoder_key_forward({73, 2, 1}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"p:CLICKED", "p:PRESSED"}));

    // Audio effect screen: a focused slider keeps the push for the toolkit.
    ui->audio_effect_scr = lv_obj_create(nullptr);
    show(ui->audio_effect_scr);
    lv_group_t* g = lv_group_get_default();
    lv_group_remove_all_objs(g);
    lv_obj_t* slider = lv_slider_create(ui->audio_effect_scr);
    lv_group_add_obj(g, slider);
    lv_group_focus_obj(slider);
    EXPECT_FALSE(encoder_key_forward({73, 2, 1}));
    lv_obj_t* btn = lv_btn_create(ui->audio_effect_scr);
    lv_group_add_obj(g, btn);
    lv_group_focus_obj(btn);
    EXPECT_TRUE(encoder_key_forward({73, 16, 1}));
    show(ui->views_scr);
    EXPECT_FALSE(encoder_key_forward({73, 2, 1}));
}

}  // namespace

namespace {

TEST(EvdevTouch, RangeMapTable) {
    struct Case {
        int32_t value, low_in, high_in, low_out, high_out, mapped;
    } cases[] = {
        {50, 0, 100, 0, 1920, 960},
        {0, 0, 4095, 0, 1080, 0},
        {4095, 0, 4095, 0, 1080, 1080},
        {10, 0, 100, 100, 0, 90},  // a falling output range
        {-7, 0, 10, 0, 3, -2},     // truncated towards 0, as integer division does
        {2000000000, 0, 2000000000, 0, 1920, 1920},  // the product would not fit 32 bits
        {5, 3, 3, 17, 99, 17},  // an empty input range gives low_out, no division by zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(evdev_range_map(c.value, c.low_in, c.high_in, c.low_out, c.high_out), c.mapped)
            << c.value << " of [" << c.low_in << "," << c.high_in << "]";
}

TEST(OsdDisplay, UpdateEnableByteIsNotConsultedByTheFlush) {
    EXPECT_EQ(osd_update_enabled(), 1);
    osd_update_disable();
    EXPECT_EQ(osd_update_enabled(), 0);
    std::vector<uint32_t> overlay(kOsdPixels, 0);
    osd_draw_target_set(overlay.data());
    lv_disp_draw_buf_t buf{};
    lv_disp_drv_t drv{};
    drv.draw_buf = &buf;
    const lv_area_t area{0, 0, 0, 0};
    lv_color_t px;
    px.full = 0xFF123456;
    osd_flush(&drv, &area, &px);
    EXPECT_EQ(overlay[0], 0xFF123456u) << "the flush stores while updates are disabled";
    osd_draw_target_set(nullptr);
    osd_update_enable();
    EXPECT_EQ(osd_update_enabled(), 1);
    osd_display_hook();
    input_devices_hook();  // both hooks are empty
}

TEST_F(EncoderRouting, OneShotFlagOfATakenEvent) {
    show(ui->views_scr);
    three_focusable();
    encoder_event_flag_take();
    read_now();
    EXPECT_EQ(encoder_event_flag_take(), 0) << "nothing pending, nothing taken";
    g_port_clock += 50;
    pend(78, 2, 1);
    read_now();
    EXPECT_EQ(encoder_event_flag_take(), 1);
    EXPECT_EQ(encoder_event_flag_take(), 0) << "the flag clears when read";
    g_port_clock += 20;
    pend(77, 2, 1);
    read_now();
    EXPECT_EQ(encoder_event_flag_take(), 0) << "a paced-out read takes nothing";
}

}  // namespace
