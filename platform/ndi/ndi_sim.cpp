// The in-process NDI network: senders, finders, receivers and frame synchronisers of one process.
#include "platform/ndi/ndi_sim.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/host_paths.h"
#include "platform/ndi/ndi_lib.h"

#if defined(__SANITIZE_ADDRESS__)
#define NDI_SIM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The test sits in a nested #if because a preprocessor
// without that operator could not parse it as part of one longer condition.
#define NDI_SIM_ASAN 1
#endif
#endif
#ifdef NDI_SIM_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A scatter list longer than this without its null block is taken as unterminated.
constexpr int kMaxBlocks = 16;
// Size of each sender's checksum buffer. Blocks are read in pieces of at most this size, so a
// 150000-byte block takes three reads: 65536, 65536 and 18928 bytes.
constexpr size_t kScratchBytes = 64 * 1024;

// Remembers where a block of the last asynchronous call lies and what its bytes summed to. The
// memory still belongs to the caller; keeping a sum instead of a copy is enough to notice a
// change.
struct PendingBlock {
    const uint8_t* data;
    size_t size;
    uint64_t sum;
};

// One source on the network, handed out as the opaque send handle. Its own lock covers the files,
// the byte totals, the pending blocks and the scratch buffer, while the last frames fall under the
// network lock because frame synchronisers read them from other threads.
struct Sender {
    std::string name;
    std::string config;
    bool clock_video = true, clock_audio = true;
    std::mutex lock;  // the video and audio threads share a handle
    FILE* video = nullptr;
    FILE* audio = nullptr;
    FILE* log = nullptr;
    uint64_t video_bytes = 0, audio_bytes = 0;
    std::vector<PendingBlock> pending;  // blocks of the last asynchronous call
    std::vector<uint8_t> scratch;
    // Last frames as sent, for frame synchronisers (guarded by the network lock).
    std::vector<uint8_t> last_video;
    NDIlib_video_frame_v2_t last_video_frame;
    int64_t video_serial = 0;
    std::vector<float> last_audio;  // planar
    int last_audio_rate = 0, last_audio_channels = 0, last_audio_samples = 0;
    int id = 0;
};

// Holds the source list last handed out. The entries of `list` point into the strings of `names`
// and `addresses`, so those must not change while a caller still uses the list. `seen` is what the
// wait call compares the live names with.
struct Finder {
    std::vector<std::string> seen;
    std::vector<std::string> names, addresses;
    std::vector<NDIlib_source_t> list;
};

// Stores only the name of the wanted source. The sender is looked up at each capture, so a
// receiver may be connected before its source exists and picks up a source created again under the
// same name.
struct Receiver {
    std::string source;
};

// Borrows the receiver and reads its source name at each capture, so the receiver has to outlive
// the frame synchroniser.
struct FrameSync {
    Receiver* receiver;
};

// State shared by all handles in the process, guarded by `lock`. Where both locks are needed, a
// sender's lock is taken first and this one second; taking them the other way round could deadlock
// with a send in progress. `changed` serves every kind of waiter (held calls, finders, call
// counts), so changes that matter to them are announced with notify_all and each waiter tests its
// own condition.
struct Network {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Sender*> senders;
    std::deque<ndi_sim::CallRecord> records;
    size_t kept = 4096;
    std::map<std::string, uint64_t, std::less<>> counts;  // looked up without allocating
    std::vector<std::string> violations;
    int force_null = 0;
    int most_live = 0;
    int next_id = 0;
    bool library_missing = false;
    bool held = false;
    int waiting = 0;
};

// Created on first use and never deleted, so threads or static destructors that still make calls
// while the process exits find a live mutex.
Network& net() {
    static Network* const n = new Network();
    return *n;
}

// Takes the lowest byte first, so 0x34363248 reads "H264". The AAC code is the plain number 255
// and has no letters, hence its own case; unprintable bytes become '?' to keep the log readable.
std::string fourcc_text(uint32_t code) {
    if (code == kNdiFourccAac) return "AAC";
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// Turns a source name into one path component: "PC (Cam 1)" becomes "PC__Cam_1_". Dots are
// allowed, so "." and ".." need their own check, or the dump would land in the parent folders. An
// empty or null name becomes "_".
std::string safe_folder_name(const char* name) {
    std::string out = name ? name : "";
    for (char& c : out)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            c = '_';
    if (out.empty() || out == "." || out == "..") out = "_";
    return out;
}

// Limit for each dump file, read from the environment at each write. Text that is not a number
// gives 0 from atol and, like a negative value, falls back to 512 MB.
uint64_t dump_cap_bytes() {
    const char* text = std::getenv("PEMO_DUMP_MAX_MB");
    long mb = text ? std::atol(text) : 512;
    if (mb <= 0) mb = 512;
    return static_cast<uint64_t>(mb) * 1024 * 1024;
}

// Creates each parent in turn: "/tmp/a" makes "/tmp" and then "/tmp/a". Starting at 1 skips the
// leading slash. Results are ignored because a folder that already exists is the normal case.
void make_folders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0755);
}

