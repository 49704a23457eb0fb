// The picture hand-over from the logic: the encode-enable bytes, the mailbox window and the
// per-picture post of a source buffer in the channel's slot.
//
// The logic writes each picture into a buffer the software names to it in the channel's slot of
// the 4 KiB mailbox window (three little-endian words: state, Y address, UV address). The window
// is mapped once per process (shared with the decoder's slots) and kept for the process's life.
// `FeedFpgaFrame` runs on the channel's encode thread; `encode_enable` is written by the channel
// main loop and the controller and read here without a lock (atomic bytes). Each picture taken is
// stamped with the time of the logic's slot it was taken in (picture_slots.h, source_time.h), and
// a channel whose encoder falls behind logs "encoder behind: N of M pictures dropped in 10 s"
// once per 10 s (picture_drops.h). A picture the logic offers above the channel's rate is posted
// but not encoded (picture_pacing.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "mediacore/encoder/config/config_file.h"
#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/kit_pool.h"

class IEncoderSink;

extern std::atomic<uint8_t> encode_enable[4];

// Slot state words written by the software.
constexpr uint32_t kSlotFree = 0;
constexpr uint32_t kSlotPosted = 1;
constexpr uint32_t kSlotStopped = 0xFFFF;

// Byte offset of a channel's slot in the window; -1 for channel ids without a slot.
int MailboxSlotOffset(int chID);

// The process's mailbox window, mapped on first use under a lock; null when /dev/mem cannot be
// opened or mapped (the reason is printed once per attempt). Never unmapped.
volatile uint8_t* MailboxWindow();

// For tests that change the device root: drops the mapping (no channel may run).
void MailboxResetForTests();

// For tests of the hand-over's steps that release the slot at once rather than at a rate: every
// picture handed over is the channel's (on by default; see picture_pacing.h).
void PicturePacingForTests(bool on);

// Plain 32-bit access to a word of the window (the window must be mapped).
void MailboxStore(int offset, uint32_t value);
uint32_t MailboxLoad(int offset);

// One picture: non-zero while the frame loop goes on, 0 when it is to end.
int FeedFpgaFrame(BufPool& pool, int& counter, IEncoderSink& sink, const ConfigFile& cfg);

// The per-picture entry of a picture source: the sink's per-picture preparation (the dynamic
// commands due), then `FeedFpgaFrame`.
int FeedNextPicture(BufPool& pool, int& counter, IEncoderSink& sink, const ConfigFile& cfg);

// Allocates `size + align` bytes (named when the allocator can name them); reports the size
// allocated and the offset from the buffer's physical address to the next multiple of `align`.
// Null (both reports 0) when the allocation fails.
struct AlignedAllocation {
    AL_HANDLE handle = nullptr;
    size_t size = 0;
    size_t offset = 0;
};
AlignedAllocation AllocateAligned(AL_TAllocator* allocator, const char* name, size_t size,
                                  size_t align);
