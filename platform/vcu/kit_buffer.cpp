/*
 * Implements reference-counted buffers whose memory comes in up to five chunks from one allocator.
 * A buffer starts with no chunk and no reference; chunks are appended and then addressed by index,
 * and the data, size and address calls without an index use chunk 0. Reaching a count of 0 only
 * runs the callback, while AL_Buffer_Destroy is what frees the chunks and the attached records.
 * The count is atomic and the record list has its own mutex, so neither waits for the other.
 */
#include "platform/vcu/kit_buffer.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

struct AL_TBuffer {
    AL_TAllocator* allocator;
    PFN_RefCount_CallBack callback;
    int chunk_count = 0;
    AL_HANDLE handles[AL_BUFFER_MAX_CHUNK] = {};
    size_t sizes[AL_BUFFER_MAX_CHUNK] = {};
    std::string names[AL_BUFFER_MAX_CHUNK];
    // Starts at 0, so whoever wants the callback to run must take a reference first.
    std::atomic<int> refs{0};
    // Mutable so that the getters on a const buffer can lock it.
    mutable std::mutex meta_mutex;
    std::vector<AL_TMetaData*> metas;
    void* user_data = nullptr;
};

AL_TBuffer* AL_Buffer_Create(AL_TAllocator* allocator, PFN_RefCount_CallBack callback) {
    if (!allocator) return nullptr;
    auto* b = new AL_TBuffer;
    b->allocator = allocator;
    b->callback = callback;
    return b;
}

// Appends a chunk, and raises the count only once the memory is there, so a failed call leaves the
// buffer as it was. With five chunks present, a sixth call gives -1.
int AL_Buffer_AllocateChunkNamed(AL_TBuffer* b, size_t size, const char* name) {
    if (!b || b->chunk_count >= AL_BUFFER_MAX_CHUNK) return -1;
    AL_HANDLE h = AL_Allocator_AllocNamed(b->allocator, size, name ? name : "");
    if (!h) return -1;
    const int i = b->chunk_count++;
    b->handles[i] = h;
    b->sizes[i] = size;
    b->names[i] = name ? name : "";
    return i;
}

AL_TBuffer* AL_Buffer_Create_And_AllocateNamed(AL_TAllocator* allocator, size_t size,
                                               PFN_RefCount_CallBack callback, const char* name) {
    AL_TBuffer* b = AL_Buffer_Create(allocator, callback);
    if (b && AL_Buffer_AllocateChunkNamed(b, size, name) < 0) {
        // The callback does not run here; it belongs to AL_Buffer_Unref alone.
        AL_Buffer_Destroy(b);
        return nullptr;
    }
    return b;
}

AL_TBuffer* AL_Buffer_Create_And_Allocate(AL_TAllocator* allocator, size_t size,
                                          PFN_RefCount_CallBack callback) {
    return AL_Buffer_Create_And_AllocateNamed(allocator, size, callback, "");
}

// The allocator must still exist, as each handle goes back to it, and no other thread may be using
// the buffer.
void AL_Buffer_Destroy(AL_TBuffer* b) {
    if (!b) return;
    for (AL_TMetaData* m : b->metas)
        AL_MetaData_Destroy(m);
    for (int i = 0; i < b->chunk_count; ++i)
        AL_Allocator_Free(b->allocator, b->handles[i]);
    delete b;
}

void AL_Buffer_Ref(AL_TBuffer* b) {
    if (b) ++b->refs;
}

// The decision uses the value this very decrement produced, so when two threads take the count
// from 2 to 1 to 0, just the second runs the callback. The buffer is not touched afterwards,
// because the callback may destroy it.
void AL_Buffer_Unref(AL_TBuffer* b) {
    if (!b) return;
    const int left = --b->refs;
    if (left == 0 && b->callback) b->callback(b);
}

int AL_Buffer_GetRefCount(AL_TBuffer* b) {
    return b ? b->refs.load() : 0;
}

AL_TAllocator* AL_Buffer_GetAllocator(const AL_TBuffer* b) {
    return b ? b->allocator : nullptr;
}

