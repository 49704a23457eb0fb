// The periodic auto-save of UserSetting, run once per main-loop pass.
//
// Nothing is saved in the first 15 s after start-up is done, nor while a panel key or encoder
// event is less than 2 s old. Then, once per interval (UserSetting byte 400; 0 switches the whole
// auto-save off), bytes 10-1683 are compared with the shadow copy and the record is written when
// any differ, as is every other record whose changed mark is set (saved_records.h: the audio-effect
// board and camera-control files, UserPref and devInfo after a failed save). A mark is cleared only
// by a successful write, so a failed write is tried again at the next interval.
#pragma once

void auto_save_tick();
// The program stops: the settings record is written now when it changed, and every record whose
// mark is set, unless start-up has not settled yet (the record may still be filling from the mixer)
// or the auto-save is off.
void auto_save_on_stop();

// Tests: the start-up gate back to its first state.
void auto_save_reset();
