/*
 * Backs the AL_TAllocator interface with two implementations: a shared one over calloc and one
 * that hands out blocks of the DMA arena. Callers reach both through a vtable, so a handle means
 * something only to the allocator that made it. A DMA handle stores an arena offset, from which
 * the virtual and physical addresses are worked out on request. Each DMA allocator carries its own
 * id, under which its arena blocks are requested and finally released.
 */
#include "platform/vcu/kit_allocator.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/device_open.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"
#include "platform/vcu/dma_arena.h"

namespace {

// ---- default allocator: process memory ----

struct HeapBlock {
    size_t size;
    uint8_t* data;
};

// Zeroed memory; size 0 asks for one byte, because calloc may answer null for 0 and that would
// look like a shortage.
AL_HANDLE heap_alloc(AL_TAllocator*, size_t size) {
    auto* b = new HeapBlock{size, static_cast<uint8_t*>(std::calloc(1, size ? size : 1))};
    if (!b->data) {
        delete b;
        return nullptr;
    }
    return b;
}

bool heap_free(AL_TAllocator*, AL_HANDLE h) {
    auto* b = static_cast<HeapBlock*>(h);
    if (!b) return false;
    std::free(b->data);
    delete b;
    return true;
}

AL_VADDR heap_vaddr(AL_TAllocator*, AL_HANDLE h) {
    return h ? static_cast<HeapBlock*>(h)->data : nullptr;
}

AL_PADDR heap_paddr(AL_TAllocator*, AL_HANDLE) {
    return 0;
}

bool heap_destroy(AL_TAllocator*) {
    return true;  // shared for the whole process
}

// The empty last slot makes AL_Allocator_AllocNamed fall back to heap_alloc, which drops the name.
const AL_AllocatorVtable kHeapVtable = {
    heap_destroy, heap_alloc, heap_free, heap_vaddr, heap_paddr, nullptr,
};

// ---- DMA allocator: blocks of the shared arena ----

struct DmaAllocator {
    AL_TAllocator base;  // first, so the interface pointer is the object
    vcu::DmaArena* arena;
    uint64_t id;
};

struct DmaBlock {
    uint64_t offset;
    size_t size;
};

DmaAllocator* dma(AL_TAllocator* a) {
    return reinterpret_cast<DmaAllocator*>(a);
}

AL_HANDLE dma_alloc_named(AL_TAllocator* a, size_t size, const char* name) {
    uint64_t offset = 0;
    if (!dma(a)->arena->allocate(size, name, dma(a)->id, &offset)) return nullptr;
    return new DmaBlock{offset, size};
}

AL_HANDLE dma_alloc(AL_TAllocator* a, size_t size) {
    return dma_alloc_named(a, size, "");
}

bool dma_free(AL_TAllocator* a, AL_HANDLE h) {
    auto* b = static_cast<DmaBlock*>(h);
    if (!b) return false;
    dma(a)->arena->release(b->offset);
    delete b;
    return true;
}

AL_VADDR dma_vaddr(AL_TAllocator* a, AL_HANDLE h) {
    return h ? dma(a)->arena->base() + static_cast<DmaBlock*>(h)->offset : nullptr;
}

AL_PADDR dma_paddr(AL_TAllocator* a, AL_HANDLE h) {
    return h ? dma(a)->arena->phys(static_cast<DmaBlock*>(h)->offset) : 0;
}

// Releasing by id also returns the arena blocks whose handles were never freed; those handles must
// not be used afterwards.
bool dma_destroy(AL_TAllocator* a) {
    dma(a)->arena->release_owner(dma(a)->id);
    delete dma(a);
    return true;
}

const AL_AllocatorVtable kDmaVtable = {
    dma_destroy, dma_alloc, dma_free, dma_vaddr, dma_paddr, dma_alloc_named,
};

// Starts at 1 and only grows, so two allocators of this process do not share an id.
std::atomic<uint64_t> g_next_allocator_id{1};

}  // namespace

AL_TAllocator* AL_GetDefaultAllocator() {
    static AL_TAllocator heap{&kHeapVtable};
    return &heap;
}

// The host-root test comes first, so with that root no device is looked up and no arena is
// requested.
AL_TAllocator* AL_DmaAlloc_Create(const char* device_file) {
    if (!device_file || host::root_is_host()) return nullptr;
    struct stat st {};
    if (host::device_stat(host::device_path(device_file), &st, true) != 0) return nullptr;
    vcu::DmaArena* arena = vcu::DmaArena::instance();
    if (!arena) return nullptr;
    auto* a = new DmaAllocator{{&kDmaVtable}, arena, g_next_allocator_id++};
    return &a->base;
}

AL_TAllocator* AL_DmaAllocUsage_Track(AL_TAllocator* allocator, int mode) {
    (void)mode;  // only mode 0 (no tracking) is offered
    return allocator;
}