// Blocks the calling thread while a test holds the network. The count goes up before the notify,
// so held_calls() shows the blocked call. Senders call this before taking their own lock;
// otherwise a held video call would also stop the audio thread and the destroy.
void wait_while_held() {
    Network& n = net();
    std::unique_lock<std::mutex> lock(n.lock);
    if (!n.held) return;
    ++n.waiting;
    n.changed.notify_all();
    n.changed.wait(lock, [&] { return !n.held; });
    --n.waiting;
}

// The caller holds the network lock. The map's transparent comparison finds a string_view
// directly, so a key string is built only the first time a function is seen.
void bump_locked(Network& n, std::string_view function) {
    auto it = n.counts.find(function);
    if (it == n.counts.end()) it = n.counts.emplace(std::string(function), 0).first;
    ++it->second;
}

void count_call(std::string_view function) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    bump_locked(n, function);
    n.changed.notify_all();
}

// Counts the call under the record's function name, then stores the record and drops the oldest
// ones beyond the limit. The count must come before the move, which may empty the name. The limit
// is tested again here since it can change after the caller looked at it.
void keep_record(ndi_sim::CallRecord&& record) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    bump_locked(n, record.function);
    if (n.kept > 0) {
        n.records.push_back(std::move(record));
        while (n.records.size() > n.kept)
            n.records.pop_front();
    }
    n.changed.notify_all();
}

bool keeping_copies();

// Keeps the record, or (records off) only counts the call without allocating.
void finish(ndi_sim::CallRecord&& record, bool keep, const char* function) {
    // The function name is passed separately because a record that will not be kept was never
    // given one.
    if (keep)
        keep_record(std::move(record));
    else
        count_call(function);
}

// Send calls ask this once at their start and use the answer throughout, so a record is either
// filled with strings and copies or left without them.
bool keeping_copies() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return n.kept > 0;
}

// Takes the network lock, which is not recursive, so it must not be called with that lock held.
// Holding a sender's lock is fine and is the usual case.
void violation(const std::string& text) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.violations.push_back(text);
    n.changed.notify_all();
}

// Checksums a block without trusting it: a block that was freed meanwhile is reported instead of
// read (AddressSanitizer's shadow, or the kernel's copy which fails on unmapped pages).
bool block_sum(const uint8_t* data, size_t size, std::vector<uint8_t>& scratch, uint64_t* sum) {
    uint64_t h = 1469598103934665603ull;
    // An empty block has nothing to read, so its pointer is not touched and may be anything.
    if (size == 0) {
        *sum = h;
        return true;
    }
#ifdef NDI_SIM_ASAN
    // Freed heap memory often stays mapped, so the kernel's copy would succeed on it. Under
    // AddressSanitizer the shadow memory tells such a block apart before it is read.
    if (__asan_region_is_poisoned(const_cast<uint8_t*>(data), size)) return false;
#endif
    size_t done = 0;
    while (done < size) {
        // The scratch buffer must not be empty, or this step would be 0 and the loop would not
        // advance. It gets its size when the sender is created.
        const size_t n = std::min(size - done, scratch.size());
        iovec local{scratch.data(), n};
        iovec remote{const_cast<uint8_t*>(data + done), n};
        // Reading our own process through the kernel turns an unmapped page into an error or a
        // short count instead of a crash. Either one ends in false below.
        const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
            std::memcpy(scratch.data(), data + done, n);  // no kernel copy here: trust the block
        } else if (got != static_cast<ssize_t>(n)) {
            return false;
        }
        // Each byte is mixed in and then multiplied, so the result depends on the order of the
        // bytes as well as their values. It carries over between pieces, which makes it
        // independent of the buffer size.
        for (size_t i = 0; i < n; ++i)
            h = (h ^ scratch[i]) * 1099511628211ull;
        done += n;
    }
    *sum = h;
    return true;
}

// Reads the previous asynchronous call's blocks again; they must be as they were.
void check_pending(Sender* s, const char* when) {
    // The caller holds the sender's lock, which guards both the list and the scratch buffer.
    // `when` completes the message, as in "changed before the next call".
    for (size_t i = 0; i < s->pending.size(); ++i) {
        const PendingBlock& b = s->pending[i];
        uint64_t sum = 0;
        if (!block_sum(b.data, b.size, s->scratch, &sum)) {
            violation(s->name + ": block " + std::to_string(i) + " of the last asynchronous " +
                      "video frame was freed before " + when);
        } else if (sum != b.sum) {
            violation(s->name + ": block " + std::to_string(i) + " of the last asynchronous " +
                      "video frame changed before " + when);
        }
    }
    // Each block is judged once. After this the caller is free to reuse the memory.
    s->pending.clear();
}

// Result of checking a scatter list. `count` and `sizes` can be filled while `ok` is false, so
// that a refused frame can still be logged; the block contents may be copied or written only when
// `ok` is true.
struct ParsedScatter {
    bool ok = false;
    int count = 0;
    const uint8_t* blocks[kMaxBlocks] = {};
    int sizes[kMaxBlocks] = {};
    NDIlib_compressed_packet_t header{};
};

