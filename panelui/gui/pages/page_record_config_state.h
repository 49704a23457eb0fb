// The record configuration page's state and the channel helpers its parts share. Main thread.
#pragma once

#include "lvgl.h"
#include "panelui/gui/pages/page_record_config.h"
#include "panelui/gui/pages/page_record_config_fit.h"
#include "panelui/runtime/settings_records.h"

struct RecordConfigState {
    int page = 0;                     // channel whose menu is open
    lv_obj_t* saved_focus = nullptr;  // row focused when the list is shown again
    int allowed[kRecordConfigChannels] = {1, 0, 0, 0, 0, 0, 0};
    RecordFit candidates[6] = {{127, 0, 0, 0}, {127, 0, 0, 0}, {127, 0, 0, 0},
                               {127, 0, 0, 0}, {127, 0, 0, 0}, {127, 0, 0, 0}};
};

RecordConfigState& record_config_state();
// The seven entries of the settings record.
EncodeChannelConfig* record_config_channels();
// Input channel ch (1-6) fitted to a level of units.
RecordFit record_config_fit(int ch, int level);
// Units of a channel's format, and what it spends of the budget (0 for an input switched off).
int record_config_units(int ch);
int record_config_units_spent(int ch);
