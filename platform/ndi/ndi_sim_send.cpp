// Senders of the in-process NDI network: the send calls, their contract checks and the dump.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/device_open.h"
#include "platform/ndi/ndi_sim_network.h"

#if defined(__SANITIZE_ADDRESS__)
// Plays the sending half of NDI and checks that callers keep its contract. A compressed send
// parses the scatter list, records and logs the call, dumps the blocks to the sender's files and
// leaves the frame or decoded sound where synchronisers can fetch it. Blocks of an asynchronous
// video call are checksummed and read again at the next such call or at the destroy, to catch
// buffers changed or freed too early. Where both locks are needed, the sender's is taken before
// the network's; keep that order, or two threads can block each other.
#define NDI_SIM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NDI_SIM_ASAN 1
#endif
#endif
#ifdef NDI_SIM_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace ndi_sim::detail;

namespace {

// Takes the lowest byte first, so the code 0x34363248 reads as "H264". Bytes that are not
// printable become '?', which keeps a broken code from spoiling the log line.
std::string fourcc_text(uint32_t code) {
    if (code == kNdiFourccAac) return "AAC";
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// Checksums a block without trusting it: a block that was freed meanwhile is reported instead of
// read (AddressSanitizer's shadow, or the kernel's copy which fails on unmapped pages).
bool block_sum(const uint8_t* data, size_t size, std::vector<uint8_t>& scratch, uint64_t* sum) {
    // Both readings of a block must start from this same value, or unchanged blocks would compare
    // as changed.
    uint64_t h = 1469598103934665603ull;
    // An empty block is accepted without its pointer being read.
    if (size == 0) {
        *sum = h;
        return true;
    }
#ifdef NDI_SIM_ASAN
    // AddressSanitizer keeps freed memory mapped for a while, so the kernel copy below would
    // succeed on it. Its shadow knows the memory is gone.
    if (__asan_region_is_poisoned(const_cast<uint8_t*>(data), size)) return false;
#endif
    size_t done = 0;
    while (done < size) {
        // Goes through the scratch buffer piece by piece: with 65536 bytes of scratch, a block of
        // 150000 takes pieces of 65536, 65536 and 18928. The scratch must not be empty, or done
        // would never advance.
        const size_t n = std::min(size - done, scratch.size());
        iovec local{scratch.data(), n};
        iovec remote{const_cast<uint8_t*>(data + done), n};
        // The process reads its own memory through the kernel, so an unmapped address comes back
        // as an error or a short count instead of a crash.
        const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        // Only a missing or forbidden system call leads to the plain copy. A bad address gives
        // another error and is reported by the branch below.
        if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
            std::memcpy(scratch.data(), data + done, n);  // no kernel copy here: trust the block
        } else if (got != static_cast<ssize_t>(n)) {
            return false;
        }
        // The xor followed by a multiply makes the sum depend on the order of the bytes as well as
        // on their values.
        for (size_t i = 0; i < n; ++i)
            h = (h ^ scratch[i]) * 1099511628211ull;
        done += n;
    }
    *sum = h;
    return true;
}

// Reads the previous asynchronous call's blocks again; they must be as they were.
void check_pending(Sender* s, const char* when) {
    // The caller holds the sender's lock, which guards both the pending list and the scratch
    // buffer used here.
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
    // Cleared so that a block is judged once. The vector keeps its capacity, so refilling it
    // allocates nothing.
    s->pending.clear();
}

// A scatter list taken apart, with pointers into the caller's memory that hold only during the
// call. When ok is false the blocks and sizes may be partly filled, and the header stays zero
// unless the first block had the right size.
struct ParsedScatter {
    bool ok = false;
    int count = 0;
    const uint8_t* blocks[kMaxBlocks] = {};
    int sizes[kMaxBlocks] = {};
    NDIlib_compressed_packet_t header{};
};

// Reports each broken rule it meets through violation(). Faults that make the blocks unusable
// return at once with ok false, while a wrong version, a wrong FourCC or a sized null block is
// reported and parsing goes on. So ok means that the blocks can be read, not that the call was
// correct.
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
    // The bound counts the null block too: 15 blocks and a null pass, 16 blocks without one are
    // refused.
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
    // Copied instead of cast, as nothing says the caller's block is aligned for the struct.
    std::memcpy(&p.header, p.blocks[0], sizeof p.header);
    const NDIlib_compressed_packet_t& h = p.header;
    if (h.version != kNdiCompressedPacketVersion) violation(who() + ": header version is not 44");
    if (audio && h.fourCC != kNdiFourccAac) violation(who() + ": audio header FourCC is not 255");
    if (!audio && h.fourCC != kNdiFourccH264 && h.fourCC != kNdiFourccHevc)
        violation(who() + ": video header FourCC is not H264 or HEVC");
    // The sign is tested before the cast, since -1 would turn into 4294967295 and could equal a
    // header value.
    if (p.sizes[1] < 0 || static_cast<uint32_t>(p.sizes[1]) != h.data_size) {
        violation(who() + ": data block size differs from the header's data size");
        return p;
    }
    // The list must have exactly the blocks the header announces: with an extra size of 40 there
    // must be three, the third of 40 bytes; with 0 there must be two.
    const int extra_blocks = h.extra_data_size > 0 ? 1 : 0;
    if (n != 2 + extra_blocks ||
        (extra_blocks && static_cast<uint32_t>(p.sizes[2]) != h.extra_data_size)) {
        violation(who() + ": extra block does not match the header's extra size");
        return p;
    }
    // Still needed after the comparison above, where an extra size of 4294967295 would match a
    // block size of -1.
    for (int i = 0; i < n; ++i)
        if (p.sizes[i] < 0) {
            violation(who() + ": negative block size");
            return p;
        }
    p.ok = true;
    return p;
}