// Checks a list against the layout header, data, optional extra, null. For 1000 data bytes and 30
// extra bytes the sizes must be 44, 1000, 30, 0, which gives a count of 3. A wrong version, a
// wrong FourCC or a size on the null block is reported but the frame is still used; the other
// problems return with `ok` false.
ParsedScatter parse_scatter(const std::string& name, const char* function,
                            const NDIlib_scatter_list_t* scatter, bool audio) {
    // Built only when something is wrong: the send path allocates nothing.
    auto who = [&] { return name + " " + function; };
    ParsedScatter p;
    if (!scatter || !scatter->p_data_blocks || !scatter->p_data_blocks_size) {
        violation(who() + ": frame without a scatter list");
        return p;
    }
    int n = 0;
    // The bound is tested before the pointer, so no entry past the sixteenth is read. As the null
    // block needs a place within those sixteen, a list can carry at most 15 blocks.
    while (n < kMaxBlocks && scatter->p_data_blocks[n]) {
        p.blocks[n] = scatter->p_data_blocks[n];
        p.sizes[n] = scatter->p_data_blocks_size[n];
        ++n;
    }
    if (n == kMaxBlocks) {
        violation(who() + ": scatter list without its null block");
        return p;
    }
    if (scatter->p_data_blocks_size[n] != 0) violation(who() + ": the null block has a size");
    p.count = n;
    if (n < 2 || p.sizes[0] != static_cast<int>(sizeof(NDIlib_compressed_packet_t))) {
        violation(who() + ": the first block is not a 44-byte header");
        return p;
    }
    // Copied rather than cast, as the caller's block need not be aligned for the header's 64-bit
    // fields. The size check above makes sure all 44 bytes are there.
    std::memcpy(&p.header, p.blocks[0], sizeof p.header);
    const NDIlib_compressed_packet_t& h = p.header;
    if (h.version != kNdiCompressedPacketVersion) violation(who() + ": header version is not 44");
    if (audio && h.fourCC != kNdiFourccAac) violation(who() + ": audio header FourCC is not 255");
    if (!audio && h.fourCC != kNdiFourccH264 && h.fourCC != kNdiFourccHevc)
        violation(who() + ": video header FourCC is not H264 or HEVC");
    // The sign is tested first, because a negative size would turn into a large unsigned number in
    // the comparison.
    if (p.sizes[1] < 0 || static_cast<uint32_t>(p.sizes[1]) != h.data_size) {
        violation(who() + ": data block size differs from the header's data size");
        return p;
    }
    const int extra_blocks = h.extra_data_size > 0 ? 1 : 0;
    if (n != 2 + extra_blocks ||
        (extra_blocks && static_cast<uint32_t>(p.sizes[2]) != h.extra_data_size)) {
        violation(who() + ": extra block does not match the header's extra size");
        return p;
    }
    for (int i = 0; i < n; ++i)
        if (p.sizes[i] < 0) {
            violation(who() + ": negative block size");
            return p;
        }
    p.ok = true;
    return p;
}

// A block that would pass the limit is left out whole instead of being cut. The flush lets a test
// read the file while the sender is still live. A file that could not be opened is skipped.
void write_capped(FILE* f, uint64_t& written, const void* data, size_t size) {
    if (!f || size == 0) return;
    if (written + size > dump_cap_bytes()) return;
    if (std::fwrite(data, 1, size, f) == size) written += size;
    std::fflush(f);
}

