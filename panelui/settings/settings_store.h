// Loading and saving the settings records (save0.sav, UserPref.sav, devInfo_0.sav).
#pragma once

#include <cstddef>

#include "panelui/runtime/settings_records.h"
#include "panelui/settings/save_mark.h"

// Start-up load: UserPref, devInfo, UserSetting slot 0, then the auto-save's shadow copy.
void settings_load_all();

// Loads save<slot>.sav; a missing or foreign record is reset to its defaults and written back.
void settings_load(int slot);
// Reads save<slot>.sav into UserSetting as it is, with no identity or marker check and nothing
// written back (nothing in the program uses it yet); the bytes read.
size_t settings_load_unchecked(int slot);
// Writes save<slot>.sav whole; 1 written, 0 failed. Each save of a record (save0.sav, UserPref,
// devInfo) marks it and only a successful write clears the mark (save_mark.h): a failed one is
// written again by the auto-save.
int settings_save(int slot);

// The UserPref record, loaded first when its identifying word does not match.
UserPref* user_pref_get();
void user_pref_load();
int user_pref_save();
// Stores the language byte and saves the file.
int user_pref_language_set(int lang);

// Loads devInfo_0.sav; a foreign record is corrected in memory only, keeping its serial.
void dev_info_load();
int dev_info_save();

// The records' files, marks and writes, for the auto-save's walk of every record.
SavedRecord settings_saved_record();
SavedRecord user_pref_saved_record();
SavedRecord dev_info_saved_record();
