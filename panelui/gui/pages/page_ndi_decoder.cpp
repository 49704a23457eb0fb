#include "panelui/gui/pages/page_ndi_decoder.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/runtime/soft_timers.h"

namespace {

constexpr int kRows = 4;
constexpr uint32_t kCheckedBg = 0x00BF64;
constexpr uint32_t kRowBg = 0x292929;
constexpr uint32_t kRowText = 0x2FDA64;
constexpr lv_coord_t kSearchXAlone = 210;
constexpr lv_coord_t kSearchXBeside = 42;

// 22 KB each: kept off the stack and out of the way until the screen is first loaded.
std::unique_ptr<NdiDecoderPageState[]> g_states;
NdiDecoderPageState* g_cur = nullptr;
// One bit per instance (1 << decoder). The engine runs one search at a time and answers everyone
// who asked while it ran, so a list answers every instance that asked for one (switched on or
// searched), also when the user left the screen meanwhile or came to the other input's; an
// instance shows the spinner while its own search waits.
uint8_t g_asked = 0;
uint8_t g_searching = 0;
// Asks the engine what the connected source gives while the screen shows (created on first load).
lv_timer_t* g_status_timer = nullptr;

ScreenSet* ndi_ui() {
    return &g_screen_set;
}

void instance_clear(NdiDecoderPageState& s, int decoder) {
    std::memset(&s, 0, sizeof s);
    s.connected = -1;
    s.decoder = decoder;
}

void states_ensure() {
    if (g_states) return;
    g_states.reset(new NdiDecoderPageState[2]);
    instance_clear(g_states[0], 0);
    instance_clear(g_states[1], 1);
}

NdiDecoderPageState& state_of(int decoder) {
    states_ensure();
    return g_states[decoder == 1 ? 1 : 0];
}

NdiDecoderPageState& current() {
    if (!g_cur) g_cur = &state_of(0);
    return *g_cur;
}

uint8_t bit_of(int decoder) {
    return decoder == 1 ? 2 : 1;
}

bool current_searching() {
    return (g_searching & bit_of(current().decoder)) != 0;
}

bool screen_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && ndi_ui()->ndi_decoder_scr && lv_disp_get_scr_act(d) == ndi_ui()->ndi_decoder_scr;
}

using widget_state::show;

lv_obj_t* row_btn(int r) {
    lv_obj_t* rows[kRows] = {ndi_ui()->ndi_decoder_row_1_btn, ndi_ui()->ndi_decoder_row_2_btn,
                             ndi_ui()->ndi_decoder_row_3_btn, ndi_ui()->ndi_decoder_row_4_btn};
    return rows[r];
}
lv_obj_t* row_label(int r) {
    lv_obj_t* labels[kRows] = {
        ndi_ui()->ndi_decoder_row_1_btn_label, ndi_ui()->ndi_decoder_row_2_btn_label,
        ndi_ui()->ndi_decoder_row_3_btn_label, ndi_ui()->ndi_decoder_row_4_btn_label};
    return labels[r];
}

int32_t page_count_of(int32_t count) {
    return count >= 4 ? (count + 3) / 4 : 0;
}

void row_look(lv_obj_t* row, bool checked) {
    if (!row) return;
    if (checked) {
        lv_obj_add_state(row, LV_STATE_CHECKED);
        lv_obj_set_style_bg_color(row, lv_color_hex(kCheckedBg), LV_PART_MAIN | LV_STATE_FOCUSED);
        lv_obj_set_style_text_color(row, lv_color_hex(0xFFFFFF), LV_PART_MAIN | LV_STATE_FOCUSED);
    } else {
        lv_obj_clear_state(row, LV_STATE_CHECKED);
        lv_obj_set_style_bg_color(row, lv_color_hex(kRowBg), LV_PART_MAIN | LV_STATE_FOCUSED);
        lv_obj_set_style_text_color(row, lv_color_hex(kRowText), LV_PART_MAIN | LV_STATE_FOCUSED);
    }
}

bool same_source(const NdiSourceEntry& a, const NdiSourceEntry& b) {
    return std::strcmp(a.name, b.name) == 0 && std::strcmp(a.address, b.address) == 0;
}

