// The PTZ screen: pan-tilt, zoom and focus of the current camera channel (or of the camera a
// remote or cloud command names).
#include "panelui/gui/pages/page_ptz.h"

#include <cstdio>

#include "lvgl.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_ptz_state.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/network/camera_control.h"
#include "panelui/network/camera_target.h"

namespace {

const lv_img_dsc_t* const kSpeedImages[kPtzSpeedMax] = {
    &img_badge_1,  &img_badge_2,  &img_badge_3,  &img_badge_4,  &img_badge_5,  &img_badge_6,
    &img_badge_7,  &img_badge_8,  &img_badge_9,  &img_badge_10, &img_badge_11, &img_badge_12,
    &img_badge_13, &img_badge_14, &img_badge_15, &img_badge_16, &img_badge_17};

int g_named = kCameraTargetPage;  // the camera a running remote or cloud command names

// Where the operations act, decided once for the page, the keys, the remote and the cloud.
CameraTarget target() {
    return camera_target(g_named);
}

bool ptz_shown() {
    lv_disp_t* d = lv_disp_get_default();
    return d && g_screen_set.ptz_scr && lv_disp_get_scr_act(d) == g_screen_set.ptz_scr;
}

lv_obj_t* direction_button(CameraMove d) {
    ScreenSet& s = g_screen_set;
    switch (d) {
        case CameraMove::Up:
            return s.ptz_up_imgbtn;
        case CameraMove::Down:
            return s.ptz_down_imgbtn;
        case CameraMove::Left:
            return s.ptz_left_imgbtn;
        case CameraMove::Right:
            return s.ptz_right_imgbtn;
        default:
            return nullptr;
    }
}

void show_direction(CameraMove d, bool pressed) {
    if (!ptz_shown()) return;
    if (lv_obj_t* b = direction_button(d))
        lv_imgbtn_set_state(b, pressed ? LV_IMGBTN_STATE_PRESSED : LV_IMGBTN_STATE_RELEASED);
}

void move_start(CameraMove d) {
    const CameraTarget t = target();
    if (!t.enabled) return;
    PtzPageState& st = ptz_page_state();
    if (t.sends) {
        CameraChannelScope scope(t.channel);
        if (st.move_running) camera_pan_tilt_stop();
        st.move_running = true;
        camera_move(d, camera_speed_get());
    } else {
        st.move_running = true;
    }
    show_direction(d, true);
}

void move_stop(CameraMove d) {
    const CameraTarget t = target();
    if (!t.enabled) return;
    ptz_page_state().move_running = false;
    if (t.sends) {
        CameraChannelScope scope(t.channel);
        camera_pan_tilt_stop();
    }
    show_direction(d, false);
}

// One operation on the target camera, when it takes commands.
template <typename Op>
void on_target(Op op) {
    const CameraTarget t = target();
    if (!t.sends) return;
    CameraChannelScope scope(t.channel);
    op();
}

// The button shows the page's own camera, whichever camera a command named.
void auto_focus_show() {
    lv_obj_t* b = g_screen_set.ptz_auto_focus_imgbtn;
    if (!b) return;
    const bool automatic = camera_focus_mode_get(camera_target(kCameraTargetPage).channel) == 1;
    lv_imgbtn_set_state(b, automatic ? LV_IMGBTN_STATE_PRESSED : LV_IMGBTN_STATE_RELEASED);
}

}  // namespace

void ptz_speed_show() {
    const int speed = camera_speed_get();
    if (lv_obj_t* l = g_screen_set.ptz_setting_speed_value_label)
        lv_label_set_text_fmt(l, "%d", speed);
    lv_obj_t* b = g_screen_set.ptz_speed_imgbtn;
    if (b && speed >= 1 && speed <= kPtzSpeedMax)
        lv_imgbtn_set_src(b, LV_IMGBTN_STATE_RELEASED, nullptr, kSpeedImages[speed - 1], nullptr);
}

bool page_ptz_move_running() {
    return ptz_page_state().move_running;
}

void page_ptz_up_event() {
    page_calls_note("page_ptz_up_event");
    move_start(CameraMove::Up);
}
void page_ptz_down_event() {
    page_calls_note("page_ptz_down_event");
    move_start(CameraMove::Down);
}
void page_ptz_left_event() {
    page_calls_note("page_ptz_left_event");
    move_start(CameraMove::Left);
}
void page_ptz_right_event() {
    page_calls_note("page_ptz_right_event");
    move_start(CameraMove::Right);
}
void page_ptz_up_pressup_event() {
    page_calls_note("page_ptz_up_pressup_event");
    move_stop(CameraMove::Up);
}
void page_ptz_down_pressup_event() {
    page_calls_note("page_ptz_down_pressup_event");
    move_stop(CameraMove::Down);
}
void page_ptz_left_pressup_event() {
    page_calls_note("page_ptz_left_pressup_event");
    move_stop(CameraMove::Left);
}
void page_ptz_right_pressup_event() {
    page_calls_note("page_ptz_right_pressup_event");
    move_stop(CameraMove::Right);
}
void page_ptz_up_left_event() {
    move_start(CameraMove::UpLeft);
}
void page_ptz_up_right_event() {
    move_start(CameraMove::UpRight);
}
void page_ptz_down_left_event() {
    move_start(CameraMove::DownLeft);
}
void page_ptz_down_right_event() {
    move_start(CameraMove::DownRight);
}
void page_ptz_up_right_pressup_event() {
    move_stop(CameraMove::UpRight);
}

