// The in-process NDI network's state, shared by its senders, its receiving side and its
// inspection functions. One Network per process; its lock guards everything in it except a
// sender's own dump files and contract state, which the sender's lock guards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ndi/ndi_lib.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/ndi/ndi_sim_aac.h"

namespace ndi_sim::detail {

// A scatter list longer than this without its null block is taken as unterminated.
constexpr int kMaxBlocks = 16;
constexpr size_t kScratchBytes = 64 * 1024;

struct PendingBlock {
    const uint8_t* data;
    size_t size;
    uint64_t sum;
};

struct Sender {
    std::string name;
    std::string config;
    bool clock_video = true, clock_audio = true;
    std::mutex lock;  // the video and audio threads share a handle
    FILE* video = nullptr;
    FILE* audio = nullptr;
    FILE* log = nullptr;
    uint64_t video_bytes = 0, audio_bytes = 0, log_bytes = 0;  // each capped
    std::vector<PendingBlock> pending;  // blocks of the last asynchronous call
    std::vector<uint8_t> scratch;
    // Last frames as sent, for frame synchronisers (guarded by the network lock).
    std::vector<uint8_t> last_video;
    NDIlib_video_frame_v2_t last_video_frame;
    int64_t video_serial = 0;
    std::vector<float> last_audio;  // planar
    int last_audio_rate = 0, last_audio_channels = 0, last_audio_samples = 0;
    // Compressed audio, decoded while a frame synchroniser listens (the decoder under the
    // sender's lock, the decoded samples under the network lock).
    AacDecoder aac;
    std::vector<float> aac_scratch;
    PcmRing aac_pcm;
    int id = 0;
};

// A source as finders list it: its name and its own address.
struct SourceEntry {
    std::string name, address;
    bool operator==(const SourceEntry& o) const { return name == o.name && address == o.address; }
    bool operator!=(const SourceEntry& o) const { return !(*this == o); }
};

struct Finder {
    std::vector<SourceEntry> seen;  // the list as last handed out
    std::vector<NDIlib_source_t> list;
};

struct Receiver {
    std::string source;
    std::string address;  // of the source connected to ("" when the caller gave none)
    int color_format = 0;
    bool status_told = false;  // the first capture after a connect tells of the connection
};

struct FrameSync {
    Receiver* receiver;
    uint64_t audio_cursor = 0;  // frames of a folder source's audio served so far
    std::chrono::steady_clock::time_point audio_started{};  // the first audio capture
    uint64_t aac_cursor = 0;  // position in the sender's decoded AAC (0: not started)
};

struct Network {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Sender*> senders;
    std::vector<FrameSync*> framesyncs;
    std::deque<CallRecord> records;
    size_t kept = 4096;
    std::map<std::string, uint64_t, std::less<>> counts;  // looked up without allocating
    std::vector<std::string> violations;
    int force_null = 0;
    int force_null_finder = 0, force_null_receiver = 0;
    int most_live = 0;
    int next_id = 0;
    bool library_missing = false;
    bool held = false;
    int waiting = 0;
};

Network& net();
// Calls take these without the network lock.
void count_call(std::string_view function);
void keep_record(CallRecord&& record);
// Keeps the record, or (records off) only counts the call without allocating.
void finish(CallRecord&& record, bool keep, const char* function);
bool keeping_copies();
void violation(const std::string& text);
// Waits while the network is held (set_hold).
void wait_while_held();
// With the network lock held.
Sender* find_sender_locked(const std::string& name);
// Whether a frame synchroniser receives the sender's source.
bool sender_listened_locked(const Sender& sender);
// Senders first, then folder sources; two of one name are listed each with its address.
std::vector<SourceEntry> source_entries_locked();
// Dump files.
std::string safe_folder_name(const char* name);
uint64_t dump_cap_bytes();
void make_folders(const std::string& path);

}  // namespace ndi_sim::detail
