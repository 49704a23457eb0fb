// The stream address store: the device's stream name, two tables of four push URL slots (the
// first filled from a USB disk's rtmp.ini, the second by the cloud), two play URLs, six stream
// settings and a changed flag. The cloud code stores its addresses here (stream_addrs_set);
// nothing reads the store yet. Every call may come from any thread (one lock).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kStreamUrlSlots = 4;
constexpr size_t kStreamUrlSize = 1024;  // a slot's text holds 1023 characters
constexpr int kStreamSettings = 6;
constexpr uint32_t kStreamChangedHoldMs = 500;
constexpr uint32_t kStreamWatchStartMs = 10000;
constexpr uint32_t kStreamWatchPeriodMs = 100;
constexpr const char* kStreamIniUsb = "/mnt/udisk/rtmp.ini";
constexpr const char* kStreamIniDevice = "/usr/bin/rtmp.ini";

struct StreamUrlSlot {
    std::string url = "rtmp://";
    uint8_t in_use = 0;
    uint8_t flag = 0;
};

struct StreamAddrs {
    std::string name = "pemo_dax";
    std::array<StreamUrlSlot, kStreamUrlSlots> local;  // table 0: from rtmp.ini
    std::array<StreamUrlSlot, kStreamUrlSlots> cloud;  // table 1: slot 0 is the cloud's push URL
    std::string play_url_1 = "https://";
    std::string play_url_2 = "https://";
    std::array<int32_t, kStreamSettings> settings = {0, 0, 8000, 1, 100, 850};
    bool changed = false;
};

// The cloud's addresses: the push URL into slot 0 of the cloud table, marked in use ("rtmp://"
// when shorter than 8 characters), the play URLs ("https://" when shorter than 9 characters); sets
// the changed flag.
void stream_addrs_set(const char* push_url, const char* play_url_1, const char* play_url_2);
// A copy of the whole store.
StreamAddrs stream_addrs_get();

// Every slot "rtmp://", play URLs "https://", settings at their defaults; then a watcher thread
// that, from 10 s on, clears the changed flag once it has been set for 500 ms (checked every
// 100 ms) until stream_addrs_stop. A second init while the watcher runs only resets the store.
void stream_addrs_init();
void stream_addrs_stop();
bool stream_addrs_watching();
// The watcher's step at `now` (ms): clears a changed flag raised at least 500 ms before.
void stream_addrs_watch_step(uint32_t now);

// Slot access: table 0 (local) or 1 (cloud), slot 0-3. The setter marks the store changed; false
// for a bad table or slot or a text of 1024 characters or more (nothing changes).
bool stream_addrs_url_set(int table, int slot, const std::string& url, bool in_use);
std::string stream_addrs_url_get(int table, int slot);  // empty for a bad index
bool stream_addrs_url_in_use(int table, int slot);
// Settings 0-5 (defaults 0, 0, 8000, 1, 100, 850): the setter marks the store changed; false for
// a bad index. The getter answers -1 for a bad index.
bool stream_addrs_setting_set(int index, int32_t value);
int32_t stream_addrs_setting_get(int index);

// Takes up to two new URLs (lines of at least 7 characters without their line ends, not yet in
// either table) from the USB disk's rtmp.ini into free slots of the local table (a free slot holds
// 7 characters or fewer), then rewrites the device's rtmp.ini with every URL of more than 7
// characters of both tables, one per line. Both paths lie below the device root. Answers the
// number of URLs taken, or -1 when the USB file cannot be opened ("open rtmp set file wrong") or
// the device file cannot be written ("Failed to open file").
int stream_addrs_sync_file();
