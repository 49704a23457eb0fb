/*
 * Carries pictures from the logic to the encoder for up to four channels. For each one,
 * FeedFpgaFrame takes a buffer from the pool, waits on the channel's mailbox slot, posts the plane
 * addresses once the slot is free, has note_taken pace and stamp the picture, and passes it to the
 * sink. The caller's counter drives the run: at 0 the channel's pacing, slot times and drop count
 * start afresh. MailboxWindow has to succeed before slot access has any effect; until then
 * MailboxStore does nothing and MailboxLoad answers kSlotStopped. Mapping is guarded by a mutex,
 * while stores and loads check only an atomic flag.
 */
#include "mediacore/encoder/picture_handover.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/time_util.h"
#include "mediacore/encoder/channel_counts.h"
#include "mediacore/encoder/encoder_sink.h"
#include "mediacore/encoder/picture_drops.h"
#include "mediacore/encoder/picture_pacing.h"
#include "mediacore/encoder/picture_slots.h"
#include "mediacore/encoder/slot_pace.h"
#include "mediacore/encoder/source_time.h"
#include "mediacore/runtime/logger.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/phys_mem.h"
#include "platform/repeat_limit.h"
#include "platform/vcu/enc_settings.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_rtos.h"

std::atomic<uint8_t> encode_enable[4] = {};

namespace {

// Indexed by channel id. The state word comes first, so channel 1 has its state at 0x050, its Y
// address at 0x054 and its UV address at 0x058.
constexpr int kSlotOffsets[4] = {0x000, 0x050, 0x060, 0x070};
constexpr int kYWord = 4;
constexpr int kUvWord = 8;
constexpr int kPrintedAddresses = 8;  // the first pictures print their addresses

std::mutex g_window_mutex;
host::PhysWindow g_window;  // one mapping for the process; never unmapped
std::atomic<bool> g_window_mapped{false};

// Each channel's picture slots, pacing and drop count; touched by that channel's encode thread
// only, started afresh with each run.
struct ChannelPictures {
    PictureSlots slots{60, 1};
    PicturePacer pacer{1};
    PictureDropCounter drops{1};
};
ChannelPictures g_pictures[4];
std::atomic<bool> g_pacing{true};

// The picture in `buffer` was handed over now: false for a picture above the channel's rate
// (skipped and counted); otherwise stamped with its slot's time for its unit, and counted.
bool note_taken(AL_TBuffer* buffer, const ConfigFile& cfg, bool first) {
    const int64_t now = unit_clock_now();
    if (cfg.chID < 0 || cfg.chID >= 4) {
        source_time_set(buffer, now);
        return true;
    }
    ChannelPictures& c = g_pictures[cfg.chID];
    // All three objects are replaced, so no slot origin, due time or open window of an earlier run
    // carries over. The rate is frame_rate * 1000 / clock_ratio: 60 with 1001 gives 60000/1001,
    // about 59.94 pictures per second. A zero in either field falls back to 60/1.
    if (first) {
        const AL_TRCParam& rc = cfg.settings.chan.rc;
        c.slots = rc.frame_rate && rc.clock_ratio
                      ? PictureSlots(rc.frame_rate * 1000u, rc.clock_ratio)
                      : PictureSlots(60, 1);
        c.pacer = PicturePacer(c.slots.period());
        c.drops = PictureDropCounter(c.slots.period());
        channel_picture_counts_restart(cfg.chID);
    }
    PictureSkipReport skips;
    bool skips_due = false;
    // The pacer is called before the switch is looked at, so its due times and counts move on even
    // with pacing off.
    const bool in_rate = c.pacer.take(now, &skips, &skips_due) || !g_pacing.load();
    if (skips_due) LOG_I("%s", picture_skip_text(skips).c_str());
    channel_picture_counted(cfg.chID, in_rate);
    if (!in_rate) return false;
    // A surplus picture has already returned, so it neither claims a slot nor counts as taken. The
    // drop counter gets the slot time rather than the raw clock: a window of 600 periods with 597
    // pictures taken reports 3 dropped.
    const int64_t taken = c.slots.taken(now);
    source_time_set(buffer, taken);
    PictureDropReport report;
    if (c.drops.taken(taken, &report)) {
        LOG_I("%s", picture_drop_text(report).c_str());
        channel_pictures_dropped(cfg.chID, report.dropped);
    }
    return true;
}

bool enabled(int chID) {
    return chID >= 0 && chID < 4 && encode_enable[chID].load() != 0;
}

}  // namespace

