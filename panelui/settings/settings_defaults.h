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
// The four output windows cover the current output size.
void output_windows_reset();
// The audio inputs, mix mask, source selections, mutes and volumes.
void audio_defaults();
