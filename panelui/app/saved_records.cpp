/*
 * Lists the settings records in one place so that saving treats them alike: the pass tries each in
 * turn and counts failures, without stopping at the first.
 */
#include "panelui/app/saved_records.h"

#include "panelui/mixer/audio_board_setting.h"
#include "panelui/network/camera_control.h"
#include "panelui/settings/settings_store.h"

std::vector<SavedRecord> saved_records() {
    return {settings_saved_record(), user_pref_saved_record(), dev_info_saved_record(),
            audio_board_saved_record(), camera_saved_record()};
}

int saved_records_save_pending() {
    int failed = 0;
    for (const SavedRecord& record : saved_records())
        if (!saved_record_save_pending(record)) ++failed;
    return failed;
}