// A write that would pass the cap is dropped whole, so no block is cut at the limit. With 900 of
// 1000 bytes used, a block of 200 is skipped and a later one of 100 still goes in.
void write_capped(FILE* f, uint64_t& written, const void* data, size_t size) {
    if (!f || size == 0) return;
    if (written + size > dump_cap_bytes()) return;
    if (std::fwrite(data, 1, size, f) == size) written += size;
    // Flushed after each write, so the dump can be read while the sender is still alive.
    std::fflush(f);
}

// ADTS header for one raw AAC frame, from the two-byte AudioSpecificConfig.
bool adts_header(const uint8_t* config, size_t frame_size, uint8_t out[7]) {
    // The config bytes 0x11 0x90 give object 2, frequency index 3 and 2 channels. For a frame of
    // 200 bytes the length is 207, and the header becomes FF F1 4C 80 19 FF FC.
    const unsigned object = config[0] >> 3;
    const unsigned freq = ((config[0] & 7u) << 1) | (config[1] >> 7);
    const unsigned channels = (config[1] >> 3) & 0xF;
    const size_t len = frame_size + 7;
    // The object type is stored less one in two bits, hence 1 to 4. The length has 13 bits and
    // includes the 7 header bytes, so a frame may have at most 8184.
    if (object < 1 || object > 4 || freq > 12 || len > 8191) return false;
    out[0] = 0xFF;
    out[1] = 0xF1;
    out[2] = static_cast<uint8_t>(((object - 1) << 6) | (freq << 2) | (channels >> 2));
    out[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((len >> 11) & 3));
    out[4] = static_cast<uint8_t>((len >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>(((len & 7) << 5) | 0x1F);
    out[6] = 0xFC;
    return true;
}

// Receivers get the sound as PCM, as from the real library. Only while a frame synchroniser
// listens: a sender nobody receives decodes nothing (and allocates nothing).
void decode_for_receivers(Sender* s, const ParsedScatter& p) {
    // Runs with the sender's lock held, which guards the decoder and aac_scratch. The network lock
    // is taken twice, for the question and for the append, and is free during the decoding so that
    // captures and other senders need not wait for it.
    Network& n = net();
    {
        std::lock_guard<std::mutex> nl(n.lock);
        if (!sender_listened_locked(*s)) return;
    }
    int channels = 0, samples = 0, rate = 0;
    // Block 2 is the decoder's configuration and block 1 the AAC frame, so the caller must have
    // made sure that there are three blocks.
    if (!s->aac.decode(p.blocks[2], static_cast<size_t>(p.sizes[2]), p.blocks[1],
                       static_cast<size_t>(p.sizes[1]), s->aac_scratch, &channels, &samples, &rate))
        return;
    std::lock_guard<std::mutex> nl(n.lock);
    s->aac_pcm.append(s->aac_scratch.data(), channels, samples, rate);
}

// The attribute makes the compiler check the arguments against the format, counted from the second
// parameter.
void log_line(Sender* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_line(Sender* s, const char* format, ...) {
    // The cap is tested before the line is written, so the last line may run past it. Lines are
    // never cut short.
    if (!s->log || s->log_bytes >= dump_cap_bytes()) return;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(s->log, format, args);
    va_end(args);
    if (written > 0) s->log_bytes += static_cast<uint64_t>(written);
    std::fflush(s->log);
}

// A handle is just the sender's address, so a null handle gives a null sender and callers test for
// that.
Sender* as_sender(NDIlib_send_instance_t handle) {
    return reinterpret_cast<Sender*>(handle);
}

// Copies plain numbers only, so it can run even when records are off without allocating.
void fill_video_record(ndi_sim::CallRecord& r, const NDIlib_video_frame_v2_t* frame) {
    if (!frame) return;
    r.xres = frame->xres;
    r.yres = frame->yres;
    r.frame_rate_n = frame->frame_rate_N;
    r.frame_rate_d = frame->frame_rate_D;
    r.timecode = frame->timecode;
    r.frame_fourcc = frame->FourCC;
}

void fill_from_scatter(ndi_sim::CallRecord& r, const ParsedScatter& p, bool copies) {
    r.block_count = p.count;
    // The block addresses are kept as values to compare. The caller may free or reuse that memory
    // later, so they must not be followed.
    r.header_block = p.blocks[0];
    r.data_block = p.blocks[1];
    r.fourcc = p.header.fourCC;
    r.pts = p.header.pts;
    r.dts = p.header.dts;
    r.flags = p.header.flags;
    r.data_size = p.header.data_size;
    r.extra_size = p.header.extra_data_size;
    // The payload is copied only when records are kept and the list parsed, as otherwise the sizes
    // cannot be relied on.
    if (!copies || !p.ok) return;
    r.data.assign(p.blocks[1], p.blocks[1] + p.sizes[1]);
    if (p.count > 2) r.extra.assign(p.blocks[2], p.blocks[2] + p.sizes[2]);
}

// Keeps the frame for frame synchronisers: header and blocks as one compressed frame.
void keep_last_video(Sender* s, const NDIlib_video_frame_v2_t* frame, const ParsedScatter& p) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    // The blocks are joined in list order: a header of 44, data of 5000 and extra data of 40 make
    // a frame of 5084 bytes. They are copied because the caller gets its buffers back, and the
    // resize reuses the memory of earlier frames.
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
    // The FourCC comes from the packet header, which says what the blocks hold, and replaces the
    // one in the caller's frame.
    s->last_video_frame.FourCC = p.header.fourCC;
    s->last_video_frame.data_size_in_bytes = static_cast<int>(total);
    s->last_video_frame.line_stride_in_bytes = static_cast<int>(total);
    // Raised under the network lock together with the data, so a capture never pairs a new number
    // with an old picture.
    ++s->video_serial;
}

// Both scatter video calls end up here. The order is to wait out a hold, check the blocks of the
// last asynchronous call, parse, log, dump, publish the frame and, for an asynchronous call,
// remember the new blocks. A malformed list is still logged and recorded, but nothing of it is
// dumped or published.
void send_compressed_video(NDIlib_send_instance_t handle, const NDIlib_video_frame_v2_t* frame,
                           const NDIlib_scatter_list_t* scatter, bool async) {
    const char* function =
        async ? "NDIlib_send_send_video_scatter_async" : "NDIlib_send_send_video_scatter";
    // A call with neither frame nor scatter list is a flush and passes even while the network is
    // held.
    if (frame || scatter) wait_while_held();
    // Asked once and passed on to finish(), so that filling the record and keeping it follow the
    // same answer even if the setting changes meanwhile.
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
    // Must come before the new blocks are stored, as both use the same list. It also runs for a
    // flush, after which nothing is pending and the caller may free its buffers.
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
        // The extra data comes last in the scatter list but is written first, so a decoder reading
        // the dump meets it before the frame.
        if (p.count > 2) write_capped(s->video, s->video_bytes, p.blocks[2], p.sizes[2]);
        write_capped(s->video, s->video_bytes, p.blocks[1], p.sizes[1]);
        if (frame) keep_last_video(s, frame, p);
        if (async)
            for (int i = 0; i < p.count; ++i) {
                // The header and extra blocks are remembered along with the data, so the caller
                // must leave all of them alone. A block that cannot be read even now is not
                // remembered.
                PendingBlock b{p.blocks[i], static_cast<size_t>(p.sizes[i]), 0};
                if (block_sum(b.data, b.size, s->scratch, &b.sum)) s->pending.push_back(b);
            }
    }
    finish(std::move(r), keep, function);
}

}  // namespace