// ADTS header for one raw AAC frame, from the two-byte AudioSpecificConfig.
bool adts_header(const uint8_t* config, size_t frame_size, uint8_t out[7]) {
    // The configuration packs 5 bits of object type, 4 of frequency index and 4 of channels. For
    // 0x12 0x10 that gives object 2, index 4 and 2 channels. The caller has to make sure that two
    // bytes are present.
    const unsigned object = config[0] >> 3;
    const unsigned freq = ((config[0] & 7u) << 1) | (config[1] >> 7);
    const unsigned channels = (config[1] >> 3) & 0xF;
    const size_t len = frame_size + 7;
    // ADTS stores the object type less one in two bits and the length, its own 7 bytes included,
    // in 13 bits. That limits the types to 1 to 4 and the length to 8191. Index values above 12
    // name no frequency from the table.
    if (object < 1 || object > 4 || freq > 12 || len > 8191) return false;
    out[0] = 0xFF;
    out[1] = 0xF1;
    // For object 2, index 4, 2 channels and a 100-byte frame the length is 107, and bytes 2 to 6
    // come out as 0x50, 0x80, 0x0D, 0x7F and 0xFC. Channels and length are each split across byte
    // borders.
    out[2] = static_cast<uint8_t>(((object - 1) << 6) | (freq << 2) | (channels >> 2));
    out[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((len >> 11) & 3));
    out[4] = static_cast<uint8_t>((len >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>(((len & 7) << 5) | 0x1F);
    out[6] = 0xFC;
    return true;
}

// The attribute makes the compiler check the arguments against the format string, the second
// parameter, with the values starting at the third.
void log_line(Sender* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_line(Sender* s, const char* format, ...) {
    if (!s->log) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(s->log, format, args);
    va_end(args);
    std::fflush(s->log);
}

Sender* as_sender(NDIlib_send_instance_t handle) {
    return reinterpret_cast<Sender*>(handle);
}

void fill_video_record(ndi_sim::CallRecord& r, const NDIlib_video_frame_v2_t* frame) {
    if (!frame) return;
    r.xres = frame->xres;
    r.yres = frame->yres;
    r.frame_rate_n = frame->frame_rate_N;
    r.frame_rate_d = frame->frame_rate_D;
    r.timecode = frame->timecode;
    r.frame_fourcc = frame->FourCC;
}

// The block pointers are stored for comparing addresses only; the caller may have freed the memory
// by the time a test sees the record. The bytes themselves are copied only for a list that passed
// its checks and when records are kept.
void fill_from_scatter(ndi_sim::CallRecord& r, const ParsedScatter& p, bool copies) {
    r.block_count = p.count;
    r.header_block = p.blocks[0];
    r.data_block = p.blocks[1];
    r.fourcc = p.header.fourCC;
    r.pts = p.header.pts;
    r.dts = p.header.dts;
    r.flags = p.header.flags;
    r.data_size = p.header.data_size;
    r.extra_size = p.header.extra_data_size;
    if (!copies || !p.ok) return;
    r.data.assign(p.blocks[1], p.blocks[1] + p.sizes[1]);
    if (p.count > 2) r.extra.assign(p.blocks[2], p.blocks[2] + p.sizes[2]);
}

// Keeps the frame for frame synchronisers: header and blocks as one compressed frame.
void keep_last_video(Sender* s, const NDIlib_video_frame_v2_t* frame, const ParsedScatter& p) {
    // The frame and its bytes change together under the network lock, so a capture cannot see the
    // new size with the old data.
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    size_t total = 0;
    for (int i = 0; i < p.count; ++i)
        total += static_cast<size_t>(p.sizes[i]);
    s->last_video.resize(total);
    size_t at = 0;
    for (int i = 0; i < p.count; ++i) {
        std::memcpy(s->last_video.data() + at, p.blocks[i], static_cast<size_t>(p.sizes[i]));
        at += static_cast<size_t>(p.sizes[i]);
    }
    s->last_video_frame = *frame;
    // The copy describes the joined blocks and not the caller's frame: a 44-byte header with 1000
    // data and 30 extra bytes gives 1074 for both size and stride. The FourCC comes from the
    // packet header.
    s->last_video_frame.FourCC = p.header.fourCC;
    s->last_video_frame.data_size_in_bytes = static_cast<int>(total);
    s->last_video_frame.line_stride_in_bytes = static_cast<int>(total);
    ++s->video_serial;
}

// Common path of both scatter calls. It waits for a hold to end, checks the blocks of the previous
// asynchronous call, parses the list, writes the dump and keeps the frame for synchronisers. Only
// an asynchronous call then remembers its blocks, since they stay in use after the return. Refused
// frames are still logged, recorded and counted.
void send_compressed_video(NDIlib_send_instance_t handle, const NDIlib_video_frame_v2_t* frame,
                           const NDIlib_scatter_list_t* scatter, bool async) {
    const char* function =
        async ? "NDIlib_send_send_video_scatter_async" : "NDIlib_send_send_video_scatter";
    // The closing call with neither frame nor list does not wait, so a sender can be flushed while
    // the network is held.
    if (frame || scatter) wait_while_held();
    const bool keep = keeping_copies();
    Sender* s = as_sender(handle);
    ndi_sim::CallRecord r;
    if (keep) r.function = function;
    if (!s) {
        violation(std::string(function) + " on a null sender");
        finish(std::move(r), keep, function);
        return;
    }
    std::lock_guard<std::mutex> lock(s->lock);
    if (keep) r.source = s->name;
    // This has to run before the new blocks are remembered below, because it empties the list. It
    // also covers the null call, which is how a caller gets its last blocks released.
    if (async) check_pending(s, "the next call");
    if (!frame && !scatter) {
        r.null_frame = true;
        log_line(s, "%s null\n", function);
        finish(std::move(r), keep, function);
        return;
    }
    fill_video_record(r, frame);
    const ParsedScatter p = parse_scatter(s->name, function, scatter, false);
    fill_from_scatter(r, p, keep);
    log_line(s, "%s %s %dx%d %d/%d data=%d extra=%u flags=%u dts=%lld\n", function,
             fourcc_text(p.header.fourCC).c_str(), frame ? frame->xres : 0, frame ? frame->yres : 0,
             frame ? frame->frame_rate_N : 0, frame ? frame->frame_rate_D : 0,
             p.count > 1 ? p.sizes[1] : 0, p.header.extra_data_size, p.header.flags,
             static_cast<long long>(p.header.dts));
    if (p.ok) {
        // The extra block goes into the file ahead of the data, although it comes after it in the
        // scatter list.
        if (p.count > 2) write_capped(s->video, s->video_bytes, p.blocks[2], p.sizes[2]);
        write_capped(s->video, s->video_bytes, p.blocks[1], p.sizes[1]);
        if (frame) keep_last_video(s, frame, p);
        if (async)
            for (int i = 0; i < p.count; ++i) {
                // The sum is taken now, while the blocks must still be valid, and compared at the
                // next asynchronous call or at the destroy. A block that cannot be read is not
                // remembered. The list has room for sixteen entries from the start, so adding them
                // allocates nothing.
                PendingBlock b{p.blocks[i], static_cast<size_t>(p.sizes[i]), 0};
                if (block_sum(b.data, b.size, s->scratch, &b.sum)) s->pending.push_back(b);
            }
    }
    finish(std::move(r), keep, function);
}

}  // namespace

// ---- The calls ----

bool NDIlib_initialize() {
    count_call("NDIlib_initialize");
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    // This is the only call that looks at the flag; the others work the same whether the library
    // counts as missing or not.
    return !n.library_missing;
}

void NDIlib_destroy() {
    count_call("NDIlib_destroy");
}

// Creates the source, opens its three dump files and only then lists it, so finders and
// synchronisers never meet a half-built sender. A null `create` or a forced failure returns null,
// and that call is counted and recorded as well. Dump files that fail to open do not stop the
// creation.
NDIlib_send_instance_t NDIlib_send_create_v2(const NDIlib_send_create_t* create,
                                             const char* p_config_data) {
    wait_while_held();
    ndi_sim::CallRecord r;
    r.function = "NDIlib_send_create_v2";
    if (create) {
        r.source = create->p_ndi_name ? create->p_ndi_name : "";
        r.clock_video = create->clock_video;
        r.clock_audio = create->clock_audio;
        r.groups_null = create->p_groups == nullptr;
    }
    if (p_config_data) r.config = p_config_data;
    Network& n = net();
    {
        std::lock_guard<std::mutex> lock(n.lock);
        if (n.force_null > 0 || !create) {
            if (n.force_null > 0) --n.force_null;
            // Counted and stored by hand because the network lock is already held; keep_record
            // would try to take it again and deadlock.
            ++n.counts[r.function];
            if (n.kept > 0) n.records.push_back(r);
            n.changed.notify_all();
            return nullptr;
        }
    }
    auto* s = new Sender();
    s->name = r.source;
    s->config = r.config;
    s->clock_video = create->clock_video;
    s->clock_audio = create->clock_audio;
    s->scratch.resize(kScratchBytes);
    s->pending.reserve(kMaxBlocks);
    const std::string folder = ndi_sim::dump_folder(s->name);
    make_folders(folder);
    s->video = std::fopen((folder + "/video.h264").c_str(), "wb");
    s->audio = std::fopen((folder + "/audio.aac").c_str(), "wb");
    s->log = std::fopen((folder + "/calls.log").c_str(), "wb");
    log_line(s, "NDIlib_send_create_v2 %s clock_video=%d clock_audio=%d\n", s->name.c_str(),
             s->clock_video ? 1 : 0, s->clock_audio ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(n.lock);
        // Ids start at 1 and keep rising even across reset(), so two senders in one process never
        // share one.
        s->id = ++n.next_id;
        n.senders.push_back(s);
        n.most_live = std::max(n.most_live, static_cast<int>(n.senders.size()));
        ++n.counts[r.function];
        if (n.kept > 0) n.records.push_back(r);
        n.changed.notify_all();
    }
    return reinterpret_cast<NDIlib_send_instance_t>(s);
}

// Checks the pending blocks, takes the sender off the network, closes its files and frees it. The
// caller must have ended all other calls on the handle. A null handle is only recorded.
void NDIlib_send_destroy(NDIlib_send_instance_t sender) {
    ndi_sim::CallRecord r;
    r.function = "NDIlib_send_destroy";
    Sender* s = as_sender(sender);
    if (s) {
        r.source = s->name;
        {
            // The inner scope lets go of the sender's lock before the delete, since a mutex must
            // not be destroyed while locked.
            std::lock_guard<std::mutex> lock(s->lock);
            check_pending(s, "the destroy");
            log_line(s, "NDIlib_send_destroy\n");
        }
        Network& n = net();
        {
            std::lock_guard<std::mutex> lock(n.lock);
            // Synchronisers find and copy from a sender under this same lock, so once it is off
            // the list none of them can still be reading its frames.
            n.senders.erase(std::remove(n.senders.begin(), n.senders.end(), s), n.senders.end());
        }
        for (FILE* f : {s->video, s->audio, s->log})
            if (f) std::fclose(f);
        delete s;
    }
    // The notify in here also wakes the finders waiting for a changed list. It must therefore come
    // after the sender has been taken off.
    keep_record(std::move(r));
}

void NDIlib_send_add_connection_metadata(NDIlib_send_instance_t sender,
                                         const NDIlib_metadata_frame_t* metadata) {
    ndi_sim::CallRecord r;
    r.function = "NDIlib_send_add_connection_metadata";
    if (Sender* s = as_sender(sender)) {
        std::lock_guard<std::mutex> lock(s->lock);
        r.source = s->name;
        log_line(s, "NDIlib_send_add_connection_metadata\n");
    }
    if (metadata && metadata->p_data) r.config = metadata->p_data;
    keep_record(std::move(r));
}

void NDIlib_send_send_video_scatter_async(NDIlib_send_instance_t sender,
                                          const NDIlib_video_frame_v2_t* frame,
                                          const NDIlib_scatter_list_t* scatter) {
    send_compressed_video(sender, frame, scatter, true);
}

void NDIlib_send_send_video_scatter(NDIlib_send_instance_t sender,
                                    const NDIlib_video_frame_v2_t* frame,
                                    const NDIlib_scatter_list_t* scatter) {
    send_compressed_video(sender, frame, scatter, false);
}

// Works like the video call but is synchronous, so no blocks are remembered. The frame's numbers
// go into the record even when records are off, because the log line below reads them from there.
void NDIlib_send_send_audio_scatter(NDIlib_send_instance_t sender,
                                    const NDIlib_audio_frame_v3_t* frame,
                                    const NDIlib_scatter_list_t* scatter) {
    static const char* const function = "NDIlib_send_send_audio_scatter";
    wait_while_held();
    const bool keep = keeping_copies();
    ndi_sim::CallRecord r;
    if (keep) r.function = function;
    Sender* s = as_sender(sender);
    if (!s) {
        violation("NDIlib_send_send_audio_scatter on a null sender");
        finish(std::move(r), keep, function);
        return;
    }
    std::lock_guard<std::mutex> lock(s->lock);
    if (keep) r.source = s->name;
    if (frame) {
        r.sample_rate = frame->sample_rate;
        r.channels = frame->no_channels;
        r.samples = frame->no_samples;
        r.timecode = frame->timecode;
        r.frame_fourcc = frame->FourCC;
    }
    const ParsedScatter p = parse_scatter(s->name, "NDIlib_send_send_audio_scatter", scatter, true);
    fill_from_scatter(r, p, keep);
    log_line(s,
             "NDIlib_send_send_audio_scatter %d Hz %d ch %d samples data=%d "
             "extra=%u dts=%lld\n",
             r.sample_rate, r.channels, r.samples, p.count > 1 ? p.sizes[1] : 0,
             p.header.extra_data_size, static_cast<long long>(p.header.dts));
    uint8_t adts[7];
    // The raw AAC frame needs a header to be playable from a file, and that header is built from
    // the extra block. A frame without at least two extra bytes is recorded but not written to the
    // file.
    if (p.ok && p.count > 2 && p.sizes[2] >= 2 &&
        adts_header(p.blocks[2], static_cast<size_t>(p.sizes[1]), adts)) {
        write_capped(s->audio, s->audio_bytes, adts, sizeof adts);
        write_capped(s->audio, s->audio_bytes, p.blocks[1], p.sizes[1]);
    }
    finish(std::move(r), keep, function);
}

void NDIlib_send_send_video_v2(NDIlib_send_instance_t sender,
                               const NDIlib_video_frame_v2_t* frame) {
    ndi_sim::CallRecord r;
    r.function = "NDIlib_send_send_video_v2";
    Sender* s = as_sender(sender);
    fill_video_record(r, frame);
    if (s && frame) {
        std::lock_guard<std::mutex> lock(s->lock);
        r.source = s->name;
        log_line(s, "NDIlib_send_send_video_v2 %s %dx%d stride=%d\n",
                 fourcc_text(frame->FourCC).c_str(), frame->xres, frame->yres,
                 frame->line_stride_in_bytes);
        // Multiplied in 64 bits so that large values cannot overflow: 1080 lines of 7680 bytes
        // give 8294400. A negative or zero stride, or a frame without data, leaves the last kept
        // picture in place.
        const long long bytes = static_cast<long long>(frame->yres) * frame->line_stride_in_bytes;
        if (frame->p_data && bytes > 0) {
            Network& n = net();
            std::lock_guard<std::mutex> nl(n.lock);
            s->last_video.assign(frame->p_data, frame->p_data + bytes);
            s->last_video_frame = *frame;
            ++s->video_serial;
        }
    }
    keep_record(std::move(r));
}

void NDIlib_send_send_audio_v2(NDIlib_send_instance_t sender,
                               const NDIlib_audio_frame_v2_t* frame) {
    ndi_sim::CallRecord r;
    r.function = "NDIlib_send_send_audio_v2";
    Sender* s = as_sender(sender);
    if (s && frame) {
        std::lock_guard<std::mutex> lock(s->lock);
        r.source = s->name;
        r.sample_rate = frame->sample_rate;
        r.channels = frame->no_channels;
        r.samples = frame->no_samples;
        log_line(s, "NDIlib_send_send_audio_v2 %d Hz %d ch %d samples\n", frame->sample_rate,
                 frame->no_channels, frame->no_samples);
        // The stride must cover a whole channel of 4-byte samples, or the copies would overlap the
        // next channel.
        if (frame->p_data && frame->no_channels > 0 && frame->no_samples > 0 &&
            frame->channel_stride_in_bytes >= frame->no_samples * 4) {
            Network& n = net();
            std::lock_guard<std::mutex> nl(n.lock);
            // Packs the channels without gaps. With 2 channels of 1024 samples and a stride of
            // 8192 bytes, the second channel is read from byte 8192 and stored from float 1024 on.
            s->last_audio.resize(static_cast<size_t>(frame->no_channels) * frame->no_samples);
            for (int c = 0; c < frame->no_channels; ++c)
                std::memcpy(s->last_audio.data() + static_cast<size_t>(c) * frame->no_samples,
                            reinterpret_cast<const uint8_t*>(frame->p_data) +
                                static_cast<size_t>(c) * frame->channel_stride_in_bytes,
                            static_cast<size_t>(frame->no_samples) * 4);
            s->last_audio_rate = frame->sample_rate;
            s->last_audio_channels = frame->no_channels;
            s->last_audio_samples = frame->no_samples;
        }
    }
    keep_record(std::move(r));
}

bool NDIlib_send_is_keyframe_required(NDIlib_send_instance_t) {
    count_call("NDIlib_send_is_keyframe_required");
    return false;
}

NDIlib_find_instance_t NDIlib_find_create_v3(const NDIlib_find_create_t*) {
    count_call("NDIlib_find_create_v3");
    return reinterpret_cast<NDIlib_find_instance_t>(new Finder());
}

namespace {
// The caller holds the network lock. Names come in order of creation, so a source that is
// destroyed and created again moves to the end.
std::vector<std::string> source_names_locked() {
    std::vector<std::string> names;
    for (const Sender* s : net().senders)
        names.push_back(s->name);
    return names;
}
}  // namespace

bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t finder, uint32_t timeout_ms) {
    count_call("NDIlib_find_wait_for_sources");
    auto* f = reinterpret_cast<Finder*>(finder);
    if (!f) return false;
    Network& n = net();
    std::unique_lock<std::mutex> lock(n.lock);
    // The condition is tested before any waiting, so a new finder returns at once when a source
    // already exists. Both names and order are compared: going from A, B to B, A counts as a
    // change. `seen` is not updated here, so the answer stays true until the sources are fetched.
    const bool changed = n.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                            [&] { return source_names_locked() != f->seen; });
    return changed;
}

