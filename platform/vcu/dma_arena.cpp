/*
 * Hands out blocks of a memory region shared between processes and keeps the tables of blocks and
 * pictures in its header. DmaArena maps the header, settles the arena's size under the lock, then
 * maps the whole region; its allocating, releasing and describing methods change the tables
 * between lock and unlock, while the lookups read without it. ArenaView opens an arena that
 * already exists and finds pictures and bytes by physical address. The two sides meet in a
 * picture's `filled` count.
 */
#include "platform/vcu/dma_arena.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/device_open.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"

namespace vcu {
namespace {

std::mutex g_arena_mutex;  // serialises this process's threads; the file lock serialises processes

bool process_alive(int32_t pid) {
    // Signal 0 only tests for existence. A process of another user fails with EPERM yet is alive,
    // so only ESRCH means dead. Values of 0 or below would address process groups and are ruled
    // out first.
    return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH);
}

uint64_t align_up(uint64_t v, uint64_t a) {
    // With an alignment of 4096, 4097 becomes 8192 and 4096 stays as it is.
    return (v + a - 1) / a * a;
}

}  // namespace

size_t arena_size_setting() {
    size_t mb = 512;
    if (const char* v = std::getenv("PEMO_VCU_ARENA_MB")) {
        const long n = std::strtol(v, nullptr, 10);
        // A value out of range, or text without a number (which reads as 0), leaves the default.
        if (n >= 16 && n <= 768) mb = static_cast<size_t>(n);
    }
    return mb << 20;
}

DmaArena* DmaArena::instance() {
    // One mapping per device root: tests change the root, and buffers of an earlier root stay
    // valid for as long as their allocator lives (mappings are never undone).
    static std::mutex m;
    static auto* arenas = new std::map<std::string, DmaArena*>;  // kept for the whole run
    std::lock_guard<std::mutex> lock(m);
    const std::string root = host::device_root();
    auto it = arenas->find(root);
    if (it != arenas->end()) return it->second;
    DmaArena* a = new DmaArena;
    if (!a->open_arena()) {
        delete a;
        return nullptr;  // not remembered: a later call may find the device ready
    }
    (*arenas)[root] = a;
    return a;
}

DmaArena::~DmaArena() {
    if (lock_fd_ >= 0) close(lock_fd_);
}

bool DmaArena::open_arena() {
    if (host::root_is_host()) return false;  // never the real /dev/mem
    const size_t wanted = arena_size_setting();
    // Only the header is mapped at first, because the size of an existing arena is stored there.
    if (!window_.map(kArenaPhys, kArenaHeaderSize)) return false;
    lock_fd_ = host::device_open(host::device_path("/dev/mem"), O_RDWR);
    if (lock_fd_ < 0) return false;
    lock();
    ArenaHeader* h = header();
    // Checked and initialised under the lock, so of two processes starting together only one makes
    // the tables. The last condition asks for room for at least one block after the header.
    if (h->magic != kArenaMagic || h->version != kArenaVersion ||
        h->size < kArenaHeaderSize + kArenaAlign) {
        std::memset(h, 0, sizeof(ArenaHeader));
        h->magic = kArenaMagic;
        h->version = kArenaVersion;
        h->size = wanted;
    }
    const size_t size = h->size;
    unlock();
    // The first process fixed the size; everybody maps the same region.
    return window_.map(kArenaPhys, size);
}

