// The output page's streaming part: the stream and NDI switches and the destination rows and
// labels as the stream session (engine/stream_session.h) sets them; touches go to the session.
#include <string>

#include "panelui/engine/stream_session.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_output_state.h"

namespace {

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

// A destination's label: its URL; "rtmp://" for an unset row; for a text that cannot be pushed to,
// the reason the remote list and the engine give for it, above the text.
std::string url_label_text(int i) {
    if (page_output_stream_url_valid(i)) return page_output_stream_url_get(i);
    const char* problem = page_output_stream_url_problem(i);
    if (problem == nullptr) return kStreamUrlPlaceholder;
    return std::string("Not usable: ") + problem + "\n" + page_output_stream_url_get(i);
}

bool stream_subpage_shown() {
    return output_ui::screen_active() && output_ui::shown(output_ui::ui()->output_stream_cont);
}

}  // namespace

void page_output_stream_draw() {
    OutputPageState& st = output_state();
    const StreamSessionView& v = stream_session_view();
    if (v.switch_shows != st.switch_shows_seen) {
        st.switch_shows_seen = v.switch_shows;
        output_ui::checked(output_ui::ui()->output_stream_sw, v.push_on);
        page_output_ndi_switch_show();
    }
    if (v.urls_shows != st.urls_shows_seen) {
        st.urls_shows_seen = v.urls_shows;
        for (int i = 0; i < kStreamUrlCount; ++i)
            output_ui::text(url_label(i), url_label_text(i).c_str());
    }
    // A row changed while the sub-page is hidden stays as it is: opening the sub-page draws the
    // rows from the URL table.
    const bool shown = stream_subpage_shown();
    for (int i = 0; i < kStreamUrlCount; ++i) {
        if (v.row_paints[i] == st.row_paints_seen[i]) continue;
        st.row_paints_seen[i] = v.row_paints[i];
        if (shown) output_ui::row_colour(row(i), page_output_url_row_colour(v.row_lit[i]));
    }
}

void page_output_stream_urls_show() {
    stream_session_urls_show();
    page_output_stream_draw();
}

void page_output_stream_toggle() {
    stream_session_push_toggle();
    page_output_stream_draw();
}

void page_output_stream_panel_click(lv_obj_t* target) {
    ScreenSet* ui = output_ui::ui();
    page_output_subpage_enter_from_menu(ui->output_stream_btn, false);
    if (target == ui->output_ndi_btn || target == ui->output_ndi_sw)
        stream_session_ndi_toggle();
    else
        stream_session_push_toggle();
    page_output_stream_draw();
}

void page_output_url_row_toggle(int i) {
    if (i < 0 || i >= kStreamUrlCount) return;
    page_output_subpage_enter_from_menu(output_ui::ui()->output_stream_btn, false);
    stream_session_url_toggle(i);
    page_output_stream_draw();
}

uint32_t page_output_url_row_colour(int on) {
    return on ? 0xFF2FDA64 : 0xFF868686;
}

void page_output_url_rows_refresh() {
    if (!stream_subpage_shown()) return;
    const StreamSessionView& v = stream_session_view();
    for (int i = 0; i < kStreamUrlCount; ++i)
        output_ui::row_colour(row(i), page_output_url_row_colour(v.row_lit[i]));
}

int page_output_ndi_enabled_get() {
    return stream_session_view().ndi_on ? 1 : 0;
}

void page_output_ndi_switch_show() {
    output_ui::checked(output_ui::ui()->output_ndi_sw, stream_session_view().ndi_on);
}
