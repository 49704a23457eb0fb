// The cloud JSON commands: E0 writes and E1 reads of the device's state, keyed by group and
// sub-code, answered through the remote answer path (by UDP to a PC on port 1000/2000, else
// published to the cloud). They run on the main thread from the remote-command poll and change
// the device only through zel_ops().
//
// A write is checked against the members it takes before anything changes (zel_members.h): one
// that is missing, of the wrong type or out of range refuses the request with code 1 and the
// reason in "msg", and changes nothing. Texts from the request are bounded; URLs with control
// characters or over 255 characters (the push URL rule) are refused; stream keys never reach the
// console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZelMember;

void process_zel_json_write(const char* text, size_t length);
void zel_json_get_device_info(const char* text, size_t length);
// One PTZ action on camera `channel`: status 1, 4, 8 or 16 starts, 0 or 2 stops; keys 2 and 5
// are one-shot on any of those statuses; keys above 14 and other statuses do nothing.
void zel_ptz_action(int channel, int key, int status);
// The PTZ action (PtzAction, zel_ops.h) of a key and status, -1 for none.
int zel_ptz_action_of(int key, int status);
// Key values 95-114 run the panel key action of key value - 54.
void zel_virtual_key(int key_value);

// "%02d:%02d:%02d" of a time since start-up below 363600000 ms, "%d:%02d:%02d" from there on.
std::string zel_powertime_text(uint32_t ms);

// The members each request row takes, reads and writes alike (a row without members takes none):
// what every request is checked against before it reads or changes anything. For the tests that
// walk every member of every row.
struct ZelRowMembers {
    uint8_t cmd;
    int group;
    int sub;
    const ZelMember* members;
    unsigned saves = 0;  // the saved records (ZelRecord bits) a write writes before its success
};
std::vector<ZelRowMembers> zel_row_members();
