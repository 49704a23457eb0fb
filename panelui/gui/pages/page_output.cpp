// The output page's state, its widget helpers, the periodic task and the recording status
// machine.
#include "panelui/gui/pages/page_output.h"

#include <array>
#include <cstdio>

#include "common/time_util.h"
#include "panelui/devices/indicators.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_output_state.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/runtime/user_setting.h"
#include "platform/command_runner.h"

namespace {

OutputPageState g_state;
bool (*g_sync_running)() = nullptr;

uint32_t now() {
    return static_cast<uint32_t>(now_ms());
}

// "sync" started by the engine after a recording may still be writing the disk.
bool sync_running() {
    if (g_sync_running) return g_sync_running();
    bool ok = false;
    const std::string out = host::shell_capture("pgrep -x '^sync'", &ok);
    if (!ok) {
        std::perror("popen failed");
        return false;
    }
    return !out.empty();
}

void record_icon(const lv_img_dsc_t* src) {
    output_ui::image(output_ui::ui()->output_record_state_img, src);
}

void record_text(int id) {
    output_ui::text(output_ui::ui()->output_record_state_label, lang_text(id));
}

std::array<EngineRecordChannel, kRecordChannels> record_channels() {
    std::array<EngineRecordChannel, kRecordChannels> out{};
    const UserSetting* s = settings_get();
    for (size_t i = 0; i < out.size(); ++i) {
        const EncodeChannelConfig& c = s->encode[i];
        out[i].enabled = i == 0 || c.enabled != 0;
        out[i].format_id = static_cast<uint8_t>(c.format_id);
        out[i].bitrate = static_cast<int32_t>(c.bitrate_choice);
        out[i].width = c.width;
        out[i].height = c.height;
        out[i].freq = c.rate;
    }
    return out;
}

void record_step() {
    OutputPageState& st = g_state;
    const bool sub = page_output_record_subpage_shown();
    switch (st.record_status) {
        case 1:
            std::printf("=========dbg %s,%d -------\n", __func__, __LINE__);
            if (sub) {
                record_icon(&img_output_record_stop);
                record_text(38);
            }
            st.record_status = 3;
            st.confirm_count = 0;
            st.label_ms = now();
            record_state_set(2);
            break;
        case 3:
            if (!elapsed_ms(st.label_ms, kRecordLabelMs)) break;
            ++st.confirm_count;
            if (engine_record_active_get() == 1) {
                st.record_status = 2;
                st.confirm_count = 0;
                record_state_set(1);
            } else if (st.confirm_count > kRecordConfirmChecks) {
                st.record_status = -1;
                record_icon(&img_output_record_red);
                record_state_set(2);
            }
            break;
        case 2:
            if (engine_record_active_get() != 1) {
                if (disk_free_low(0)) {
                    st.record_status = -1;
                    record_icon(&img_output_record_red);
                } else {
                    std::printf("========= %s,stable_count %d -------\n", __func__,
                                st.confirm_count);
                    st.confirm_count = 0;
                    st.record_status = 3;
                }
                record_state_set(2);
                break;
            }
            if (sub && elapsed_ms(st.label_ms, kRecordLabelMs)) {
                st.label_ms = now();
                char t[32];
                const uint32_t d = st.record_seconds;
                std::snprintf(t, sizeof t, "%02u:%02u:%02u", d / 3600, d / 60 % 60, d % 60);
                output_ui::text(output_ui::ui()->output_record_state_label, t);
            }
            if (sub && elapsed_ms(st.disk_info_ms, kDiskInfoRefreshMs)) {
                st.disk_info_ms = now();
                page_output_disk_status_show();
            }
            st.confirm_count = 0;
            break;
        case 0:
            // Whenever the step comes, the stop moves on to finishing: a late step must not leave
            // the machine here with neither a start nor a stop possible.
            std::printf("=========dbg %s,%d -------\n", __func__, __LINE__);
            if (sub) {
                record_text(39);
                record_icon(&img_output_record_red);
            }
            st.record_status = -1;
            break;
        case -1:
            if (!elapsed_ms(st.record_stop_ms, kRecordFinishMs)) break;
            std::printf("=========dbg %s,%d -------\n", __func__, __LINE__);
            if (sync_running()) break;
            if (sub) {
                record_text(38);
                record_icon(&img_output_record_red);
            }
            st.record_status = -2;
            record_state_set(0);
            st.confirm_count = 0;
            break;
        default:
            break;
    }
}

}  // namespace

