// Buffers of the codec kit stand-in: one or more named memory chunks from an allocator, a
// reference count and typed meta-data.
//
// Ownership: the creator owns the buffer and destroys it with `AL_Buffer_Destroy`. Users share it
// through the reference count; when the count drops to 0 the buffer's callback runs (a pool takes
// the buffer back there). The count, the meta-data list and the user data are thread-safe; the
// chunk bytes are not guarded: whoever holds a reference agrees with the others who writes.
#pragma once

#include <cstddef>

#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/kit_types.h"

enum AL_EMetaType : int {
    AL_META_TYPE_PIXMAP = 0,
    AL_META_TYPE_STREAM = 1,
    AL_META_TYPE_CIRCULAR = 2,
    AL_META_TYPE_PICTURE = 3,
    AL_META_TYPE_LOOKAHEAD = 4,
    AL_META_TYPE_SEI = 5,
    AL_META_TYPE_HANDLE = 6,
    AL_META_TYPE_HDR = 7,
    AL_META_TYPE_RATECTRL = 8,
    AL_META_TYPE_QPTABLE = 11,
};

struct AL_TMetaData;
using AL_FCN_MetaClone = AL_TMetaData* (*)(AL_TMetaData* self);
using AL_FCN_MetaDestroy = bool (*)(AL_TMetaData* self);

// Every meta-data record begins with this header.
struct AL_TMetaData {
    AL_EMetaType eType;
    AL_FCN_MetaClone MetaClone;
    AL_FCN_MetaDestroy MetaDestroy;
};

inline AL_TMetaData* AL_MetaData_Clone(AL_TMetaData* m) {
    return m ? m->MetaClone(m) : nullptr;
}
inline bool AL_MetaData_Destroy(AL_TMetaData* m) {
    return m ? m->MetaDestroy(m) : false;
}

struct AL_TBuffer;
using PFN_RefCount_CallBack = void (*)(AL_TBuffer* buffer);

constexpr int AL_BUFFER_MAX_CHUNK = 5;

// Empty buffer: no chunk yet.
AL_TBuffer* AL_Buffer_Create(AL_TAllocator* allocator, PFN_RefCount_CallBack callback);
// Buffer with one chunk of `size` bytes; null when the memory is not there.
AL_TBuffer* AL_Buffer_Create_And_Allocate(AL_TAllocator* allocator, size_t size,
                                          PFN_RefCount_CallBack callback);
AL_TBuffer* AL_Buffer_Create_And_AllocateNamed(AL_TAllocator* allocator, size_t size,
                                               PFN_RefCount_CallBack callback, const char* name);
// Adds a chunk; its index, or -1.
int AL_Buffer_AllocateChunkNamed(AL_TBuffer* buffer, size_t size, const char* name);
// Frees the chunks and every meta-data record; the reference count is not consulted.
void AL_Buffer_Destroy(AL_TBuffer* buffer);

void AL_Buffer_Ref(AL_TBuffer* buffer);
void AL_Buffer_Unref(AL_TBuffer* buffer);
int AL_Buffer_GetRefCount(AL_TBuffer* buffer);

AL_TAllocator* AL_Buffer_GetAllocator(const AL_TBuffer* buffer);
int AL_Buffer_GetChunkCount(const AL_TBuffer* buffer);
uint8_t* AL_Buffer_GetData(const AL_TBuffer* buffer);  // chunk 0
uint8_t* AL_Buffer_GetDataChunk(const AL_TBuffer* buffer, int chunk);
size_t AL_Buffer_GetSize(const AL_TBuffer* buffer);
size_t AL_Buffer_GetSizeChunk(const AL_TBuffer* buffer, int chunk);
AL_PADDR AL_Buffer_GetPhysicalAddress(const AL_TBuffer* buffer);
AL_PADDR AL_Buffer_GetPhysicalAddressChunk(const AL_TBuffer* buffer, int chunk);
const char* AL_Buffer_GetChunkName(const AL_TBuffer* buffer, int chunk);
void AL_Buffer_MemSet(const AL_TBuffer* buffer, int value);

// The buffer takes ownership of the record; false when one of that type is attached already.
bool AL_Buffer_AddMetaData(AL_TBuffer* buffer, AL_TMetaData* meta);
// Detaches (does not destroy) the record.
bool AL_Buffer_RemoveMetaData(AL_TBuffer* buffer, AL_TMetaData* meta);
AL_TMetaData* AL_Buffer_GetMetaData(const AL_TBuffer* buffer, AL_EMetaType type);
// The records attached, in the order they were added: their count, and the one at `index` (null
// past the end).
int AL_Buffer_GetMetaDataCount(const AL_TBuffer* buffer);
AL_TMetaData* AL_Buffer_GetMetaDataAt(const AL_TBuffer* buffer, int index);

void AL_Buffer_SetUserData(AL_TBuffer* buffer, void* data);
void* AL_Buffer_GetUserData(const AL_TBuffer* buffer);
