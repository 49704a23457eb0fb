// The clock operations of the date and time panel that the time-sync thread runs: the system
// clock set from the settings' clock fields, the automatic set from an HTTP time service, and
// the clock fields read back from the system clock.
//
// The device's clock holds local wall time: UTC plus the offset of the zone stored in UserPref
// (index - 12 hours). The time service's host and port are settings (PEMO_TIME_HOST, no default:
// without it nothing is fetched; port host::port(80)). Its answer is not authenticated, so a time
// before this program was built or after 2100 is refused and the clock stays.
//
// Thread: time_start_apply and time_sync_http run on the time-sync thread (and the apply step on
// the main thread); the clock fields are single bytes and one aligned word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

int page_timer_setting_apply_time();
// The clock at start, given the clock's time `now`: set from the clock fields only when it stands
// before the date they hold (no clock source set it since power came). A restart of this program on
// a running appliance keeps the clock the time service or the panel set. Said in the story either
// way. 1 set, 0 kept, -1 failed (the clock stays).
int time_start_apply(time_t now);
// 1 set, 0 already synced since the last edit, -1 failed (clock unchanged).
int time_sync_http();
void time_fields_from_clock();
// The synced flag: cleared by every edit of the clock fields, the year or Auto.
void time_synced_clear();
bool time_synced_get();

// The answer's "t" value (milliseconds since the epoch, as a string) in seconds; false when the
// key is missing or its value is no number.
bool time_answer_parse(const char* text, size_t length, int64_t* seconds);
// True for a UTC time from the build date of this program up to the end of 2100.
bool time_plausible(int64_t seconds);
// The time host setting ("" when none).
std::string time_host();

// Sets the clock from a broken-down local time (mktime, then the clock): 0, or -1 when the time
// cannot be represented or the clock cannot be set (the clock stays).
int time_clock_set_from_tm(tm* when);
// The clock from the network time daemon: "ntpd -gq" then "sync", through the command runner
// (recorded off the device); "sync" runs also when ntpd failed. 0 when both succeeded, else the
// first failing exit status.
int time_sync_ntpd();
// Seconds as hours, minutes and seconds (negative counts as 0).
void time_split_seconds(long long seconds, int* hours, int* minutes, int* secs);
// The local time as "%Y_%m_%d_%H_%M_%S" into `out` (at least 20 bytes); false when it does not
// fit or the time cannot be read.
bool time_stamp_text(char* out, size_t size);
