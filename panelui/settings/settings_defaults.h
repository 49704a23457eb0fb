// Defaults of the settings records.
//
// Every default starts from an all-zero record, so bytes without a meaning are zero and a
// defaults file is the same every time.
#pragma once

// UserSetting to its defaults (also refreshes the working copy); does not write the file.
void settings_defaults();
// UserPref to its defaults, every byte of it.
void user_pref_defaults();

// Layer slot 0-3 of the program view shows video input 0-5 whole, scaled to the whole output.
void view_layer_defaults(int slot, int input);
// The output timing slots at the default format and the output adjustment entries at theirs.
void output_defaults();
// The four output windows cover the current output size.
void output_windows_reset();
// The audio inputs, mix mask, source selections, mutes and volumes.
void audio_defaults();

// Defaults that nothing in the program applies yet:
// program-view layer slot 0-3 with byte +26 at 0 and word +28 at 50 (other slots ignored);
void pgm_view_layer_slot_reset(int slot);
// the output scaler block (byte 488): 100 at 488, 1000 at 510, the rest 0;
void output_scaler_defaults();
// the clock fields at 1 January 2026 00:00:00 (byte 1410 = 4), and the same with the clock flag
// (byte 1414) from `flag` and time sync (byte 1415) on.
void clock_fields_default();
void clock_fields_default_with_flag(int flag);
