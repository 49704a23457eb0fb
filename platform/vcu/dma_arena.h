// The DMA arena: the memory that the codec device's allocator hands out, a region of the /dev/mem
// stand-in shared by every process of the device root.
//
// Layout (all little-endian): a header page with the block table and the picture table, then the
// blocks. The block table says which ranges are in use and by which process; a process that died
// leaves entries that the next allocation reclaims. The picture table describes each picture
// buffer (address, size, pitches, chroma offset, FourCC) so that the logic peer can fill a buffer
// knowing only the address it was posted.
//
// Every change of the tables holds both a process-local mutex and a lock on the header range of
// the /dev/mem file, so two allocators (in one process or in several) never get the same range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/phys_mem.h"
#include "platform/vcu/kit_types.h"

namespace vcu {

constexpr uint64_t kArenaPhys = 0x80000000;   // below the register port at 0xB0000000
constexpr uint32_t kArenaMagic = 0x41524E41;  // "ANRA"
constexpr uint32_t kArenaVersion = 2;         // the tables' layout; another one is made anew
constexpr size_t kArenaHeaderSize = 1 << 20;
constexpr size_t kArenaMaxBlocks = 4096;
constexpr size_t kArenaMaxPictures = 1024;
constexpr size_t kArenaAlign = 4096;

// Arena size in bytes from the setting PEMO_VCU_ARENA_MB (default 512 MiB, at most 768 MiB so the
// arena stays below the register port).
size_t arena_size_setting();

struct ArenaBlock {
    uint64_t offset;  // from the arena start
    uint64_t size;
    int32_t pid;  // owner process
    uint32_t in_use;
    uint64_t owner;  // allocator id inside the owner process
    char name[16];
};

struct ArenaPicture {
    uint32_t phys;  // low 32 bits of the buffer's physical address
    uint32_t size;
    int32_t pid;
    uint32_t in_use;
    uint32_t width;
    uint32_t height;
    uint32_t pitch_y;
    uint32_t pitch_c;
    uint32_t offset_c;  // chroma plane's offset from the buffer start
    uint32_t fourcc;
    // Pictures the logic has written into this buffer so far. The encoder reads a picture it was
    // handed once this count moves, instead of waiting for the next picture to be handed over.
    uint32_t filled;
};

struct ArenaHeader {
    uint32_t magic;
    uint32_t version;
    uint64_t size;  // whole arena, header included
    ArenaBlock blocks[kArenaMaxBlocks];
    ArenaPicture pictures[kArenaMaxPictures];
};
static_assert(sizeof(ArenaHeader) <= kArenaHeaderSize, "arena header too large");

// The process's one mapping of the arena.
class DmaArena {
  public:
    // The mapping, made on first use; null when the device root is "/" or mapping fails.
    static DmaArena* instance();

    // A block of at least `size` bytes; false when the arena is full.
    bool allocate(size_t size, const char* name, uint64_t owner, uint64_t* offset);
    void release(uint64_t offset);
    // Frees every block of one allocator of this process.
    void release_owner(uint64_t owner);

    void describe_picture(const ArenaPicture& picture);
    // The count of pictures the logic has written into the buffer at `phys` (read it with an
    // acquire load), or null for a buffer the arena does not describe. It stays valid while the
    // buffer is held.
    const uint32_t* fill_count(uint32_t phys) const;

    uint8_t* base() const { return const_cast<uint8_t*>(window_.data()); }
    size_t size() const { return window_.size(); }
    AL_PADDR phys(uint64_t offset) const { return kArenaPhys + offset; }

    ~DmaArena();

  private:
    DmaArena() = default;
    bool open_arena();
    ArenaHeader* header() const { return reinterpret_cast<ArenaHeader*>(base()); }
    void lock();
    void unlock();
    void reclaim_dead();

    host::PhysWindow window_;
    int lock_fd_ = -1;
};

// Read-only view of an arena that another process made (the logic peer's side).
class ArenaView {
  public:
    bool map();  // false when there is no arena yet
    // The picture that starts at `phys`, or null.
    const ArenaPicture* find_picture(uint32_t phys) const;
    // The bytes at a physical address inside the arena, or null when outside.
    uint8_t* at(uint32_t phys, size_t size) const;
    // Counts a picture written into the buffer at `phys`, after the last byte of it.
    void note_filled(uint32_t phys) const;

  private:
    host::PhysWindow window_;
};

}  // namespace vcu