// The row's text cut to the row, measured with its label's font: a long name gives way to the
// state, which always shows whole.
void row_text_set(int r, const NdiSourceRow& text) {
    lv_obj_t* row = row_btn(r);
    lv_obj_t* label = row_label(r);
    if (!label) return;
    int width = 0;
    if (row) {
        lv_obj_update_layout(row);
        width = lv_obj_get_content_width(row);
    }
    std::string fitted = text.text();
    if (width > 0)
        fitted = ndi_source_row_fit(text, width, [label](const std::string& t) {
            lv_label_set_text(label, t.c_str());
            lv_point_t size;
            lv_label_get_text_size(label, LV_COORD_MAX, &size);
            return static_cast<int>(size.x);
        });
    lv_label_set_text(label, fitted.c_str());
}

void list_display() {
    NdiDecoderPageState& s = current();
    if (s.count <= 0) {
        show(ndi_ui()->ndi_decoder_list_cont, false);
        return;
    }
    show(ndi_ui()->ndi_decoder_list_cont, true);
    for (int r = 0; r < kRows; ++r) {
        const int a = r + 4 * s.page;
        if (a < s.count) {
            const bool chosen = s.connected >= 0 && same_source(s.sources[a], s.connected_source);
            row_text_set(
                r, ndi_source_row(a, s.sources, s.count,
                                  chosen ? engine_ndi_input_status(s.decoder) : std::string()));
            row_look(row_btn(r), chosen);
        } else {
            if (lv_obj_t* l = row_label(r)) lv_label_set_text(l, "");
            row_look(row_btn(r), false);
        }
    }
}

void page_display() {
    NdiDecoderPageState& s = current();
    lv_obj_t* search = ndi_ui()->ndi_decoder_search_btn;
    if (s.count <= 0) {
        if (search) lv_obj_set_x(search, kSearchXAlone);
        show(ndi_ui()->ndi_decoder_page_btn, false);
        show(ndi_ui()->ndi_decoder_list_cont, false);
        return;
    }
    if (search) lv_obj_set_x(search, kSearchXBeside);
    show(ndi_ui()->ndi_decoder_page_btn, true);
    show(ndi_ui()->ndi_decoder_list_cont, true);
    char t[48];
    std::snprintf(t, sizeof t, "%s %d", lang_text(19), s.page + 1);
    if (lv_obj_t* l = ndi_ui()->ndi_decoder_page_btn_label) lv_label_set_text(l, t);
}

void enable_display() {
    lv_obj_t* sw = ndi_ui()->ndi_decoder_enable_sw;
    if (!sw) return;
    if (current().enabled)
        lv_obj_add_state(sw, LV_STATE_CHECKED);
    else
        lv_obj_clear_state(sw, LV_STATE_CHECKED);
}

void search_end_show() {
    show(ndi_ui()->ndi_decoder_search_cont, false);
    show(ndi_ui()->ndi_decoder_list_cont, true);
}

void search_show() {
    show(ndi_ui()->ndi_decoder_search_cont, true);
    show(ndi_ui()->ndi_decoder_list_cont, false);
}

// No list in time (the engine gone or restarting): the searching instances show none. A list
// that still comes fills them, as they still count as having asked.
void search_timeout() {
    for (int decoder = 0; decoder < 2; ++decoder)
        if (g_searching & bit_of(decoder)) {
            NdiDecoderPageState& s = state_of(decoder);
            s.count = s.page_count = s.page = 0;
        }
    g_searching = 0;
    if (!screen_active()) return;
    search_end_show();
    list_display();
    page_display();
}

// The instance's search ends without a list (switched off or on again).
void search_drop(int decoder) {
    g_searching &= static_cast<uint8_t>(~bit_of(decoder));
    if (!g_searching) soft_timer_stop(search_timeout);
}

void group_set() {
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    lv_group_remove_all_objs(g);
    ScreenSet* u = ndi_ui();
    for (lv_obj_t* o :
         {u->ndi_decoder_enable_btn, u->ndi_decoder_search_btn, u->ndi_decoder_page_btn,
          u->ndi_decoder_row_1_btn, u->ndi_decoder_row_2_btn, u->ndi_decoder_row_3_btn,
          u->ndi_decoder_row_4_btn, u->ndi_decoder_back_btn})
        if (o) lv_group_add_obj(g, o);
}

}  // namespace

