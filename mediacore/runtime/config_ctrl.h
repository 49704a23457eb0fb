// The engine's common settings, kept as compact JSON in "common.json" on the SD card.
//
// `config_ctrl` is created and loaded by main before any other thread starts. Afterwards the
// command thread is the only writer; other threads read single numbers and flags, which are atomic
// so that a read never tears. The URL texts belong to the command thread alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct cfg_common_t {
    std::atomic<int32_t> wight{3840};  // key "wight": width of the main video
    std::atomic<int32_t> height{2160};
    std::atomic<int32_t> fps{60};
    std::atomic<int32_t> BitRate{16384};  // kbit/s
    std::atomic<int32_t> display_mode{0};
    std::atomic<bool> mp4v2_switch{false};
    std::atomic<bool> rtmp_switch{false};
    std::atomic<bool> ndi_switch{false};
    std::atomic<bool> audio_mute{false};
    std::string rtmp1_url;
    std::string rtmp2_url;
    std::string rtmp3_url;
    std::string rtmp4_url;
};

// One entry of "rtmp.json".
struct RtmpEntry {
    std::string url;
    std::string rtmp;
    std::string flv;
    std::string m3u8;
    std::string desc;
    bool defaultZelRtmp = false;
    bool enable = false;
};

class config_ctrl {
  public:
    static constexpr int kRtmpEntries = 4;

    // The one object, created on first use (also when two threads ask at once); never deleted.
    static config_ctrl* instance();

    config_ctrl() = default;
    ~config_ctrl() = default;
    config_ctrl(const config_ctrl&) = delete;
    config_ctrl& operator=(const config_ctrl&) = delete;

    // Prints "config_ctrl init", makes sure the config folder exists and loads "common.json".
    void init();

    // Every field of cfg_common back to its default.
    void set_defaults();

    cfg_common_t cfg_common;
    RtmpEntry rtmp_entries[kRtmpEntries];
};

// Where the files live (resolved below the device root).
std::string config_folder_path();
std::string common_json_path();
std::string rtmp_json_path();

// Creates the folder (one level) when it cannot be opened as a directory; off the device with
// every missing parent below the device root.
void ensure_folder(const std::string& folder);

// Reads "common.json" into cfg; a missing, empty or broken file gives the defaults and is written
// again with them. A video size, rate or bit rate that no encode channel takes is replaced by its
// default with one log line (the file itself is left as it is until the next change).
void load_common(config_ctrl& cfg);

// Writes cfg_common to "common.json": 0, or -1 when the file cannot be written (the values in
// memory stay as they are). The file is replaced whole or not at all.
int save_common(const config_ctrl& cfg);
int save_common();

// The compact JSON text of the file.
std::string common_json_text(const cfg_common_t& common);

// A push URL for printing: the last path element (which carries the stream key) masked.
std::string mask_url_key(const std::string& url);

// "rtmp.json": four entries (no caller in the engine).
void load_rtmp(config_ctrl& cfg);
int save_rtmp(const config_ctrl& cfg);
