/*
 * Plays the hardware side of a mailbox handshake on one worker thread: it polls slot words, moves
 * pictures into or out of the DMA arena and hands the slots back on a clock. In each pass run()
 * gives posted encoder slots to serve(), which writes a picture, and decoder slots to take(),
 * which copies one out. Both set `pending`, so a posting is handled once although its word still
 * reads 1 until the release. start() fills Impl before the thread exists and stop() joins it
 * before closing files, so the mutex is there for the counters read from other threads.
 */
#include "platform/logic_peer/logic_peer.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/device_open.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"
#include "platform/logic_peer/frame_source.h"
#include "platform/logic_peer/programme_rate.h"
#include "platform/phys_mem.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"
#include "platform/vcu/dma_arena.h"
#include "platform/vcu/kit_types.h"
#include "platform/vcu/register_journal.h"

namespace logic_peer {
namespace {

// Values of a slot's state word. Encoder slots are compared as a whole word, decoder slots by the
// low four bits.
constexpr uint32_t kStateFree = 0;
constexpr uint32_t kStatePosted = 1;
constexpr uint32_t kStateOther = 2;
constexpr std::chrono::milliseconds kPollInterval{1};
constexpr std::chrono::seconds kFollowInterval{1};
constexpr size_t kSettingsMax = 64 * 1024;  // a settings file is a few hundred bytes

// The programme's rate from its settings file; 0 when it cannot be read.
int read_programme_rate() {
    // Reads at most kSettingsMax bytes and shrinks the text to what fread returned; a longer file
    // is cut off there.
    FILE* f = host::device_fopen(programme_settings_path(), "rb");
    if (!f) return 0;
    std::string text(kSettingsMax, '\0');
    text.resize(std::fread(&text[0], 1, text.size(), f));
    std::fclose(f);
    return programme_rate_of(text);
}

// An encoder slot is three words: the state at `offset`, the luma address at +4 and the chroma
// address at +8.
struct SlotState {
    uint32_t offset;
    bool pending = false;  // filled (or refused), waiting for the next tick
    SlotCounters counters;
};

bool is_nv12(uint32_t fourcc) {
    return fourcc == FOURCC('N', 'V', '1', '2');
}

}  // namespace

// The same three words as an encoder slot, then the display size at +12. `dump` is a plain pointer
// that copies of the struct share; close_files() closes it through the entry in
// Impl::decoder_slots.
struct DecoderSlot {
    uint32_t offset;
    bool pending = false;
    SlotCounters counters;
    FILE* dump = nullptr;
};

// The worker uses these members without a lock, apart from the counters and late_ticks. start()
// may rewrite them because it first calls stop(), which joins the worker.
struct LogicPeer::Impl {
    LogicPeerOptions options;
    host::PhysWindow mailbox;
    host::PhysWindow port;
    uint32_t journal_seen = 0;
    FILE* register_log = nullptr;
    std::vector<DecoderSlot> decoder_slots;
    vcu::ArenaView arena;
    bool arena_mapped = false;
    std::unique_ptr<FrameSource> source;
    std::vector<SlotState> slots;
    mutable std::mutex m;  // guards the counters for readers
    uint32_t late_ticks = 0;
    std::atomic<bool> running{false};
    std::thread thread;

