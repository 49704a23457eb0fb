// The output page's disk part: the disk watch, remaining recording time, the Disk Info and Disk
// Format pop-ups.
#include <cinttypes>
#include <cstdio>
#include <initializer_list>

#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_output_state.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/video/output_format_codes.h"

namespace {

// Entries of the settings' encode table that the recording-time estimate reads: indexes 0 to 6.
constexpr int kRecordChannelCount = 7;

// Hides the four sub-page panels along with the pop-ups, so whatever is shown next stands alone.
// The REC notice is in the list too, because it would otherwise stay over the new pop-up.
void popups_hide() {
    ScreenSet* ui = output_ui::ui();
    for (lv_obj_t* p : {ui->output_format_cont, ui->output_stream_cont, ui->output_record_cont,
                        ui->output_test_pattern_cont, ui->output_bitrate_cont, ui->output_mode_cont,
                        ui->output_disk_info_cont, ui->output_config_cont,
                        ui->output_disk_format_cont, ui->output_rec_notice_cont})
        output_ui::show(p, false);
}

// Remembers from_row so that page_output_back_to_menu can put the focus back on it. At menu level
// the current item gets the selected look first, as no click on the menu has given it that. The
// focus group is left to the caller, which has to set one for the pop-up.
void popup_open(lv_obj_t* from_row, lv_obj_t* popup) {
    OutputPageState& st = output_state();
    if (!st.in_subpage) output_ui::style_selected(st.current_item);
    st.return_focus = from_row;
    popups_hide();
    output_ui::show(popup, true);
}

}  // namespace

// The table is refreshed before the entry is read, so the estimate uses the current free space. A
// missing or invalid entry counts as 0 KiB free and gives 0 minutes.
uint64_t page_output_remaining_minutes() {
    disk_table_refresh();
    const auto entry = disk_entry_get(0);
    return record_minutes_left(entry && entry->valid ? entry->free_kib : 0);
}

uint64_t record_minutes_left(uint64_t free_kib) {
    const UserSetting* s = settings_get();
    // Channel 0 counts whether or not it is enabled; the loop adds channels 1 to 6 only when their
    // enabled flag is set.
    uint64_t kbps = bitrate_kbps_of_index(static_cast<int>(s->encode[0].bitrate_choice));
    for (int i = 1; i < kRecordChannelCount; ++i)
        if (s->encode[i].enabled)
            kbps += bitrate_kbps_of_index(static_cast<int>(s->encode[i].bitrate_choice));
    // Guards the division below when the chosen bit rates add up to nothing.
    if (kbps == 0) return 0;
    // KiB times 8 gives kilobits, and dividing by 60 first leaves the rate one minute could use up
    // the space at. 1048576 KiB at a sum of 8000 kbps: 8388608 / 60 = 139810, then / 8000 = 17
    // minutes, rounded down.
    return (free_kib * 8 / 60) / kbps;
}

void page_output_disk_status_show() {
    ScreenSet* ui = output_ui::ui();
    lv_obj_t* widgets[] = {ui->output_record_status_btn, ui->output_disk_info_btn,
                           ui->output_disk_format_btn};
    if (disk_valid(0)) {
        char t[48];
        const uint64_t minutes = page_output_remaining_minutes();
        std::snprintf(t, sizeof t, "%" PRIu64 " min", minutes);
        std::printf("%s\n", t);
        output_ui::text(ui->output_disk_state_label, t);
        output_ui::image(ui->output_disk_img, &img_output_usb_green);
        // Off restores both the red image and the label. On changes just the image and leaves the
        // label's text alone, and any other state leaves both as they were.
        if (record_state_get() == IndicatorState::On) {
            output_ui::image(ui->output_record_state_img, &img_output_record_stop);
        } else if (record_state_get() == IndicatorState::Off) {
            output_ui::image(ui->output_record_state_img, &img_output_record_red);
            output_ui::text(ui->output_record_state_label, lang_text(38));
        }
        for (lv_obj_t* w : widgets)
            output_ui::disabled(w, false);
    } else {
        // Without a valid disk the REC state is not looked at: the label returns to its idle text,
        // and the status, Disk Info and Disk Format rows are disabled.
        output_ui::text(ui->output_disk_state_label, lang_text(40));
        output_ui::text(ui->output_record_state_label, lang_text(38));
        output_ui::image(ui->output_disk_img, &img_output_usb_white);
        output_ui::image(ui->output_record_state_img, &img_output_record_grey);
        for (lv_obj_t* w : widgets)
            output_ui::disabled(w, true);
    }
}