void page_input_ndi_decoder_enable_set(int decoder, int on) {
    NdiDecoderPageState& s = state_of(decoder);
    s.enabled = static_cast<uint8_t>(on);
    if (on == 0) {
        g_asked &= static_cast<uint8_t>(~bit_of(s.decoder));
        search_drop(s.decoder);
        stream_control_send_cmd_connect_ndi_hx(static_cast<uint8_t>(s.decoder), "", false);
        s.connected = -1;
        s.count = s.page_count = s.page = 0;
        std::memset(&s.connected_source, 0, sizeof s.connected_source);
        std::memset(s.sources, 0, sizeof s.sources);
    }
    if (on == 1) {
        g_asked |= bit_of(s.decoder);
        ndi_source_refresh_request(1);
    }
}

int page_input_ndi_decoder_enabled(int decoder) {
    return state_of(decoder).enabled;
}

void page_input_ndi_decoder_list_update(const uint8_t* payload, size_t length) {
    const bool active = screen_active();
    // The instances that asked, else the one on the screen; a list nobody asked for while
    // another screen shows is dropped.
    const uint8_t to = g_asked ? g_asked : active ? bit_of(current().decoder) : 0;
    if (!to) return;
    for (int decoder = 0; decoder < 2; ++decoder) {
        if (!(to & bit_of(decoder))) continue;
        NdiDecoderPageState& s = state_of(decoder);
        s.count = ndi_source_list_parse(payload, length, s.sources);
        s.page_count = page_count_of(s.count);
        if (s.page >= s.page_count) s.page = 0;
    }
    // The engine's one search has answered: every search waiting on it ends.
    g_asked = 0;
    g_searching = 0;
    soft_timer_stop(search_timeout);
    if (!active) return;
    search_end_show();
    list_display();
    page_display();
}

// Once a second while the screen shows: the engine asked what the chosen source gives, and the
// rows drawn with its last answer (a source lost mid-stream says so on its row).
static void status_timer_cb(lv_timer_t*) {
    if (!screen_active()) return;
    const NdiDecoderPageState& s = current();
    if (!s.enabled || s.connected < 0) return;
    engine_status_query();
    if (!current_searching()) list_display();
}

void page_ndi_decoder_screen_loaded() {
    g_cur = &state_of(page_input_current_input_get() == 5 ? 1 : 0);
    ScreenSet* u = ndi_ui();
    for (lv_obj_t* o :
         {u->ndi_decoder_enable_btn, u->ndi_decoder_search_btn, u->ndi_decoder_page_btn,
          u->ndi_decoder_back_btn, u->ndi_decoder_row_1_btn, u->ndi_decoder_row_2_btn,
          u->ndi_decoder_row_3_btn, u->ndi_decoder_row_4_btn})
        if (o) gui_style_focus_ring(o);
    for (int r = 0; r < kRows; ++r)
        if (lv_obj_t* row = row_btn(r))
            lv_obj_set_style_bg_color(row, lv_color_hex(kCheckedBg),
                                      LV_PART_MAIN | LV_STATE_CHECKED);
    group_set();
    page_ndi_decoder_refresh();
    // Back on the screen while its search still waits: the spinner, not an empty list.
    if (current_searching()) search_show();
    if (!g_status_timer)
        g_status_timer = lv_timer_create(status_timer_cb, kNdiStatusPeriodMs, nullptr);
    else
        lv_timer_resume(g_status_timer);
    lv_timer_ready(g_status_timer);
}

void page_ndi_decoder_refresh() {
    ScreenSet* u = ndi_ui();
    show(u->ndi_decoder_search_cont, false);
    show(u->ndi_decoder_list_cont, false);
    page_ndi_decoder_page_count_set(current().count);
    page_display();
    enable_display();
    list_display();
}

NdiDecoderPageState& page_ndi_decoder_current_state() {
    return current();
}