const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t finder,
                                                       uint32_t* count) {
    count_call("NDIlib_find_get_current_sources");
    auto* f = reinterpret_cast<Finder*>(finder);
    if (count) *count = 0;
    if (!f) return nullptr;
    Network& n = net();
    {
        std::lock_guard<std::mutex> lock(n.lock);
        // Names and addresses are taken under one lock, so entry i of both belongs to the same
        // sender. The port is 5960 plus the id, so the first sender gets 5961.
        f->seen = source_names_locked();
        f->names = f->seen;
        f->addresses.clear();
        for (const Sender* s : n.senders)
            f->addresses.push_back("127.0.0.1:" + std::to_string(5960 + s->id));
    }
    // The pointers are taken only now that both string lists are complete, since adding strings
    // could move them. An empty list is answered with null and a count of 0.
    f->list.clear();
    for (size_t i = 0; i < f->names.size(); ++i)
        f->list.push_back(NDIlib_source_t{f->names[i].c_str(), f->addresses[i].c_str()});
    if (count) *count = static_cast<uint32_t>(f->list.size());
    return f->list.empty() ? nullptr : f->list.data();
}

void NDIlib_find_destroy(NDIlib_find_instance_t finder) {
    count_call("NDIlib_find_destroy");
    delete reinterpret_cast<Finder*>(finder);
}