void DmaArena::lock() {
    // The mutex is needed besides the file lock: an F_OFD lock belongs to the open file
    // description, which all threads share through lock_fd_, so it would not keep them apart.
    g_arena_mutex.lock();
    // The F_OFD commands require l_pid to be 0, which the empty initialiser gives.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kArenaPhys);
    fl.l_len = static_cast<off_t>(kArenaHeaderSize);
    while (fcntl(lock_fd_, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {
    }
}

void DmaArena::unlock() {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kArenaPhys);
    fl.l_len = static_cast<off_t>(kArenaHeaderSize);
    fcntl(lock_fd_, F_OFD_SETLK, &fl);
    g_arena_mutex.unlock();
}

// The caller must hold the lock, as allocate does.
void DmaArena::reclaim_dead() {
    ArenaHeader* h = header();
    for (ArenaBlock& b : h->blocks)
        if (b.in_use && !process_alive(b.pid)) b.in_use = 0;
    for (ArenaPicture& p : h->pictures)
        if (p.in_use && !process_alive(p.pid)) p.in_use = 0;
}

bool DmaArena::allocate(size_t size, const char* name, uint64_t owner, uint64_t* offset) {
    if (size == 0) size = 1;
    const uint64_t need = align_up(size, kArenaAlign);
    lock();
    reclaim_dead();
    ArenaHeader* h = header();
    // First fit: walk the used ranges in address order and take the first gap that is large enough.
    uint64_t candidate = kArenaHeaderSize;
    // The table is not sorted by address, so a moved candidate must be checked against all blocks
    // again. Needing 8192 with 4096-byte blocks at 1048576 and 1056768, the candidate goes from
    // 1048576 to 1052672, overlaps the second block and ends at 1060864. It only ever grows, so
    // the loop ends.
    bool moved = true;
    while (moved) {
        moved = false;
        for (const ArenaBlock& b : h->blocks) {
            if (!b.in_use) continue;
            if (candidate < b.offset + b.size && b.offset < candidate + need) {
                candidate = align_up(b.offset + b.size, kArenaAlign);
                moved = true;
            }
        }
    }
    ArenaBlock* slot = nullptr;
    for (ArenaBlock& b : h->blocks)
        if (!b.in_use) {
            slot = &b;
            break;
        }
    // Needs both a gap and a free table entry; otherwise `*offset` is left untouched.
    const bool fits = candidate + need <= h->size && slot;
    if (fits) {
        slot->offset = candidate;
        slot->size = need;
        slot->pid = getpid();
        slot->owner = owner;
        std::memset(slot->name, 0, sizeof(slot->name));
        // Copies at most 15 characters, so the cleared last byte still ends the name.
        if (name) std::strncpy(slot->name, name, sizeof(slot->name) - 1);
        slot->in_use = 1;
        *offset = candidate;
    }
    unlock();
    return fits;
}

void DmaArena::release(uint64_t offset) {
    lock();
    ArenaHeader* h = header();
    const int32_t pid = getpid();
    for (ArenaBlock& b : h->blocks) {
        if (!b.in_use || b.pid != pid || b.offset != offset) continue;
        const uint64_t lo = kArenaPhys + b.offset, hi = lo + b.size;
        // Pictures described inside the block go with it, so a lookup no longer finds them once
        // the range can be handed out again.
        for (ArenaPicture& p : h->pictures)
            if (p.in_use && p.phys >= lo && p.phys < hi) p.in_use = 0;
        b.in_use = 0;
    }
    unlock();
}

void DmaArena::release_owner(uint64_t owner) {
    // The offsets are collected first because release takes the lock itself, and the mutex is not
    // recursive.
    std::vector<uint64_t> offsets;
    lock();
    for (const ArenaBlock& b : header()->blocks)
        if (b.in_use && b.pid == getpid() && b.owner == owner) offsets.push_back(b.offset);
    unlock();
    for (uint64_t o : offsets)
        release(o);
}

void DmaArena::describe_picture(const ArenaPicture& picture) {
    lock();
    ArenaHeader* h = header();
    ArenaPicture* slot = nullptr;
    for (ArenaPicture& p : h->pictures) {
        if (p.in_use && p.phys == picture.phys) {
            slot = &p;  // a buffer described again replaces its entry
            break;
        }
        // Remembers the first free entry but keeps searching, since an entry for the same address
        // may come later and must win.
        if (!p.in_use && !slot) slot = &p;
    }
    if (slot) {
        // Saved before the assignment below, which overwrites the whole entry, its count included.
        const uint32_t filled = slot->in_use ? __atomic_load_n(&slot->filled, __ATOMIC_ACQUIRE) : 0;
        *slot = picture;
        slot->pid = getpid();
        slot->in_use = 1;
        slot->filled = filled;  // the count goes on while the buffer stays where it is
    }
    unlock();
}

// The pointer leads into the shared mapping, so the caller sees later increments without another
// lookup.
const uint32_t* DmaArena::fill_count(uint32_t phys) const {
    for (const ArenaPicture& p : header()->pictures)
        if (p.in_use && p.phys == phys) return &p.filled;
    return nullptr;
}

bool ArenaView::map() {
    if (host::root_is_host()) return false;
    if (!window_.map(kArenaPhys, kArenaHeaderSize)) return false;
    const auto* h = reinterpret_cast<const ArenaHeader*>(const_cast<uint8_t*>(window_.data()));
    if (h->magic != kArenaMagic || h->version != kArenaVersion) {
        window_.unmap();
        return false;
    }
    // Copied out first, since `h` points into the window that is about to be mapped again.
    const size_t size = h->size;
    return window_.map(kArenaPhys, size);
}

const ArenaPicture* ArenaView::find_picture(uint32_t phys) const {
    if (!window_.mapped()) return nullptr;
    const auto* h = reinterpret_cast<const ArenaHeader*>(const_cast<uint8_t*>(window_.data()));
    for (const ArenaPicture& p : h->pictures)
        if (p.in_use && p.phys == phys) return &p;
    return nullptr;
}

void ArenaView::note_filled(uint32_t phys) const {
    // The release order pairs with the reader's acquire load: whoever sees the new count also sees
    // the picture bytes written before it. An address that is not described counts nothing.
    if (const ArenaPicture* p = find_picture(phys))
        __atomic_fetch_add(const_cast<uint32_t*>(&p->filled), 1u, __ATOMIC_RELEASE);
}

uint8_t* ArenaView::at(uint32_t phys, size_t size) const {
    // Refusing addresses below the first block keeps the tables out of reach and the subtraction
    // from wrapping: 0x80100000 is the lowest accepted, at offset 0x100000.
    if (!window_.mapped() || phys < kArenaPhys + kArenaHeaderSize) return nullptr;
    const uint64_t off = phys - kArenaPhys;
    if (off + size > window_.size()) return nullptr;
    return const_cast<uint8_t*>(window_.data()) + off;
}

}  // namespace vcu
