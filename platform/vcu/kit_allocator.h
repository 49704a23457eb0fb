// Memory allocators of the codec kit stand-in.
//
// `AL_TAllocator` is an interface table; the kit's callers only use the inline helpers below. Two
// allocators exist:
//  - the default allocator: plain process memory, physical address 0 (for buffers no peer reads);
//  - the DMA allocator on the codec device (`AL_DmaAlloc_Create`): memory of the DMA arena, a
//    region of the /dev/mem stand-in that the logic peer and other processes can map. Its blocks
//    have physical addresses below 4 GiB, because the logic is told only the low 32 bits.
//
// Handles are owned by the caller until freed; an allocator must outlive its handles. All
// operations are thread-safe.
#pragma once

#include <cstddef>

#include "platform/vcu/kit_types.h"

struct AL_TAllocator;

struct AL_AllocatorVtable {
    bool (*pfnDestroy)(AL_TAllocator* self);
    AL_HANDLE (*pfnAlloc)(AL_TAllocator* self, size_t size);
    bool (*pfnFree)(AL_TAllocator* self, AL_HANDLE handle);
    AL_VADDR (*pfnGetVirtualAddr)(AL_TAllocator* self, AL_HANDLE handle);
    AL_PADDR (*pfnGetPhysicalAddr)(AL_TAllocator* self, AL_HANDLE handle);
    AL_HANDLE (*pfnAllocNamed)(AL_TAllocator* self, size_t size, const char* name);  // may be null
};

struct AL_TAllocator {
    const AL_AllocatorVtable* vtable;
};

inline bool AL_Allocator_Destroy(AL_TAllocator* a) {
    return a && a->vtable->pfnDestroy(a);
}
inline AL_HANDLE AL_Allocator_Alloc(AL_TAllocator* a, size_t size) {
    return a->vtable->pfnAlloc(a, size);
}
inline AL_HANDLE AL_Allocator_AllocNamed(AL_TAllocator* a, size_t size, const char* name) {
    return a->vtable->pfnAllocNamed ? a->vtable->pfnAllocNamed(a, size, name)
                                    : a->vtable->pfnAlloc(a, size);
}
inline bool AL_Allocator_Free(AL_TAllocator* a, AL_HANDLE h) {
    return a->vtable->pfnFree(a, h);
}
inline AL_VADDR AL_Allocator_GetVirtualAddr(AL_TAllocator* a, AL_HANDLE h) {
    return a->vtable->pfnGetVirtualAddr(a, h);
}
inline AL_PADDR AL_Allocator_GetPhysicalAddr(AL_TAllocator* a, AL_HANDLE h) {
    return a->vtable->pfnGetPhysicalAddr(a, h);
}

// Process memory; one shared object that is never destroyed.
AL_TAllocator* AL_GetDefaultAllocator();

// A DMA allocator on the codec device `device_file` ("/dev/hwcodecIP", resolved below the device
// root). Null when the device file is absent, when the DMA arena cannot be mapped, or when the
// device root is "/" (this stand-in never maps the real /dev/mem). Destroying it frees the blocks
// it still holds.
AL_TAllocator* AL_DmaAlloc_Create(const char* device_file);

// The DMA-usage tracker. Mode 0 tracks nothing and returns the allocator itself.
AL_TAllocator* AL_DmaAllocUsage_Track(AL_TAllocator* allocator, int mode);