void page_output_disk_info_open() {
    ScreenSet* ui = output_ui::ui();
    popup_open(ui->output_disk_info_btn, ui->output_disk_info_cont);
    page_output_group_set(OutputGroup::DiskInfo);
    char t[96];
    // disk_valid is asked first, and the entry's own flag is tested again below, so either one
    // failing leads to the zero display.
    const auto entry = disk_valid(0) ? disk_entry_get(0) : std::nullopt;
    if (entry && entry->valid) {
        std::snprintf(t, sizeof t, "%s %" PRIu64 " %s", lang_text(41),
                      page_output_remaining_minutes(), lang_text(53));
        output_ui::text(ui->output_remaining_label, t);
        const uint64_t total = entry->total_kib, free_kib = entry->free_kib;
        // Share of the disk in use, rounded down: total 1000 and free 250 give 750 * 100 / 1000 =
        // 75. A total of 0 yields 0 instead of a division by zero.
        const int32_t used_pct = total ? static_cast<int32_t>((total - free_kib) * 100 / total) : 0;
        if (ui->output_disk_usage_bar)
            lv_bar_set_value(ui->output_disk_usage_bar, used_pct, LV_ANIM_OFF);
        // KiB divided twice by 1024 is GiB, so 15728640 KiB reads "15.00G". Both figures come from
        // the same entry and therefore add up to its total.
        const double free_g = static_cast<double>(free_kib) / 1024 / 1024;
        const double used_g = static_cast<double>(total - free_kib) / 1024 / 1024;
        std::snprintf(t, sizeof t, "%.2fG", free_g);
        output_ui::text(ui->output_free_label, t);
        std::printf("free: %.2fG\r\n", free_g);
        std::snprintf(t, sizeof t, "%.2fG", used_g);
        output_ui::text(ui->output_used_label, t);
        std::printf("used: %.2fG\r\n", used_g);
    } else {
        // Every field is written here as well, so the figures of a disk shown earlier do not
        // remain.
        output_ui::text(ui->output_free_label, "0.0G");
        output_ui::text(ui->output_used_label, "0.0G");
        if (ui->output_disk_usage_bar) lv_bar_set_value(ui->output_disk_usage_bar, 0, LV_ANIM_OFF);
        std::snprintf(t, sizeof t, "%s 0 %s", lang_text(41), lang_text(56));
        output_ui::text(ui->output_remaining_label, t);
    }
}

void page_output_disk_format_open() {
    ScreenSet* ui = output_ui::ui();
    popup_open(ui->output_disk_format_btn, ui->output_disk_format_cont);
    page_output_disk_format_text(DiskFormatText::Question);
    // Undoes what an earlier format left behind: page_output_disk_format_start disables these two
    // buttons and page_output_disk_format_run hides them.
    for (lv_obj_t* b : {ui->output_disk_format_yes_btn, ui->output_disk_format_no_btn}) {
        output_ui::disabled(b, false);
        output_ui::show(b, true);
    }
    lv_obj_t* group[] = {ui->output_disk_format_yes_btn, ui->output_disk_format_no_btn,
                         ui->output_disk_format_back_btn};
    output_ui::group_set(group, 3);
}

void page_output_disk_format_start() {
    ScreenSet* ui = output_ui::ui();
    // The disk may have gone while the question was on screen; the pop-up then closes to the
    // sub-page it came from.
    if (!disk_valid(0)) {
        page_output_back_to_menu();
        return;
    }
    // Formatting under a running recording would destroy the file being written.
    if (record_state_get() != IndicatorState::Off) {
        // The buttons stay enabled here, so Yes can be pressed again once the REC indicator is
        // off.
        output_ui::text(ui->output_disk_format_msg_label, lang_text(169));
        return;
    }
    page_output_disk_format_text(DiskFormatText::Formatting);
    // Yes and No are disabled until the timer has run, which keeps a second press from starting
    // another format.
    output_ui::disabled(ui->output_disk_format_yes_btn, true);
    output_ui::disabled(ui->output_disk_format_no_btn, true);
    // Formatting from a timer lets this handler return first, so the GUI can draw the Formatting
    // text before disk_format takes the thread.
    soft_timer_start(page_output_disk_format_run, kDiskFormatDelayMs);
}

void page_output_disk_format_run() {
    ScreenSet* ui = output_ui::ui();
    // Checked again because a recording may have started during the delay since
    // page_output_disk_format_start.
    if (record_state_get() != IndicatorState::Off) {
        output_ui::text(ui->output_disk_format_msg_label, lang_text(169));
    } else {
        disk_format();
        page_output_disk_format_text(DiskFormatText::Finished);
    }
    // Both outcomes hide Yes and No, leaving the back button as the way out;
    // page_output_disk_format_open shows them again.
    for (lv_obj_t* b : {ui->output_disk_format_yes_btn, ui->output_disk_format_no_btn}) {
        output_ui::disabled(b, false);
        output_ui::show(b, false);
    }
}

void page_output_disk_format_text(DiskFormatText kind) {
    // Texts 35 to 37 follow the kinds' order.
    const int id = 35 + static_cast<int>(kind);
    output_ui::text(output_ui::ui()->output_disk_format_msg_label, lang_text(id));
}
