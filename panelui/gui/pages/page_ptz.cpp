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
#include "panelui/network/camera_motion.h"
#include "panelui/network/camera_target.h"
#include "panelui/network/visca.h"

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

bool by_page() {
    return g_named == kCameraTargetPage;
}

// A move of the target camera, queued on the camera thread when it takes commands. The same move
// still running there (a held key's repeat) sends nothing; otherwise, when one of the motions
// `stopped_by` runs there, the stop of `motion` goes first.
void motion_start(const CameraTarget& t, CameraMotion motion, uint16_t code, CameraJobRun move,
                  uint8_t stopped_by = 0) {
    if (!t.sends) return;
    if (!camera_motion_repeats(t.channel, motion, code) &&
        (camera_motion_running(t.channel) & stopped_by))
        camera_motion_stop(t.channel, motion);
    camera_motion_start(t.channel, motion, by_page(), code, std::move(move));
}

// The release of a motion: its stop goes to the target camera when that camera was sent the move
// and no stop since, whatever its enable flag. A page's release ends the move its key or button
// started, so a camera that was not sent one (the page's camera switched meanwhile, or a stop
// already went when the move ended another way) gets nothing; a command naming the camera stops
// it as asked.
bool motion_stop(const CameraTarget& t, CameraMotion motion) {
    const bool running = camera_motion_running(t.channel) & motion;
    if (!running && (by_page() || !t.sends)) return false;
    camera_motion_stop(t.channel, motion);
    return true;
}

void move_start(CameraMove d) {
    const CameraTarget t = target();
    if (!t.enabled) return;
    ptz_page_state().move_running = true;
    const int speed = camera_speed_get();
    // Another pan-tilt move still running on this camera is stopped first.
    motion_start(
        t, kCameraPanTilt, camera_move_code(static_cast<int>(d), speed),
        [d, speed] { return camera_move(d, speed); }, kCameraPanTilt);
    show_direction(d, true);
}

void move_stop(CameraMove d) {
    const CameraTarget t = target();
    const bool stopped = motion_stop(t, kCameraPanTilt);
    ptz_page_state().move_running = false;
    if (!t.enabled && !stopped) return;  // the button stays as it is
    show_direction(d, false);
}

// One job of camera operations on the target camera, when it takes commands.
void on_target(CameraJobRun run) {
    const CameraTarget t = target();
    if (!t.sends) return;
    camera_job_post(t.channel, std::move(run));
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

namespace {
void zoom_start(bool tele) {
    const int speed = camera_speed_get();
    motion_start(target(), kCameraZoom, camera_move_code(tele, speed), [tele, speed] {
        return tele ? camera_zoom_tele(speed) : camera_zoom_wide(speed);
    });
}
void focus_start(bool far) {
    const CameraTarget t = target();
    if (!t.enabled) return;
    ptz_page_state().move_running = true;
    const int speed = camera_speed_get();
    // One flag for pan-tilt and focus: either running on this camera is ended by a focus stop
    // before another focus move.
    motion_start(
        t, kCameraFocus, camera_move_code(far, speed),
        [far, speed] { return far ? camera_focus_far(speed) : camera_focus_near(speed); },
        kCameraPanTilt | kCameraFocus);
}
void focus_stop() {
    const CameraTarget t = target();
    motion_stop(t, kCameraFocus);
    ptz_page_state().move_running = false;
}
}  // namespace

void page_ptz_zoom_tele_event() {
    page_calls_note("page_ptz_zoom_tele_event");
    zoom_start(true);
}
void page_ptz_zoom_wide_event() {
    page_calls_note("page_ptz_zoom_wide_event");
    zoom_start(false);
}
void page_ptz_zoom_tele_pressup_event() {
    page_calls_note("page_ptz_zoom_tele_pressup_event");
    motion_stop(target(), kCameraZoom);
}
void page_ptz_zoom_wide_pressup_event() {
    page_calls_note("page_ptz_zoom_wide_pressup_event");
    motion_stop(target(), kCameraZoom);
}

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
    // Stored at once (the button shows it); the camera is told on the camera thread.
    camera_focus_mode_store(t.channel, automatic);
    on_target([automatic] { return camera_focus_auto_set(automatic); });
    auto_focus_show();
}

void page_ptz_zoom_reset_event() {
    on_target(camera_zoom_reset);
}

bool page_ptz_page_moving() {
    for (int ch = 0; ch < kCameraChannels; ++ch)
        if (camera_motion_running_by_page(ch)) return true;
    return false;
}

void page_ptz_halt() {
    camera_motion_halt_page();
    ptz_page_state().move_running = false;
}

void page_ptz_left() {
    page_ptz_halt();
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
        // Each step is sent whatever the one before got; the job fails when one went unanswered.
        const uint8_t zoom = camera_zoom_reset();
        const uint8_t home = camera_pan_tilt_home();
        const uint8_t focus = camera_focus_reset();
        return zoom != kViscaOk || home != kViscaOk || focus != kViscaOk ? kViscaFail : kViscaOk;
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