// Builds the sender fully, with its scratch buffer and its files open, before putting it on the
// network's list, because other threads can find it from then on. Returns null when no create
// struct is given or a failure was requested; that call is counted and, if records are kept,
// recorded as well.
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
            // The count and the record are written directly, because count_call and keep_record
            // must be called without the network lock, which is held here.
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
    // Has to happen before the first send, as block_sum needs a scratch buffer that is not empty.
    s->scratch.resize(kScratchBytes);
    // Room for the longest list that parse_scatter accepts, so remembering blocks never allocates
    // while sending.
    s->pending.reserve(kMaxBlocks);
    const std::string folder = ndi_sim::dump_folder(s->name);
    make_folders(folder);
    // A file that fails to open stays null; the write helpers skip it and the sender works without
    // that dump.
    s->video = host::device_fopen(folder + "/video.h264", "wb");
    s->audio = host::device_fopen(folder + "/audio.aac", "wb");
    s->log = host::device_fopen(folder + "/calls.log", "wb");
    log_line(s, "NDIlib_send_create_v2 %s clock_video=%d clock_audio=%d\n", s->name.c_str(),
             s->clock_video ? 1 : 0, s->clock_audio ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(n.lock);
        s->id = ++n.next_id;
        n.senders.push_back(s);
        // Keeps the highest number of senders alive at one time; destroying one does not lower it.
        n.most_live = std::max(n.most_live, static_cast<int>(n.senders.size()));
        ++n.counts[r.function];
        if (n.kept > 0) n.records.push_back(r);
        // Wakes finders waiting for a change in the source list.
        n.changed.notify_all();
    }
    return reinterpret_cast<NDIlib_send_instance_t>(s);
}