int AL_Buffer_GetChunkCount(const AL_TBuffer* b) {
    return b ? b->chunk_count : 0;
}

uint8_t* AL_Buffer_GetDataChunk(const AL_TBuffer* b, int chunk) {
    if (!b || chunk < 0 || chunk >= b->chunk_count) return nullptr;
    return AL_Allocator_GetVirtualAddr(b->allocator, b->handles[chunk]);
}

uint8_t* AL_Buffer_GetData(const AL_TBuffer* b) {
    return AL_Buffer_GetDataChunk(b, 0);
}

size_t AL_Buffer_GetSizeChunk(const AL_TBuffer* b, int chunk) {
    if (!b || chunk < 0 || chunk >= b->chunk_count) return 0;
    return b->sizes[chunk];
}

size_t AL_Buffer_GetSize(const AL_TBuffer* b) {
    return AL_Buffer_GetSizeChunk(b, 0);
}

AL_PADDR AL_Buffer_GetPhysicalAddressChunk(const AL_TBuffer* b, int chunk) {
    if (!b || chunk < 0 || chunk >= b->chunk_count) return 0;
    return AL_Allocator_GetPhysicalAddr(b->allocator, b->handles[chunk]);
}

AL_PADDR AL_Buffer_GetPhysicalAddress(const AL_TBuffer* b) {
    return AL_Buffer_GetPhysicalAddressChunk(b, 0);
}

const char* AL_Buffer_GetChunkName(const AL_TBuffer* b, int chunk) {
    if (!b || chunk < 0 || chunk >= b->chunk_count) return "";
    return b->names[chunk].c_str();
}

void AL_Buffer_MemSet(const AL_TBuffer* b, int value) {
    for (int i = 0; b && i < b->chunk_count; ++i)
        std::memset(AL_Buffer_GetDataChunk(b, i), value, b->sizes[i]);
}

// On false the caller still owns the record. One record per type keeps AL_Buffer_GetMetaData
// unambiguous.
bool AL_Buffer_AddMetaData(AL_TBuffer* b, AL_TMetaData* meta) {
    if (!b || !meta) return false;
    std::lock_guard<std::mutex> lock(b->meta_mutex);
    for (AL_TMetaData* m : b->metas)
        if (m->eType == meta->eType) return false;
    b->metas.push_back(meta);
    return true;
}

bool AL_Buffer_RemoveMetaData(AL_TBuffer* b, AL_TMetaData* meta) {
    if (!b) return false;
    std::lock_guard<std::mutex> lock(b->meta_mutex);
    for (auto it = b->metas.begin(); it != b->metas.end(); ++it)
        if (*it == meta) {
            b->metas.erase(it);
            return true;
        }
    return false;
}

// The lock covers the search alone; the record returned stays valid only as long as nobody
// destroys it.
AL_TMetaData* AL_Buffer_GetMetaData(const AL_TBuffer* b, AL_EMetaType type) {
    if (!b) return nullptr;
    std::lock_guard<std::mutex> lock(b->meta_mutex);
    for (AL_TMetaData* m : b->metas)
        if (m->eType == type) return m;
    return nullptr;
}

int AL_Buffer_GetMetaDataCount(const AL_TBuffer* b) {
    if (!b) return 0;
    std::lock_guard<std::mutex> lock(b->meta_mutex);
    return static_cast<int>(b->metas.size());
}

// Removing a record moves the later ones down, so an index holds only while the list is unchanged.
AL_TMetaData* AL_Buffer_GetMetaDataAt(const AL_TBuffer* b, int index) {
    if (!b || index < 0) return nullptr;
    std::lock_guard<std::mutex> lock(b->meta_mutex);
    return static_cast<size_t>(index) < b->metas.size() ? b->metas[static_cast<size_t>(index)]
                                                        : nullptr;
}

void AL_Buffer_SetUserData(AL_TBuffer* b, void* data) {
    if (b) b->user_data = data;
}

void* AL_Buffer_GetUserData(const AL_TBuffer* b) {
    return b ? b->user_data : nullptr;
}