OutputPageState& output_state() {
    return g_state;
}

void page_output_sync_check_set(bool (*sync_running_fn)()) {
    g_sync_running = sync_running_fn;
}

void page_output_reset() {
    g_state = OutputPageState{};
}

void page_output_task() {
    OutputPageState& st = g_state;
    if (!elapsed_ms(st.tick_ms, kOutputTaskPeriodMs)) return;
    st.tick_ms = now();
    page_output_record_duration_set(static_cast<uint32_t>(engine_record_elapsed_get()));
    engine_record_status_query();
    engine_record_success_query();
    page_output_disk_check();
    engine_ndi_status_query();
    engine_push_status_query();
    page_output_stream_status_update();
    record_step();
}

void page_output_record_cmd(int start) {
    OutputPageState& st = g_state;
    std::printf("=== %s,%d g_record_status:%d,%d \n", __func__, __LINE__, st.record_status, start);
    if (start) {
        if (record_state_get() != 0) return;
        st.record_start_ms = now();
        engine_multi_config_send(record_channels());
        engine_record_send(true);
        record_state_set(2);
        st.record_status = 1;
    } else {
        if (record_state_get() != 1) return;
        engine_record_send(false);
        record_state_set(2);
        st.record_status = 0;
        st.record_stop_ms = now();
    }
}

void page_output_record_toggle() {
    if (!disk_valid(0)) {
        page_tips_show_items(1, lang_text(144), 0, 0);
        return;
    }
    const int state = record_state_get();
    if (state == 0) {
        page_output_record_cmd(1);
        if (g_state.record_status > 0 && !page_output_record_subpage_shown())
            page_tips_show_items(2, lang_text(151), 0, 0);
    } else if (state == 1) {
        page_output_record_cmd(0);
        if (g_state.record_status == 0 && !page_output_record_subpage_shown())
            page_tips_show_items(3, lang_text(39), 0, 0);
    }
}

void page_output_record_duration_set(uint32_t seconds) {
    g_state.record_seconds = seconds;
}

uint32_t page_output_record_duration_get() {
    return g_state.record_seconds;
}

uint32_t page_output_record_start_time_get() {
    return g_state.record_start_ms;
}

int page_output_record_status_get() {
    return g_state.record_status;
}

bool page_output_record_subpage_shown() {
    return output_ui::screen_active() && output_ui::shown(output_ui::ui()->output_record_cont);
}

// ---- Widget helpers ----
namespace output_ui {

bool screen_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && ui()->output_scr && lv_disp_get_scr_act(d) == ui()->output_scr;
}

bool shown(lv_obj_t* obj) {
    return obj_is_visible(obj);
}

void image(lv_obj_t* img, const lv_img_dsc_t* src) {
    if (img) lv_img_set_src(img, src);
}

void radio(lv_obj_t* img, bool on) {
    image(img, on ? &img_radio_on : &img_radio_off);
}

void row_colour(lv_obj_t* obj, uint32_t argb) {
    if (obj) lv_obj_set_style_bg_color(obj, lv_color_hex(argb & 0xFFFFFF), LV_PART_MAIN);
}

void group_set(lv_obj_t* const* objs, int count) {
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    lv_group_remove_all_objs(g);
    for (int i = 0; i < count; ++i)
        if (objs[i]) lv_group_add_obj(g, objs[i]);
    if (count > 0 && objs[0]) lv_group_focus_obj(objs[0]);
}

void style_normal(lv_obj_t* obj) {
    gui_style_normal(obj);
    gui_style_focus_ring(obj);
}

void style_selected(lv_obj_t* obj) {
    gui_style_selected(obj);
}

void state_clear(lv_obj_t* obj) {
    gui_state_clear(obj);
}

}  // namespace output_ui