void PicturePacingForTests(bool on) {
    g_pacing = on;
}

int MailboxSlotOffset(int chID) {
    return chID >= 0 && chID < 4 ? kSlotOffsets[chID] : -1;
}

volatile uint8_t* MailboxWindow() {
    std::lock_guard<std::mutex> lock(g_window_mutex);
    if (!g_window.mapped() && !g_window.map(host::kMailboxPhys, host::kMailboxSize)) {
        // Each encode start asks again: said when it starts failing, then once a minute.
        static RepeatLimit repeats(60000);
        uint64_t count = 0;
        if (repeats.note(static_cast<uint64_t>(monotonic_ms()), &count)) {
            const std::string way = host::device_path_refusal(host::device_path("/dev/mem"));
            // The strings built in the argument list live until printf returns, so their c_str()
            // pointers hold for the call.
            std::printf("Fail to map the mailbox window of /dev/mem%s%s\n",
                        way.empty() ? "" : (": it leaves the device root (" + way + ")").c_str(),
                        repeat_suffix(count, "failures").c_str());
        }
        return nullptr;
    }
    g_window_mapped = true;
    return g_window.data();
}

void MailboxResetForTests() {
    std::lock_guard<std::mutex> lock(g_window_mutex);
    // Cleared before the unmap, so that later stores are dropped and loads answer kSlotStopped
    // instead of reaching the old mapping.
    g_window_mapped = false;
    g_window.unmap();
}

void MailboxStore(int offset, uint32_t value) {
    if (!g_window_mapped) return;  // a run without the window never touches it
    g_window.store32(static_cast<size_t>(offset), value);
}

uint32_t MailboxLoad(int offset) {
    if (!g_window_mapped) return kSlotStopped;
    return g_window.load32(static_cast<size_t>(offset));
}