void page_ndi_decoder_page_count_set(int32_t count) {
    current().page_count = page_count_of(count);
}

void page_ndi_decoder_screen_unloaded() {
    current().page = 0;
    if (g_status_timer) lv_timer_pause(g_status_timer);
}

void page_ndi_decoder_enable_switch(int on) {
    NdiDecoderPageState& s = current();
    const bool searching = current_searching();
    page_input_ndi_decoder_enable_set(s.decoder, on);
    std::printf("---page_input_ndi_decoder_update_enable_ui %d \r\n", s.decoder);
    enable_display();
    if (searching) {
        search_drop(s.decoder);
        search_end_show();
    }
    list_display();
    page_display();
}

void page_ndi_decoder_enable_toggle() {
    page_ndi_decoder_enable_switch(current().enabled ? 0 : 1);
}

void page_ndi_decoder_search() {
    if (current_searching()) return;
    if (!current().enabled) page_ndi_decoder_enable_switch(1);
    search_show();
    // A search of the other instance already waits on the engine's one search, which answers
    // this request too: its time-out stands.
    if (!g_searching) soft_timer_start(search_timeout, kNdiSearchTimeoutMs);
    const uint8_t bit = bit_of(current().decoder);
    g_searching |= bit;
    g_asked |= bit;
    ndi_source_refresh_request(1);
}

void page_ndi_decoder_next_page() {
    NdiDecoderPageState& s = current();
    if (s.count <= 0) return;
    s.page = s.page + 1 < s.page_count ? s.page + 1 : 0;
    list_display();
    page_display();
}

void page_ndi_decoder_row_select(int row) {
    NdiDecoderPageState& s = current();
    if (!s.enabled || row < 0 || row >= kRows) return;
    const int index = row + 4 * s.page;
    // An empty row holds no source: connecting to it would ask the engine for a source named "".
    if (index >= s.count) return;
    if (s.connected >= 0)
        stream_control_send_cmd_connect_ndi_hx(static_cast<uint8_t>(s.decoder),
                                               s.connected_source.name, false);
    s.connected = index;
    std::printf("---set input ndi src ui id =%d,connect id =%d\r\n", row, s.connected);
    s.connected_source = s.sources[index];
    // The address goes with the name when another source listed has that name: the engine then
    // receives the one chosen, not the first of the name.
    stream_control_send_cmd_connect_ndi_hx(
        static_cast<uint8_t>(s.decoder), s.connected_source.name, true,
        ndi_source_name_shared(s.sources, s.count, index) ? s.connected_source.address : "");
    list_display();
}

void page_ndi_decoder_engine_tell(bool reset) {
    for (int decoder = 0; decoder < 2; ++decoder) {
        NdiDecoderPageState& s = state_of(decoder);
        if (reset) {
            // The decoders' states went back to off: the engine releases what it receives.
            search_drop(decoder);
            instance_clear(s, decoder);
            stream_control_send_cmd_connect_ndi_hx(static_cast<uint8_t>(decoder), "", false);
            continue;
        }
        // Only a source the engine reports it does not receive (one started again lost it).
        if (!s.enabled || s.connected < 0 || engine_ndi_input_status(decoder) != "off") continue;
        std::printf("NDI decoder %d receives again: %s\n", decoder, s.connected_source.name);
        const bool shared =
            s.connected < s.count && ndi_source_name_shared(s.sources, s.count, s.connected);
        stream_control_send_cmd_connect_ndi_hx(static_cast<uint8_t>(decoder),
                                               s.connected_source.name, true,
                                               shared ? s.connected_source.address : "");
    }
    g_asked = reset ? 0 : g_asked;
}

const NdiDecoderPageState& page_ndi_decoder_state(int decoder) {
    return state_of(decoder);
}

bool page_ndi_decoder_searching() {
    return g_searching != 0;
}

void page_ndi_decoder_reset() {
    states_ensure();
    instance_clear(g_states[0], 0);
    instance_clear(g_states[1], 1);
    g_cur = nullptr;
    g_asked = 0;
    g_searching = 0;
    soft_timer_stop(search_timeout);
    g_status_timer = nullptr;  // went with the toolkit that held it
}