// Checks the pending blocks, takes the sender off the list, closes its files and then frees it. No
// other thread may still be using the handle. A null handle does nothing but is still recorded.
void NDIlib_send_destroy(NDIlib_send_instance_t sender) {
    ndi_sim::CallRecord r;
    r.function = "NDIlib_send_destroy";
    Sender* s = as_sender(sender);
    if (s) {
        r.source = s->name;
        {
            // The lock's scope ends before the delete below, since a mutex must not be destroyed
            // while it is held.
            std::lock_guard<std::mutex> lock(s->lock);
            check_pending(s, "the destroy");
            log_line(s, "NDIlib_send_destroy\n");
        }
        Network& n = net();
        {
            std::lock_guard<std::mutex> lock(n.lock);
            // Captures look senders up under the network lock, so once this erase is done none can
            // reach the sender any more.
            n.senders.erase(std::remove(n.senders.begin(), n.senders.end(), s), n.senders.end());
        }
        for (FILE* f : {s->video, s->audio, s->log})
            if (f) std::fclose(f);
        delete s;
    }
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
    // The metadata text is kept in the record's config field. It is recorded even when the sender
    // is null.
    if (metadata && metadata->p_data) r.config = metadata->p_data;
    keep_record(std::move(r));
}

// The caller must keep the blocks unchanged until the next asynchronous call on this sender, which
// may be a null one, or until the destroy.
void NDIlib_send_send_video_scatter_async(NDIlib_send_instance_t sender,
                                          const NDIlib_video_frame_v2_t* frame,
                                          const NDIlib_scatter_list_t* scatter) {
    send_compressed_video(sender, frame, scatter, true);
}