    void run();
    void serve(SlotState& slot);
    void take(DecoderSlot& slot);
    void release(DecoderSlot& slot);
    void follow_journal();
    void tick();
    void close_files();
};

LogicPeer::LogicPeer() : impl_(std::make_unique<Impl>()) {}

LogicPeer::~LogicPeer() {
    stop();
}

// A failed start leaves no thread running and no dump or log open, so it can be tried again.
// `reason` must not be null.
bool LogicPeer::start(const LogicPeerOptions& options, std::string* reason) {
    stop();
    Impl& p = *impl_;
    if (host::root_is_host()) {
        *reason = "the logic peer never maps the real /dev/mem (device root is \"/\")";
        return false;
    }
    if (options.rate <= 0) {
        *reason = "the clock rate must be above 0";
        return false;
    }
    if (!p.mailbox.map(host::kMailboxPhys, host::kMailboxSize)) {
        *reason = "cannot map the mailbox window of " + host::device_path("/dev/mem");
        return false;
    }
    // An input width above 0 is what marks the file as raw NV12. Without an input file the size is
    // ignored.
    if (options.input_file.empty())
        p.source = make_pattern_source();
    else if (options.input_width > 0)
        p.source = make_raw_nv12_source(options.input_file, options.input_width,
                                        options.input_height, reason);
    else
        p.source = make_decoded_source(options.input_file, reason);
    if (!p.source) return false;
    p.options = options;
    p.slots.clear();
    // All three words must lie inside the window, as serve() reads up to offset + 11; other
    // offsets are left out.
    for (uint32_t offset : options.slots)
        if (offset + 12 <= host::kMailboxSize)
            p.slots.push_back(SlotState{offset, false, SlotCounters{}});
    p.decoder_slots.clear();
    for (uint32_t offset : options.decoder_slots) {
        // Four words here, because take() also reads the size at +12.
        if (offset + 16 > host::kMailboxSize) continue;
        DecoderSlot slot{offset, false, SlotCounters{}, nullptr};
        const auto dump = options.dump_slots.find(offset);
        if (dump != options.dump_slots.end()) {
            slot.dump = host::device_fopen(dump->second, "wb");
            if (!slot.dump) {
                *reason = "cannot write the slot dump " + dump->second;
                // The slot that failed is not in the list yet and holds no file; this closes the
                // dumps opened for the slots before it.
                p.close_files();
                return false;
            }
        }
        p.decoder_slots.push_back(slot);
    }
    if (options.register_log != "-") {
        if (options.register_log.empty())
            host::device_mkdir(host::device_path("/tmp"), 0755);  // below the device root only
        const std::string log = options.register_log.empty()
                                    ? host::device_path("/tmp/logic-registers.log")
                                    : options.register_log;
        // Opened for appending, so the stores logged by earlier runs stay in the file.
        p.register_log = host::device_fopen(log, "a");
        if (!p.register_log || !p.port.map(host::kRegisterPortPhys, 4096)) {
            *reason = "cannot open the register log " + log + " or map the register port";
            p.close_files();
            return false;
        }
        // Stores made before the peer started are not the peer's to report.
        p.journal_seen = p.port.load32(vcu::kJournalCountOffset);
    }
    p.arena_mapped = p.arena.map();  // may come later, when an encoder made it
    // Must be set before the thread starts: run() leaves its loop as soon as it reads false.
    p.running = true;
    // The thread holds a reference to Impl, which stays valid because the destructor joins through
    // stop() before Impl is freed.
    p.thread = host::thread_start([&p] { p.run(); });
    if (!p.thread.joinable()) {
        *reason = "no thread for the peer";
        p.running = false;
        p.close_files();
        return false;
    }
    return true;
}

void LogicPeer::stop() {
    Impl& p = *impl_;
    p.running = false;
    // Join first, close afterwards: the worker writes to the dumps and the log until it ends. The
    // slot lists are left alone, so the counters can still be read after a stop.
    if (p.thread.joinable()) p.thread.join();
    p.close_files();
}

void LogicPeer::Impl::close_files() {
    for (DecoderSlot& slot : decoder_slots) {
        if (slot.dump) std::fclose(slot.dump);
        slot.dump = nullptr;
    }
    if (register_log) std::fclose(register_log);
    register_log = nullptr;
    port.unmap();
}

// An index past the end of the list gives zeroed counters.
SlotCounters LogicPeer::decoder_counters(size_t slot_index) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return slot_index < impl_->decoder_slots.size() ? impl_->decoder_slots[slot_index].counters
                                                    : SlotCounters{};
}

uint32_t LogicPeer::late_ticks() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->late_ticks;
}

SlotCounters LogicPeer::counters(size_t slot_index) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return slot_index < impl_->slots.size() ? impl_->slots[slot_index].counters : SlotCounters{};
}

