// The one in-memory instance of each settings record and the accessors every part of the control
// program reaches them through. Plain globals without a lock: written on the main thread only.
#pragma once

#include <cstdint>

#include "panelui/runtime/settings_records.h"

// The UserSetting record.
UserSetting* settings_get();
// The program view block (byte 1164); settings_pgm_view_get is a second name of it.
ViewSave* settings_view_get();
ViewSave* settings_pgm_view_get();
// The preset view block (byte 924).
ViewSave* settings_pst_view_get();
// The custom output format words (byte 908): width, height, rate, class.
CustomFormatWords* custom_format_get();
// Active width and height of output slot 0 (bytes 166 and 168).
uint16_t settings_output_width();
uint16_t settings_output_height();
// Source input of a program-view layer slot (0-3).
uint8_t* settings_pgm_layer_source_get(int slot);

// The auto-save's shadow copy, filled from UserSetting first when its identifying word is wrong.
UserSetting* settings_shadow_get();

// The preset view being edited; filled from the program view on the first call.
ViewWorkingCopy* view_working_copy_get();
// Copies the program view into the working copy again (factory reset, defaults).
void view_working_copy_reload();

// The UserPref record without loading it (user_pref_get loads a foreign record first).
UserPref* user_pref_record();
uint8_t user_pref_language_get();
// The four IPv4 address bytes of UserPref.
uint8_t* user_pref_ip_get();

devInfo* dev_info_get();
uint32_t dev_info_word_get();
void dev_info_word_set(uint32_t value);

// Answers 0 whatever the records hold; nothing calls it yet.
int settings_zero_answer();

// Tests: every record, the shadow and the working copy back to all zero, working copy unfilled.
void settings_records_clear();
