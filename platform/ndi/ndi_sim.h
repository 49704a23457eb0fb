// Looking at the in-process NDI network (tests, tools and benchmarks).
//
// Besides the senders, folders below `<device root>/var/ndi/sources/` are sources that finders
// list and receivers replay (ndi_sim_sources.h describes the files).
//
// Every call of ndi_lib.h is recorded with copies of what it was given (the newest
// `set_kept_calls` records are kept; the counters count all). The asynchronous video send is
// checked against its contract: the blocks of call n are checksummed and read again at call n+1,
// at the flush (null frame) and at the destroy; a block that changed or was freed meanwhile is a
// recorded violation, as are malformed compressed headers and scatter lists.
//
// Dump of every sender, fresh at each create, below `<device root>/tmp/ndi-send/<source name>/`:
//   video.h264  the video blocks after the header (extra data of key units first), as received
//   audio.aac   each AAC frame behind an ADTS header built from its extra data
//   calls.log   one line per call, starting with the function name; the flush reads
//               "NDIlib_send_send_video_scatter_async null"
// Each file stops growing at PEMO_DUMP_MAX_MB megabytes (default 512).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ndi_sim {

struct CallRecord {
    std::string function;  // e.g. "NDIlib_send_send_video_scatter_async"
    std::string source;    // the sender's name ("" for calls without a sender)
    bool null_frame = false;
    // Compressed sends: the parsed header (zero when absent) and the blocks after it.
    uint32_t fourcc = 0;
    int64_t pts = 0, dts = 0;
    uint32_t flags = 0;
    uint32_t data_size = 0, extra_size = 0;
    std::vector<uint8_t> data, extra;
    int block_count = 0;                 // blocks before the null block
    const void* header_block = nullptr;  // where the blocks were (send records in use)
    const void* data_block = nullptr;
    // Frame descriptions.
    int xres = 0, yres = 0, frame_rate_n = 0, frame_rate_d = 0;
    int64_t timecode = 0;
    int sample_rate = 0, channels = 0, samples = 0;
    uint32_t frame_fourcc = 0;
    // Creation records.
    bool clock_video = false, clock_audio = false;
    bool groups_null = true;
    std::string config;
};

// Forgets every record, violation, source and counter, and the forced failures.
void reset();
// Number of newest call records kept with copies (default 4096; 0 keeps none).
void set_kept_calls(size_t count);
std::vector<CallRecord> calls();
std::vector<CallRecord> calls_of(const std::string& function);
std::vector<std::string> violations();
uint64_t call_count(const std::string& function);

// While held, sender creations and video and audio sends wait inside the call (a stalled
// network); `held_calls` counts the calls waiting now.
void set_hold(bool held);
int held_calls();
// The next `count` sender creations answer null.
void force_null_create(int count);
// The next `count` finder creations (receiver creations) answer null.
void force_null_finder(int count);
void force_null_receiver(int count);
// A muted folder source serves silent audio.
void set_source_mute(const std::string& name, bool muted);
// Senders alive now, and the most ever alive at once since the last reset.
int live_senders();
int most_live_senders();
// The initialisation answers false while set.
void set_library_missing(bool missing);
// Folder of a source's dump (below the current device root).
std::string dump_folder(const std::string& source_name);
// Waits (up to `timeout_ms`) until `count` calls of `function` were made; true when they were.
bool wait_for_calls(const std::string& function, uint64_t count, int timeout_ms);

}  // namespace ndi_sim