// The blocks are used up by the time this returns, so the caller may reuse them at once. It does
// not release blocks of an earlier asynchronous call.
void NDIlib_send_send_video_scatter(NDIlib_send_instance_t sender,
                                    const NDIlib_video_frame_v2_t* frame,
                                    const NDIlib_scatter_list_t* scatter) {
    send_compressed_video(sender, frame, scatter, false);
}

// Parses, logs and records the audio like the video calls, but keeps no pending blocks, as they
// are read before the return. Unlike video, a null frame and list are no flush here and end as a
// violation.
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
    // The two configuration bytes in the extra block are needed for the ADTS header. A frame
    // without them, or one that ADTS cannot express, is neither dumped nor decoded.
    if (p.ok && p.count > 2 && p.sizes[2] >= 2 &&
        adts_header(p.blocks[2], static_cast<size_t>(p.sizes[1]), adts)) {
        // Each raw AAC frame gets its own header in front, which is what lets a player split the
        // dump into frames.
        write_capped(s->audio, s->audio_bytes, adts, sizeof adts);
        write_capped(s->audio, s->audio_bytes, p.blocks[1], p.sizes[1]);
        decode_for_receivers(s, p);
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
        // Multiplied in 64 bits, as 50000 lines of 50000 bytes would overflow an int.
        const long long bytes = static_cast<long long>(frame->yres) * frame->line_stride_in_bytes;
        // The limit is 67108864 bytes. A larger frame is reported and not copied, and
        // synchronisers go on getting the one before it.
        if (bytes > (1ll << 26)) {
            violation(s->name + ": NDIlib_send_send_video_v2 frame of " + std::to_string(bytes) +
                      " bytes");
        } else if (frame->p_data && bytes > 0) {
            Network& n = net();
            std::lock_guard<std::mutex> nl(n.lock);
            // Copied before the call returns, so the caller may reuse its picture buffer at once.
            s->last_video.assign(frame->p_data, frame->p_data + bytes);
            s->last_video_frame = *frame;
            s->last_video_frame.data_size_in_bytes = static_cast<int>(bytes);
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
        // The stride is in bytes and must cover a whole channel, otherwise the copy below would
        // run into the next one.
        if (frame->p_data && frame->no_channels > 0 && frame->no_samples > 0 &&
            frame->channel_stride_in_bytes >= frame->no_samples * 4) {
            Network& n = net();
            std::lock_guard<std::mutex> nl(n.lock);
            // Channels are stored without padding: 1000 samples sent with a stride of 4096 bytes
            // end up 4000 bytes apart. Synchronisers rely on this when they step by
            // last_audio_samples.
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

// Never asks for a keyframe, so a sender has to produce them on its own schedule.
bool NDIlib_send_is_keyframe_required(NDIlib_send_instance_t) {
    count_call("NDIlib_send_is_keyframe_required");
    return false;
}