int FeedFpgaFrame(BufPool& pool, int& counter, IEncoderSink& sink, const ConfigFile& cfg) {
    const int slot = MailboxSlotOffset(cfg.chID);
    // A sink error ends the loop: the sink gets a null buffer in place of a picture, and 0 stops
    // the caller.
    if (AL_IS_ERROR_CODE(sink.GetLastError())) {
        sink.ProcessFrame(nullptr);
        return 0;
    }
    // The enable byte is read again on each call, so clearing it ends the run at the next picture
    // at the latest.
    if (counter > cfg.max_picture || !enabled(cfg.chID)) {
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
        if (slot >= 0) MailboxStore(slot, kSlotStopped);
        sink.ProcessFrame(nullptr);
        return 0;
    }
    AL_TBuffer* buffer = pool.GetBuffer(AL_BUF_MODE_BLOCK);
    if (!buffer) return 0;
    // Gives up this function's reference on leaving it, whether the picture was encoded, skipped
    // or never posted.
    struct Unref {
        AL_TBuffer* b;
        ~Unref() { AL_Buffer_Unref(b); }
    } release{buffer};

    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(buffer);
    const int y_pitch = AL_PixMapBuffer_GetPlanePitch(buffer, AL_PLANE_Y);
    const int uv_pitch = AL_PixMapBuffer_GetPlanePitch(buffer, AL_PLANE_UV);
    const int y_offset = AL_PixMapBuffer_GetPlaneOffset(buffer, AL_PLANE_Y);
    const int uv_offset = AL_PixMapBuffer_GetPlaneOffset(buffer, AL_PLANE_UV);
    if (counter == 0) {
        LogVerbose(5, "  iW iH Y_iPit UV_iPit Y_iOff UV_iOff: %d %d %d %d %d %d\n", dim.iWidth,
                   dim.iHeight, y_pitch, uv_pitch, y_offset, uv_offset);
        if (slot >= 0) MailboxStore(slot, kSlotFree);
    }
    const uint32_t y_addr = static_cast<uint32_t>(AL_Buffer_GetPhysicalAddress(buffer));
    const uint32_t uv_addr = y_addr + static_cast<uint32_t>(uv_offset);
    if (counter <= kPrintedAddresses) {
        LogVerbose(5, " pFrame_PAddr : %08x \n", y_addr);
        LogVerbose(5, " pFrame_UV_PAddr : %08x \n", uv_addr);
    }
    // The logic frees the slot once per picture period and gives no event: sleep until shortly
    // before the free is due, then poll at the 10 us step.
    SlotPace& pace = channel_slot_pace(cfg.chID);
    if (counter == 0)
        pace = SlotPace(vcu::picture_period_us(cfg.settings.chan.rc.frame_rate,
                                               cfg.settings.chan.rc.clock_ratio));
    // Tells the pace whether this call saw the slot still occupied, or found it free at the first
    // look.
    bool seen_posted = false;
    while (slot >= 0) {
        slot_pace_sleep(pace, seen_posted);
        const uint32_t state = MailboxLoad(slot);
        if (state == kSlotFree) {
            // The addresses go in before the state word, because kSlotPosted tells the logic that
            // it may use them.
            MailboxStore(slot + kYWord, y_addr);
            MailboxStore(slot + kUvWord, uv_addr);
            MailboxStore(slot, kSlotPosted);
            pace.freed(static_cast<int64_t>(Rtos_GetTime()), seen_posted);
            break;
        }
        // Any state other than free or posted, kSlotStopped included, ends the wait without a
        // post.
        if (state != kSlotPosted) break;
        seen_posted = true;
        if (!enabled(cfg.chID)) break;
    }
    // The logic fills a posted buffer as it takes it: that is the picture's time.
    const bool in_rate = note_taken(buffer, cfg, counter == 0);
    // Picture 0 only starts the clocks, and the one at max_picture is not encoded either: with
    // max_picture 3, pictures 1 and 2 can reach the sink, and the call with counter 4 ends the
    // run.
    if (in_rate && counter > 0 && counter < cfg.max_picture && enabled(cfg.chID))
        sink.ProcessFrame(buffer);
    ++counter;
    return 1;
}

int FeedNextPicture(BufPool& pool, int& counter, IEncoderSink& sink, const ConfigFile& cfg) {
    sink.PreprocessFrame();
    return FeedFpgaFrame(pool, counter, sink, cfg);
}

AlignedAllocation AllocateAligned(AL_TAllocator* allocator, const char* name, size_t size,
                                  size_t align) {
    AlignedAllocation a;
    const size_t total = size + align;
    a.handle = allocator->vtable->pfnAllocNamed ? AL_Allocator_AllocNamed(allocator, total, name)
                                                : AL_Allocator_Alloc(allocator, total);
    if (!a.handle) return AlignedAllocation{};
    a.size = total;
    const AL_PADDR phys = AL_Allocator_GetPhysicalAddr(allocator, a.handle);
    // Distance to the next multiple: with align 256 and an address ending in 0x10, (256 - 16) %
    // 256 = 240. The outer modulo turns a full step into 0 for an aligned address. The offset
    // stays below align, so the extra align bytes leave `size` usable after it. An align of 0
    // skips the division.
    a.offset = align ? (align - phys % align) % align : 0;
    return a;
}