void page_ptz_zoom_tele_event() {
    page_calls_note("page_ptz_zoom_tele_event");
    on_target([] { camera_zoom_tele(camera_speed_get()); });
}
void page_ptz_zoom_wide_event() {
    page_calls_note("page_ptz_zoom_wide_event");
    on_target([] { camera_zoom_wide(camera_speed_get()); });
}
void page_ptz_zoom_tele_pressup_event() {
    page_calls_note("page_ptz_zoom_tele_pressup_event");
    on_target(camera_zoom_stop);
}
void page_ptz_zoom_wide_pressup_event() {
    page_calls_note("page_ptz_zoom_wide_pressup_event");
    on_target(camera_zoom_stop);
}

namespace {
void focus_start(bool far) {
    if (!target().enabled) return;
    PtzPageState& st = ptz_page_state();
    const bool was_running = st.move_running;
    st.move_running = true;
    on_target([&] {
        if (was_running) camera_focus_stop();
        far ? camera_focus_far(camera_speed_get()) : camera_focus_near(camera_speed_get());
    });
}
void focus_stop() {
    if (!target().enabled) return;
    ptz_page_state().move_running = false;
    on_target(camera_focus_stop);
}
}  // namespace

void page_ptz_focus_far_event() {
    page_calls_note("page_ptz_focus_far_event");
    focus_start(true);
}
void page_ptz_focus_near_event() {
    page_calls_note("page_ptz_focus_near_event");
    focus_start(false);
}
void page_ptz_focus_far_pressup_event() {
    page_calls_note("page_ptz_focus_far_pressup_event");
    std::printf("--%s--\r\n", __func__);
    focus_stop();
}
void page_ptz_focus_near_pressup_event() {
    page_calls_note("page_ptz_focus_near_pressup_event");
    std::printf("--%s--\r\n", __func__);
    focus_stop();
}

void page_ptz_auto_focus_toggle() {
    page_calls_note("page_ptz_auto_focus_toggle");
    const CameraTarget t = target();
    if (!t.enabled) return;
    const int automatic = camera_focus_mode_get(t.channel) == 1 ? 0 : 1;
    if (t.sends)
        on_target([automatic] { camera_focus_auto_set(automatic); });
    else
        camera_focus_mode_store(t.channel, automatic);
    auto_focus_show();
}

void page_ptz_zoom_reset_event() {
    on_target(camera_zoom_reset);
}

void page_ptz_direction_show(int number, int pressed) {
    constexpr CameraMove kByNumber[] = {CameraMove::Up, CameraMove::Left, CameraMove::Right,
                                        CameraMove::Down};
    if (number < 0 || number > 3) return;
    show_direction(kByNumber[number], pressed != 0);
}

void page_ptz_refresh() {
    auto_focus_show();
    ptz_speed_show();
}

void page_ptz_reset_event() {
    on_target([] {
        camera_zoom_reset();
        camera_pan_tilt_home();
        camera_focus_reset();
    });
}

PtzNamedCamera::PtzNamedCamera(int channel) : previous_(g_named) {
    g_named = channel;
}

PtzNamedCamera::~PtzNamedCamera() {
    g_named = previous_;
}

void page_ptz_speed_step() {
    page_calls_note("page_ptz_speed_step");
    const int speed = camera_speed_get();
    camera_speed_store(speed > 15 ? 1 : speed + 2);
    ptz_speed_show();
    ptz_page_state().settings_changed = true;
}

void page_ptz_loaded() {
    ScreenSet& s = g_screen_set;
    if (lv_group_t* grp = lv_group_get_default()) {
        lv_group_remove_all_objs(grp);
        for (lv_obj_t* o :
             {s.ptz_zoom_wide_imgbtn, s.ptz_zoom_tele_imgbtn, s.ptz_reset_imgbtn,
              s.ptz_focus_far_imgbtn, s.ptz_focus_near_imgbtn, s.ptz_auto_focus_imgbtn,
              s.ptz_up_imgbtn, s.ptz_down_imgbtn, s.ptz_right_imgbtn, s.ptz_left_imgbtn,
              s.ptz_speed_imgbtn, s.ptz_forward_btn, s.ptz_back_btn})
            if (o) lv_group_add_obj(grp, o);
    }
    ptz_focus_styles();
    page_ptz_refresh();
}

void ptz_focus_styles() {
    ScreenSet& s = g_screen_set;
    for (lv_obj_t* o : {s.ptz_zoom_wide_imgbtn,
                        s.ptz_zoom_tele_imgbtn,
                        s.ptz_reset_imgbtn,
                        s.ptz_focus_far_imgbtn,
                        s.ptz_focus_near_imgbtn,
                        s.ptz_auto_focus_imgbtn,
                        s.ptz_up_imgbtn,
                        s.ptz_down_imgbtn,
                        s.ptz_right_imgbtn,
                        s.ptz_left_imgbtn,
                        s.ptz_speed_imgbtn,
                        s.ptz_forward_btn,
                        s.ptz_back_btn,
                        s.ptz_setting_in_minus_btn,
                        s.ptz_setting_in_plus_btn,
                        s.ptz_setting_enable_btn,
                        s.ptz_setting_speed_minus_btn,
                        s.ptz_setting_speed_plus_btn,
                        s.ptz_setting_port_1_btn,
                        s.ptz_setting_port_2_btn,
                        s.ptz_setting_port_3_btn,
                        s.ptz_setting_port_4_btn,
                        s.ptz_setting_port_5_btn,
                        s.ptz_setting_ip_1_btn,
                        s.ptz_setting_ip_2_btn,
                        s.ptz_setting_ip_3_btn,
                        s.ptz_setting_ip_4_btn,
                        s.ptz_setting_back_btn})
        if (o) gui_style_focus_ring(o);
}
