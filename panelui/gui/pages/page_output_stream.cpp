// The output page's streaming part: stream and NDI switches, destination rows and labels, and the
// stream status that the engine's push state drives.
#include <cstdio>

#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_output_state.h"
#include "panelui/runtime/soft_timers.h"

namespace {

constexpr uint32_t kRowOn = 0xFF2FDA64;
constexpr uint32_t kRowOff = 0xFF868686;
constexpr int kAllFour = 15;

lv_obj_t* row(int i) {
    ScreenSet* ui = output_ui::ui();
    lv_obj_t* rows[kStreamUrlCount] = {ui->output_url1_btn, ui->output_url2_btn,
                                       ui->output_url3_btn, ui->output_url4_btn};
    return rows[i];
}

lv_obj_t* url_label(int i) {
    ScreenSet* ui = output_ui::ui();
    lv_obj_t* labels[kStreamUrlCount] = {ui->output_url1_label, ui->output_url2_label,
                                         ui->output_url3_label, ui->output_url4_label};
    return labels[i];
}

bool stream_subpage_shown() {
    return output_ui::screen_active() && output_ui::shown(output_ui::ui()->output_stream_cont);
}

void row_paint(int i, bool on) {
    if (stream_subpage_shown()) output_ui::row_colour(row(i), on ? kRowOn : kRowOff);
}

void rows_from_mask(int mask) {
    for (int i = 0; i < kStreamUrlCount; ++i)
        row_paint(i, (mask >> i) & 1);
}

// Rows from the engine's mask while it reports streaming, else all off.
void rows_from_engine() {
    if (engine_push_status_get() == 1) {
        rows_from_mask(engine_push_val_get());
    } else {
        std::printf("rtmp_on_off is %d\n", 0);
        rows_from_mask(0);
    }
}

void stream_switch_show() {
    output_ui::checked(output_ui::ui()->output_stream_sw, output_state().stream_on != 0);
}

void ndi_switch_show() {
    output_ui::checked(output_ui::ui()->output_ndi_sw, output_state().ndi_on != 0);
}

}  // namespace

void page_output_stream_urls_show() {
    for (int i = 0; i < kStreamUrlCount; ++i) {
        output_ui::text(url_label(i), page_output_stream_url_valid(i)
                                          ? page_output_stream_url_get(i)
                                          : kStreamUrlPlaceholder);
        // The rows are built in the panel's grey: each shows its switch from the moment the
        // panel opens, not only after its first toggle.
        row_paint(i, page_output_stream_url_enable_get(i) != 0);
    }
}

void page_output_stream_enable(int on) {
    OutputPageState& st = output_state();
    if (on) {
        engine_stream_urls_send(stream_urls_for_engine());
        soft_timer_start(page_output_stream_push_timer, kStreamPushDelayMs);
        stream_state_set(IndicatorState::Busy);
        st.stream_on = 1;
        stream_switch_show();
        rows_from_engine();
        page_output_stream_urls_show();
    } else {
        soft_timer_stop(page_output_stream_push_timer);
        engine_stream_push_send(false);
        stream_state_set(IndicatorState::Off);
        st.stream_on = 0;
        stream_switch_show();
        rows_from_mask(0);
    }
}

void page_output_stream_toggle() {
    const int on = output_state().stream_on ? 0 : 1;
    std::printf("page_output_stream_enable_sw =%d\r\n", on);
    page_output_stream_enable(on);
}

int page_output_stream_enabled_get() {
    return output_state().stream_on;
}

int page_output_ndi_enabled_get() {
    return output_state().ndi_on;
}

void page_output_stream_push_timer() {
    OutputPageState& st = output_state();
    engine_stream_push_send(st.stream_on != 0);
    stream_switch_show();
    if (st.stream_on) {
        rows_from_engine();
        page_output_stream_urls_show();
    } else {
        rows_from_mask(0);
    }
}

void page_output_ndi_enable() {
    output_state().ndi_on = 1;
    engine_ndi_push_send(true);
    ndi_switch_show();
}

void page_output_ndi_disable() {
    output_state().ndi_on = 0;
    engine_ndi_push_send(false);
    ndi_switch_show();
}

void page_output_ndi_toggle() {
    OutputPageState& st = output_state();
    if (st.ndi_on) {
        st.ndi_on = 0;
        soft_timer_start(page_output_ndi_disable, kNdiSwitchDelayMs);
    } else {
        st.ndi_on = 1;
        soft_timer_start(page_output_ndi_enable, kNdiSwitchDelayMs);
    }
    ndi_switch_show();
}

void page_output_stream_panel_click(lv_obj_t* target) {
    ScreenSet* ui = output_ui::ui();
    if (!output_state().in_subpage) page_output_subpage_enter(ui->output_stream_btn);
    if (target == ui->output_ndi_btn || target == ui->output_ndi_sw) {
        page_output_ndi_toggle();
        return;
    }
    page_output_stream_toggle();
}

void page_output_url_row_toggle(int i) {
    if (i < 0 || i >= kStreamUrlCount) return;
    OutputPageState& st = output_state();
    if (!st.in_subpage) page_output_subpage_enter(output_ui::ui()->output_stream_btn);
    int now_in_use = 0;
    if (page_output_stream_url_valid(i)) {
        now_in_use = page_output_stream_url_enable_get(i) ? 0 : 1;
        page_output_stream_url_enable_set(i, now_in_use);
        if (now_in_use && !st.stream_on) st.stream_on = 1;
    } else {
        page_output_stream_url_enable_set(i, 0);
    }
    std::printf("url_list[%d].enable = %d\r\n", i, now_in_use);
    engine_stream_urls_send(stream_urls_for_engine());
    engine_stream_push_send(st.stream_on != 0);
    stream_switch_show();
    rows_from_engine();
    row_paint(i, page_output_stream_url_enable_get(i) != 0);
}

void page_output_stream_status_update() {
    OutputPageState& st = output_state();
    st.blink ^= 1;
    const int s = engine_push_status_get();
    if (!st.stream_on) return;
    const int m = engine_push_val_get();
    bool mismatch = false;
    for (int i = 0; i < kStreamUrlCount; ++i) {
        const int in_use = page_output_stream_url_enable_get(i);
        if (in_use != ((m >> i) & 1)) {
            row_paint(i, st.blink != 0);
            mismatch = true;
        } else if (st.push_mask_last < 0 || in_use != ((st.push_mask_last >> i) & 1)) {
            row_paint(i, in_use != 0);
        }
    }
    st.push_mask_last = m;
    if (s != st.push_state_last) {
        st.push_state_last = s;
        if (s == 1) {
            rows_from_mask(m);
            stream_state_set(IndicatorState::On);
        } else {
            rows_from_mask(0);
            stream_state_set(IndicatorState::Off);
        }
    }
    if (m == kAllFour || (m > 0 && !mismatch)) {
        if (stream_state_get() != IndicatorState::On) {
            stream_state_set(IndicatorState::On);
            rows_from_mask(m);
        }
    } else if (stream_state_get() == IndicatorState::Off ||
               stream_state_get() == IndicatorState::On) {
        stream_state_set(IndicatorState::Busy);
    }
}