void LogicPeer::Impl::run() {
    // The logic's picture clock is hardware: like it, the peer keeps its pace whatever else the
    // machine does (best effort when real time is refused; late ticks are counted).
    host::realtime_priority_request();
    using clock = std::chrono::steady_clock;
    // At 60 per second this gives about 16.67 ms. The rate must be above 0, which start() checks.
    const auto period_of = [](double rate) {
        return std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(1.0 / rate));
    };
    auto period = period_of(options.rate);
    auto next_tick = clock::now() + period;
    auto next_follow = clock::now();
    int followed = 0;
    while (running) {
        if (options.follow_programme && clock::now() >= next_follow) {
            next_follow = clock::now() + kFollowInterval;
            const int rate = read_programme_rate();
            // A rate of 0 keeps the present pace. An unchanged rate must not restart the period:
            // at 1 picture/s, a restart each second could put the tick off again and again.
            if (rate > 0 && rate != followed) {
                followed = rate;
                period = period_of(rate);
                next_tick = clock::now() + period;
                std::printf("logic_peer: the programme runs at %d pictures/s\n", rate);
                std::fflush(stdout);
            }
        }
        for (SlotState& slot : slots)
            if (!slot.pending && mailbox.load32(slot.offset) == kStatePosted) serve(slot);
        // The bits above the low four may hold anything: 0x301 counts as posted, 0x300 does not.
        for (DecoderSlot& slot : decoder_slots)
            if (!slot.pending && (mailbox.load32(slot.offset) & 0xF) == kStatePosted) take(slot);
        if (register_log) follow_journal();
        // Taken after the slots are served, so the time spent on pictures counts towards lateness.
        const auto now = clock::now();
        if (now >= next_tick) {
            tick();
            next_tick += period;
            if (next_tick < now) {  // fell behind: the ticks passed meanwhile are lost
                std::lock_guard<std::mutex> lock(m);
                // With a 16 ms period, a tick due at 50 and now at 100, next_tick is 66 here: (100
                // - 66) / 16 is 2, plus 1 makes 3 lost ticks (66, 82 and 98). The clock then
                // restarts from now instead of making them up in a burst.
                late_ticks += static_cast<uint32_t>((now - next_tick) / period) + 1;
                next_tick = now + period;
            }
        }
        // A posted picture is written before its slot is released at a tick (the encoder reads it
        // once it is written), and a poll always serves before it ticks, so a millisecond between
        // polls loses nothing.
        std::this_thread::sleep_until(std::min(next_tick, clock::now() + kPollInterval));
    }
}

void LogicPeer::Impl::serve(SlotState& slot) {
    const uint32_t y_addr = mailbox.load32(slot.offset + 4);
    const uint32_t uv_addr = mailbox.load32(slot.offset + 8);
    // Tried again at each posting until it succeeds, then kept.
    if (!arena_mapped) arena_mapped = arena.map();
    const vcu::ArenaPicture* pic = arena_mapped ? arena.find_picture(y_addr) : nullptr;
    bool written = false;
    // The chroma is written at pic->offset_c, not at uv_addr, so the posted address has to agree
    // with the picture table.
    if (pic && is_nv12(pic->fourcc) && uv_addr == y_addr + pic->offset_c) {
        PictureTarget t{};
        t.y = arena.at(y_addr, pic->size);
        t.uv = t.y ? t.y + pic->offset_c : nullptr;
        t.pitch_y = static_cast<int>(pic->pitch_y);
        t.pitch_uv = static_cast<int>(pic->pitch_c);
        t.width = static_cast<int>(pic->width);
        t.height = static_cast<int>(pic->height);
        // The count of filled pictures is the sequence number, so a refused posting leaves no gap:
        // after pictures 0 and 1 and a refusal, the next is still 2. No lock is needed to read it,
        // as this thread alone changes it.
        written = t.y && source->fill(t, slot.counters.filled);
        // The encoder may read the picture from now on, before the slot is released.
        if (written) arena.note_filled(y_addr);
    }
    // Locked only after the drawing, so readers of the counters do not wait for a whole picture.
    std::lock_guard<std::mutex> lock(m);
    if (written) {
        ++slot.counters.filled;
    } else {
        ++slot.counters.unknown;
        std::fprintf(stderr,
                     "logic_peer: slot 0x%03x: no NV12 picture at %08x/%08x, released unwritten\n",
                     slot.offset, y_addr, uv_addr);
    }
    // Set for a refused posting too, so that the tick hands the slot back and the encoder is not
    // left waiting.
    slot.pending = true;
}

