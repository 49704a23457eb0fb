#include "panelui/gui/port/encoder_input.h"

#include <cstdio>

#include "common/time_util.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/screen_set.h"

namespace {

struct EncoderReader {
    PendingEncoderEvent last;
    uint32_t last_paced_ms = 0;
    uint8_t taken_flag = 0;    // one-shot: an event was taken
    bool release_due = false;  // the taken push's release waits: read at once, unpaced
};
EncoderReader g_reader;

bool active(lv_obj_t* scr) {
    lv_disp_t* d = lv_disp_get_default();
    return d && scr && lv_disp_get_scr_act(d) == scr;
}

lv_obj_t* focused() {
    lv_group_t* g = lv_group_get_default();
    return g ? lv_group_get_focused(g) : nullptr;
}

// Fields edited by detents take every event at once; everything else is paced.
bool unpaced_field_selected() {
    return page_ip_setting_selected_octet() > 0 || page_ptz_setting_focused_field() != 0;
}

// A turn: towards previous (sign -1, key 77) or next (+1, key 78).
void route_turn(const PendingEncoderEvent& ev, int sign, lv_indev_data_t* data) {
    ScreenSet* ui = &g_screen_set;
    const int step = static_cast<int>(ev.key_step);
    if (active(ui->home_scr)) {
        page_main_menu_encoder(sign < 0 ? 1 : 0);
    } else if (page_ip_setting_selected_octet() > 0) {
        page_ip_setting_octet_step(static_cast<int>(ev.key_value), step);
    } else if (page_afv_audio_input_is_active() || active(ui->chroma_key_scr)) {
        data->enc_diff = static_cast<int16_t>(sign * step);
    } else if (active(ui->audio_effect_scr)) {
        const int used =
            sign < 0 ? page_audio_effect_encoder_minus(step) : page_audio_effect_encoder_plus(step);
        if (used == 0) data->enc_diff = static_cast<int16_t>(sign * step);
    } else if (lv_group_t* g = lv_group_get_default()) {
        // One focus move per event, whatever the step.
        if (sign < 0)
            lv_group_focus_prev(g);
        else
            lv_group_focus_next(g);
    }
}

// The toolkit event of a key state to the focused object; a press (state 2) is a click first
// unless `click` is false.
void key_event_send(uint32_t key_state, bool click) {
    lv_obj_t* obj = focused();
    if (!obj) return;
    switch (key_state) {
        case 2:
            if (click) lv_event_send(obj, LV_EVENT_CLICKED, nullptr);
            lv_event_send(obj, LV_EVENT_PRESSED, nullptr);
            break;
        case 4:
            lv_event_send(obj, LV_EVENT_PRESSED, nullptr);
            break;
        case 8:
            lv_event_send(obj, LV_EVENT_LONG_PRESSED, nullptr);
            break;
        case 16:
            lv_event_send(obj, LV_EVENT_LONG_PRESSED_REPEAT, nullptr);
            break;
        case 0:
        case 1:
            lv_event_send(obj, LV_EVENT_RELEASED, nullptr);
            break;
        default:
            break;
    }
}

}  // namespace

void encoder_reader_reset() {
    g_reader = EncoderReader{};
}

uint8_t encoder_event_flag_take() {
    const uint8_t flag = g_reader.taken_flag;
    g_reader.taken_flag = 0;
    return flag;
}

void encoder_key_event_send(uint32_t key_state) {
    key_event_send(key_state, true);
}

void encoder_key_event_send_pressed(uint32_t key_state) {
    key_event_send(key_state, false);
}

bool encoder_key_forward(const PendingEncoderEvent& event) {
    ScreenSet* ui = &g_screen_set;
    if (active(ui->home_scr)) {
        if (event.key_state == 2) {
            if (lv_obj_t* obj = focused()) lv_event_send(obj, LV_EVENT_CLICKED, nullptr);
        }
        return true;
    }
    const bool slider_focused = focused() && lv_obj_check_type(focused(), &lv_slider_class);
    if (active(ui->pip_adjust_scr) || (active(ui->audio_effect_scr) && !slider_focused)) {
        encoder_key_event_send(event.key_state);
        return true;
    }
    return false;
}

void encoder_read(lv_indev_drv_t*, lv_indev_data_t* data) {
    data->enc_diff = 0;
    data->state = LV_INDEV_STATE_RELEASED;
    if (unpaced_field_selected() || g_reader.release_due) {
        g_reader.release_due = false;
        g_reader.last = encoder_pending_take();
    } else {
        const uint32_t now = static_cast<uint32_t>(now_ms());
        if (!elapsed_ms(g_reader.last_paced_ms, kEncoderPaceMs)) {
            g_reader.last = PendingEncoderEvent{};
            return;
        }
        // Every paced take restarts the pace, one that finds nothing as well.
        g_reader.last = encoder_pending_take();
        g_reader.last_paced_ms = now;
    }
    const PendingEncoderEvent ev = g_reader.last;
    if (ev.key_state == 0) return;
    g_reader.taken_flag = 1;
    // A press whose release came before this read: the toolkit reads again at once and takes the
    // release, so the push is one read like a push released later.
    if (ev.key_value == kKeyEncoderPush && encoder_pending_release_waits(ev)) {
        g_reader.release_due = true;
        data->continue_reading = true;
    }
    std::printf("==dbg %s,%d , lv_keyEvent.key_state:%u,key_value:%u,key_step:%u,obj:%p\n",
                __func__, __LINE__, ev.key_state, ev.key_value, ev.key_step,
                static_cast<void*>(focused()));
    switch (ev.key_value) {
        case kKeyEncoderPrev:
            route_turn(ev, -1, data);
            break;
        case kKeyEncoderNext:
            route_turn(ev, +1, data);
            break;
        case kKeyEncoderPush:
            if (!encoder_key_forward(ev))
                data->state = ev.key_state > 1 ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
            break;
        default:
            break;
    }
}
