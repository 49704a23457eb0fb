#include "platform/logic_peer/logic_peer.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/host_paths.h"
#include "platform/logic_peer/frame_source.h"
#include "platform/phys_mem.h"
#include "platform/vcu/dma_arena.h"
#include "platform/vcu/kit_types.h"

namespace logic_peer {
namespace {

constexpr uint32_t kStateFree = 0;
constexpr uint32_t kStatePosted = 1;
constexpr uint32_t kStateOther = 2;

struct SlotState {
    uint32_t offset;
    bool pending = false;  // filled (or refused), waiting for the next tick
    SlotCounters counters;
};

bool is_nv12(uint32_t fourcc) {
    return fourcc == FOURCC('N', 'V', '1', '2');
}

}  // namespace

struct LogicPeer::Impl {
    LogicPeerOptions options;
    host::PhysWindow mailbox;
    vcu::ArenaView arena;
    bool arena_mapped = false;
    std::unique_ptr<FrameSource> source;
    std::vector<SlotState> slots;
    mutable std::mutex m;  // guards the counters for readers
    std::atomic<bool> running{false};
    std::thread thread;

    void run();
    void serve(SlotState& slot);
    void tick();
};

LogicPeer::LogicPeer() : impl_(std::make_unique<Impl>()) {}

LogicPeer::~LogicPeer() {
    stop();
}

bool LogicPeer::start(const LogicPeerOptions& options, std::string* reason) {
    stop();
    Impl& p = *impl_;
    if (host::on_device()) {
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
    for (uint32_t offset : options.slots)
        if (offset + 12 <= host::kMailboxSize)
            p.slots.push_back(SlotState{offset, false, SlotCounters{}});
    p.arena_mapped = p.arena.map();  // may come later, when an encoder made it
    p.running = true;
    p.thread = std::thread([&p] { p.run(); });
    return true;
}

void LogicPeer::stop() {
    Impl& p = *impl_;
    p.running = false;
    if (p.thread.joinable()) p.thread.join();
}

SlotCounters LogicPeer::counters(size_t slot_index) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return slot_index < impl_->slots.size() ? impl_->slots[slot_index].counters : SlotCounters{};
}

void LogicPeer::Impl::run() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(1.0 / options.rate));
    auto next_tick = clock::now() + period;
    while (running) {
        for (SlotState& slot : slots)
            if (!slot.pending && mailbox.load32(slot.offset) == kStatePosted) serve(slot);
        if (clock::now() >= next_tick) {
            tick();
            next_tick += period;
            if (next_tick < clock::now()) next_tick = clock::now() + period;  // fell behind
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void LogicPeer::Impl::serve(SlotState& slot) {
    const uint32_t y_addr = mailbox.load32(slot.offset + 4);
    const uint32_t uv_addr = mailbox.load32(slot.offset + 8);
    if (!arena_mapped) arena_mapped = arena.map();
    const vcu::ArenaPicture* pic = arena_mapped ? arena.find_picture(y_addr) : nullptr;
    bool written = false;
    if (pic && is_nv12(pic->fourcc) && uv_addr == y_addr + pic->offset_c) {
        PictureTarget t{};
        t.y = arena.at(y_addr, pic->size);
        t.uv = t.y ? t.y + pic->offset_c : nullptr;
        t.pitch_y = static_cast<int>(pic->pitch_y);
        t.pitch_uv = static_cast<int>(pic->pitch_c);
        t.width = static_cast<int>(pic->width);
        t.height = static_cast<int>(pic->height);
        written = t.y && source->fill(t, slot.counters.filled);
    }
    std::lock_guard<std::mutex> lock(m);
    if (written) {
        ++slot.counters.filled;
    } else {
        ++slot.counters.unknown;
        std::fprintf(stderr,
                     "logic_peer: slot 0x%03x: no NV12 picture at %08x/%08x, released unwritten\n",
                     slot.offset, y_addr, uv_addr);
    }
    slot.pending = true;
}

void LogicPeer::Impl::tick() {
    if (options.never_release) return;
    std::lock_guard<std::mutex> lock(m);
    for (SlotState& slot : slots) {
        if (!slot.pending) continue;
        mailbox.store32(slot.offset, options.write_two ? kStateOther : kStateFree);
        slot.pending = false;
        ++slot.counters.released;
    }
}

}  // namespace logic_peer