void LogicPeer::Impl::take(DecoderSlot& slot) {
    const uint32_t y_addr = mailbox.load32(slot.offset + 4);
    const uint32_t uv_addr = mailbox.load32(slot.offset + 8);
    const uint32_t size = mailbox.load32(slot.offset + 12);
    // Width in the low half, height in the high half: 0x04380780 is 1920x1080.
    const int w = static_cast<int>(size & 0xFFFF), h = static_cast<int>(size >> 16);
    if (!arena_mapped) arena_mapped = arena.map();
    const vcu::ArenaPicture* pic = arena_mapped ? arena.find_picture(y_addr) : nullptr;
    bool taken = false;
    std::vector<uint8_t> nv12;
    // Holding the width to the luma pitch keeps each luma copy within its own row. A size word
    // with either half 0 is refused.
    if (pic && is_nv12(pic->fourcc) && uv_addr == y_addr + pic->offset_c && w > 0 && h > 0 &&
        static_cast<uint32_t>(w) <= pic->pitch_y && static_cast<uint32_t>(h) <= pic->height) {
        const uint8_t* y = arena.at(y_addr, pic->size);
        if (y) {
            // The copy is packed, without the padding of the pitch: 1920x1080 takes 3110400 bytes.
            nv12.reserve(static_cast<size_t>(w) * h * 3 / 2);
            for (int row = 0; row < h; ++row)
                nv12.insert(nv12.end(), y + row * pic->pitch_y, y + row * pic->pitch_y + w);
            const uint8_t* uv = y + pic->offset_c;
            // NV12 has half as many chroma rows, each `w` bytes of interleaved pairs.
            for (int row = 0; row < h / 2; ++row)
                nv12.insert(nv12.end(), uv + row * pic->pitch_c, uv + row * pic->pitch_c + w);
            taken = true;
        }
    }
    if (taken && slot.dump) {
        std::fwrite(nv12.data(), 1, nv12.size(), slot.dump);
        std::fflush(slot.dump);
    }
    // Called without the lock, so the callback may read the counters, which do not include this
    // picture yet. It must not call stop(), which would join the thread it runs on.
    if (taken && options.on_take) options.on_take(slot.offset, nv12, w, h);
    {
        std::lock_guard<std::mutex> lock(m);
        if (taken) {
            ++slot.counters.filled;
        } else {
            ++slot.counters.unknown;
            std::fprintf(stderr, "logic_peer: slot 0x%03x: no NV12 picture at %08x/%08x (%dx%d)\n",
                         slot.offset, y_addr, uv_addr, w, h);
        }
        slot.pending = true;
    }
    // Outside the block above because release() takes the same mutex, which is not recursive.
    if (options.release_at_once) release(slot);
}

// Called with the slot taken; the lock is not held.
void LogicPeer::Impl::release(DecoderSlot& slot) {
    if (options.never_release) return;
    std::lock_guard<std::mutex> lock(m);
    // tick() calls this for every decoder slot; those with no taken picture leave here.
    if (!slot.pending) return;
    // Clears the low four bits and keeps the rest, so 0x301 becomes 0x300. When both test controls
    // are set, 0xFFFF wins over 2.
    uint32_t value = mailbox.load32(slot.offset) & ~0xFu;
    if (options.write_two) value = kStateOther;
    if (options.write_ffff) value = 0xFFFF;
    mailbox.store32(slot.offset, value);
    slot.pending = false;
    ++slot.counters.released;
}

void LogicPeer::Impl::follow_journal() {
    if (port.load32(vcu::kJournalCountOffset) == journal_seen) return;
    // The upper 32 bits of an entry go before the equals sign and the lower 32 after it.
    const uint32_t lost = vcu::journal_read(port, &journal_seen, [this](uint64_t store) {
        std::fprintf(register_log, "%08X=%08X\n", static_cast<uint32_t>(store >> 32),
                     static_cast<uint32_t>(store));
    });
    if (lost) std::fprintf(register_log, "# %u stores lost\n", lost);
    std::fflush(register_log);
}

void LogicPeer::Impl::tick() {
    // Done before the lock below, since release() locks for itself.
    for (DecoderSlot& slot : decoder_slots)
        release(slot);
    // `pending` then stays set, so each slot is served at most once in a run.
    if (options.never_release) return;
    std::lock_guard<std::mutex> lock(m);
    for (SlotState& slot : slots) {
        if (!slot.pending) {
            // A slot that has carried no picture yet is not counted, nor is one whose word holds
            // something other than 0.
            if (slot.counters.filled > 0 && mailbox.load32(slot.offset) == kStateFree)
                ++slot.counters.missed;
            continue;
        }
        // Only a slot still holding the picture it took is handed back: a stop the encoder
        // wrote meanwhile stays.
        if (mailbox.load32(slot.offset) == kStatePosted)
            mailbox.store32(slot.offset, options.write_two ? kStateOther : kStateFree);
        // Cleared even when the word was left alone, so a later posting is served again.
        slot.pending = false;
        ++slot.counters.released;
    }
}

}  // namespace logic_peer