NDIlib_recv_instance_t NDIlib_recv_create_v4(const NDIlib_recv_create_v3_t* create, const char*) {
    count_call("NDIlib_recv_create_v4");
    auto* r = new Receiver();
    if (create && create->source_to_connect_to.p_ndi_name)
        r->source = create->source_to_connect_to.p_ndi_name;
    return reinterpret_cast<NDIlib_recv_instance_t>(r);
}

void NDIlib_recv_connect(NDIlib_recv_instance_t receiver, const NDIlib_source_t* source) {
    count_call("NDIlib_recv_connect");
    auto* r = reinterpret_cast<Receiver*>(receiver);
    // A null source or name clears the stored one, which disconnects the receiver.
    if (r) r->source = source && source->p_ndi_name ? source->p_ndi_name : "";
}

void NDIlib_recv_destroy(NDIlib_recv_instance_t receiver) {
    count_call("NDIlib_recv_destroy");
    delete reinterpret_cast<Receiver*>(receiver);
}

NDIlib_framesync_instance_t NDIlib_framesync_create(NDIlib_recv_instance_t receiver) {
    count_call("NDIlib_framesync_create");
    if (!receiver) return nullptr;
    return reinterpret_cast<NDIlib_framesync_instance_t>(
        new FrameSync{reinterpret_cast<Receiver*>(receiver)});
}

