// Every settings record the control program keeps in a file, with its changed mark
// (save_mark.h): save0.sav, UserPref.sav, devInfo_0.sav, AudioBoardSetting.sav and the camera
// file. Whoever saves a record (a page, the remote, the factory reset, the auto-save) marks it and
// only a successful write clears the mark, so the auto-save writes again every record whose last
// write failed.
#pragma once

#include <vector>

#include "panelui/settings/save_mark.h"

std::vector<SavedRecord> saved_records();

// Writes every record whose mark is set; the number of writes that failed (their marks stay).
int saved_records_save_pending();