void NDIlib_framesync_destroy(NDIlib_framesync_instance_t framesync) {
    count_call("NDIlib_framesync_destroy");
    delete reinterpret_cast<FrameSync*>(framesync);
}

namespace {
// The caller holds the network lock and must keep it while using the result, as a destroy may free
// the sender right after. When several senders share a name, the oldest live one wins.
Sender* find_sender_locked(const std::string& name) {
    for (Sender* s : net().senders)
        if (s->name == name) return s;
    return nullptr;
}
}  // namespace

// Hands out a private copy of the last frame, so the sender can go on or be destroyed meanwhile.
// The frame is cleared first, and a missing source, an absent picture or failed memory leaves it
// without data. The same picture is returned again until a new one is sent.
void NDIlib_framesync_capture_video(NDIlib_framesync_instance_t framesync,
                                    NDIlib_video_frame_v2_t* frame, int) {
    count_call("NDIlib_framesync_capture_video");
    if (!frame) return;
    *frame = NDIlib_video_frame_v2_t{};
    frame->FourCC = 0;
    auto* fs = reinterpret_cast<FrameSync*>(framesync);
    if (!fs) return;
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    Sender* s = find_sender_locked(fs->receiver->source);
    if (!s || s->last_video.empty()) return;
    auto* copy = static_cast<uint8_t*>(std::malloc(s->last_video.size()));
    if (!copy) return;
    std::memcpy(copy, s->last_video.data(), s->last_video.size());
    *frame = s->last_video_frame;
    frame->p_data = copy;
    // The serial goes up with each kept picture, so a caller can tell a new one from a repeat.
    frame->timestamp = s->video_serial;
}

void NDIlib_framesync_free_video(NDIlib_framesync_instance_t, NDIlib_video_frame_v2_t* frame) {
    count_call("NDIlib_framesync_free_video");
    if (!frame) return;
    std::free(frame->p_data);
    // Cleared so that freeing the same frame twice does no harm. The data comes from malloc, so it
    // must be released here and not with delete.
    frame->p_data = nullptr;
}

void NDIlib_framesync_capture_audio_v2(NDIlib_framesync_instance_t framesync,
                                       NDIlib_audio_frame_v2_t* frame, int sample_rate,
                                       int no_channels, int no_samples) {
    count_call("NDIlib_framesync_capture_audio_v2");
    if (!frame) return;
    *frame = NDIlib_audio_frame_v2_t{};
    // Requests outside these limits get a cleared frame without data, and the sizes computed below
    // cannot overflow.
    if (no_channels <= 0 || no_samples <= 0 || no_channels > 64 || no_samples > 1 << 20) return;
    // Silence when the source sent no plain audio: the synchroniser always answers a frame.
    auto* data = static_cast<float*>(
        std::calloc(static_cast<size_t>(no_channels) * no_samples, sizeof(float)));
    if (!data) return;
    frame->sample_rate = sample_rate;
    frame->no_channels = no_channels;
    frame->no_samples = no_samples;
    frame->p_data = data;
    frame->channel_stride_in_bytes = no_samples * 4;
    auto* fs = reinterpret_cast<FrameSync*>(framesync);
    if (!fs) return;
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    Sender* s = find_sender_locked(fs->receiver->source);
    if (!s || s->last_audio.empty()) return;
    // Copies only what both sides have. A request for 4 channels of 480 samples from a source with
    // 2 channels of 1024 gets the first 480 samples of two channels, and the other two stay
    // silent. The requested rate is only reported back; the samples are not converted.
    const int channels = std::min(no_channels, s->last_audio_channels);
    const int samples = std::min(no_samples, s->last_audio_samples);
    for (int c = 0; c < channels; ++c)
        std::memcpy(data + static_cast<size_t>(c) * no_samples,
                    s->last_audio.data() + static_cast<size_t>(c) * s->last_audio_samples,
                    static_cast<size_t>(samples) * 4);
}

void NDIlib_framesync_free_audio_v2(NDIlib_framesync_instance_t, NDIlib_audio_frame_v2_t* frame) {
    count_call("NDIlib_framesync_free_audio_v2");
    if (!frame) return;
    std::free(frame->p_data);
    frame->p_data = nullptr;
}

// ---- Inspection ----

namespace ndi_sim {

// Clears what tests look at and lifts a hold. Live senders, the record limit and the ids stay. The
// number of waiting calls is left alone because each released call takes itself off. Those calls
// need this lock to go on, so they see the reset finished.
void reset() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.records.clear();
    n.counts.clear();
    n.violations.clear();
    n.force_null = 0;
    n.held = false;
    n.changed.notify_all();
    n.most_live = static_cast<int>(n.senders.size());
    n.library_missing = false;
}

// Zero turns records off and puts the send calls on their path without copies; calls are still
// counted.
void set_kept_calls(size_t count) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.kept = count;
    while (n.records.size() > n.kept)
        n.records.pop_front();
}

std::vector<CallRecord> calls() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return std::vector<CallRecord>(n.records.begin(), n.records.end());
}

std::vector<CallRecord> calls_of(const std::string& function) {
    std::vector<CallRecord> out;
    for (CallRecord& r : calls())
        if (r.function == function) out.push_back(std::move(r));
    return out;
}

std::vector<std::string> violations() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return n.violations;
}

// Covers all calls since the last reset, including those whose records were dropped or never kept.
uint64_t call_count(const std::string& function) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    auto it = n.counts.find(function);
    return it == n.counts.end() ? 0 : it->second;
}

void set_hold(bool held) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.held = held;
    n.changed.notify_all();
}

int held_calls() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return n.waiting;
}

// The next `count` creates return null, each taking one off.
void force_null_create(int count) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.force_null = count;
}

int live_senders() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return static_cast<int>(n.senders.size());
}

// The highest number of senders alive at once. A reset starts it again from those alive at that
// moment, not from zero.
int most_live_senders() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return n.most_live;
}

void set_library_missing(bool missing) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.library_missing = missing;
}

std::string dump_folder(const std::string& source_name) {
    return host::device_path("/tmp/ndi-send/") + safe_folder_name(source_name.c_str());
}

// Returns at once when the count was already reached, as it runs from the last reset and not from
// this call. A function that was never called has no entry, so even a count of 0 waits out the
// time and gives false.
bool wait_for_calls(const std::string& function, uint64_t count, int timeout_ms) {
    Network& n = net();
    std::unique_lock<std::mutex> lock(n.lock);
    return n.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        auto it = n.counts.find(function);
        return it != n.counts.end() && it->second >= count;
    });
}

}  // namespace ndi_sim
