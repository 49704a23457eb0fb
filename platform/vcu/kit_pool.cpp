/*
 * Keeps a fixed set of buffers for reuse and tells the memory arena about the pictures in them.
 * Fill creates the buffers through MakeBuffer, which the pixel-map pool replaces to build chunks
 * and plane layouts. GetBuffer takes a buffer from the free list with a reference, and the
 * callback for the last reference puts it back and wakes a waiter. Decommit makes GetBuffer return
 * null until Commit or a new fill. A pixel-map pool needs its format and chunks set before Init.
 */
#include "platform/vcu/kit_pool.h"

#include "platform/vcu/dma_arena.h"

BufPool::~BufPool() {
    Clear();
}

// Destroys through buffers_, which lists every buffer, while free_ holds only the idle ones. Users
// must have given their buffers back before this runs.
void BufPool::Clear() {
    for (AL_TBuffer* b : buffers_)
        AL_Buffer_Destroy(b);
    buffers_.clear();
    free_.clear();
}

AL_TBuffer* BufPool::MakeBuffer(AL_TAllocator* allocator, size_t size, const char* name) {
    return AL_Buffer_Create_And_AllocateNamed(allocator, size, &BufPool::OnLastRef, name);
}

// Replaces whatever the pool held before. A count of 0 succeeds and leaves an empty pool, where a
// blocking GetBuffer waits until Decommit.
int BufPool::Fill(AL_TAllocator* allocator, uint32_t count, size_t size, const char* name,
                  AL_TMetaData* meta) {
    Clear();
    for (uint32_t i = 0; i < count; ++i) {
        AL_TBuffer* b = MakeBuffer(allocator, size, name ? name : "");
        if (!b) {
            Clear();
            return -1;
        }
        // OnLastRef finds the pool through this pointer, so it must be set before the buffer is
        // handed out.
        AL_Buffer_SetUserData(b, this);
        buffers_.push_back(b);
        free_.push_back(b);
        // Each buffer gets its own clone because a buffer owns its meta-data; the caller keeps the
        // original. The buffer is already listed at this point, so Clear also destroys it on
        // failure.
        if (meta && !AL_Buffer_AddMetaData(b, AL_MetaData_Clone(meta))) {
            Clear();
            return -1;
        }
    }
    decommitted_ = false;
    return 0;
}

int BufPool::Init(AL_TAllocator* allocator, const BufPoolConfig& config) {
    if (!allocator) return -1;
    return Fill(allocator, config.uNumBuf, config.zBufSize, config.debugName, config.pMetaData);
}

// On failure the buffers already handled keep their copies, so false can mean a partly updated
// pool.
bool BufPool::AddMetaData(AL_TMetaData* meta) {
    if (!meta) return false;
    for (AL_TBuffer* b : buffers_) {
        AL_TMetaData* copy = AL_MetaData_Clone(meta);
        if (!AL_Buffer_AddMetaData(b, copy)) {
            // The buffer did not take the copy, so it is still ours to free.
            AL_MetaData_Destroy(copy);
            return false;
        }
    }
    return true;
}

AL_TBuffer* BufPool::GetBuffer(AL_EBufMode mode) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (mode == AL_BUF_MODE_BLOCK)
        cv_.wait(lock, [this] { return decommitted_ || !free_.empty(); });
    // Checked again after the wait: a decommitted pool returns null even if buffers are free, and
    // the non-blocking mode arrives here without waiting.
    if (decommitted_ || free_.empty()) return nullptr;
    AL_TBuffer* b = free_.front();
    free_.pop_front();
    AL_Buffer_Ref(b);
    return b;
}

void BufPool::Decommit() {
    std::lock_guard<std::mutex> lock(mutex_);
    decommitted_ = true;
    // All waiters must wake, since each of them has to return null.
    cv_.notify_all();
}

void BufPool::Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    decommitted_ = false;
}

void BufPool::OnLastRef(AL_TBuffer* b) {
    // A static callback has no object, so the pool comes from the user data that Fill stored.
    if (auto* pool = static_cast<BufPool*>(AL_Buffer_GetUserData(b))) pool->PutBack(b);
}

void BufPool::PutBack(AL_TBuffer* b) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(b);
    // One returned buffer can serve one waiter. Buffers are also accepted while decommitted, so
    // they are ready after Commit.
    cv_.notify_one();
}

void PixMapBufPool::SetFormat(AL_TDimension dim, TFourCC fourcc) {
    dim_ = dim;
    fourcc_ = fourcc;
}

// Chunks add up over calls, and every buffer made later gets all of them in this order.
void PixMapBufPool::AddChunk(size_t size, const std::vector<AL_TPlaneDescription>& planes) {
    chunks_.push_back({size, planes});
}

int PixMapBufPool::Init(AL_TAllocator* allocator, uint32_t count, const char* name) {
    if (!allocator || chunks_.empty()) return -1;
    // The size is passed as 0 because MakeBuffer takes the sizes from chunks_, and no record is
    // passed because it attaches its own.
    return Fill(allocator, count, 0, name, nullptr);
}

AL_TBuffer* PixMapBufPool::MakeBuffer(AL_TAllocator* allocator, size_t, const char* name) {
    AL_TBuffer* b = AL_Buffer_Create(allocator, &BufPool::OnLastRef);
    AL_TPixMapMetaData* meta = AL_PixMapMetaData_Create(dim_, fourcc_);
    // Attached before the chunks are allocated, so destroying the buffer on failure also frees the
    // record. The planes are filled in afterwards through the same pointer.
    AL_Buffer_AddMetaData(b, &meta->tMeta);
    for (const Chunk& c : chunks_) {
        const int idx = AL_Buffer_AllocateChunkNamed(b, c.size, name);
        if (idx < 0) {
            AL_Buffer_Destroy(b);
            return nullptr;
        }
        for (const AL_TPlaneDescription& p : c.planes)
            meta->tPlanes[p.ePlaneId] = {idx, p.iOffset, p.iPitch};
    }
    AL_DescribePictureForLogic(b);
    return b;
}

void AL_DescribePictureForLogic(const AL_TBuffer* b) {
    const AL_PADDR phys = AL_Buffer_GetPhysicalAddress(b);
    if (phys < vcu::kArenaPhys) return;  // process memory: no peer sees it
    vcu::DmaArena* arena = vcu::DmaArena::instance();
    if (!arena) return;
    auto* meta =
        reinterpret_cast<AL_TPixMapMetaData*>(AL_Buffer_GetMetaData(b, AL_META_TYPE_PIXMAP));
    if (!meta) return;
    vcu::ArenaPicture p{};
    p.phys = static_cast<uint32_t>(phys);
    p.size = static_cast<uint32_t>(AL_Buffer_GetSize(b));
    p.width = static_cast<uint32_t>(meta->tDim.iWidth);
    p.height = static_cast<uint32_t>(meta->tDim.iHeight);
    p.fourcc = meta->tFourCC;
    p.pitch_y = static_cast<uint32_t>(meta->tPlanes[AL_PLANE_Y].iPitch);
    // Planar formats are described by their U plane, semi-planar ones by UV.
    const AL_EPlaneId chroma = meta->tPlanes[AL_PLANE_UV].iChunkIdx >= 0 ? AL_PLANE_UV : AL_PLANE_U;
    // The description has a single base address, so a chroma offset only makes sense in chunk 0.
    // Otherwise, or for monochrome, the chroma fields stay 0.
    if (meta->tPlanes[chroma].iChunkIdx == 0) {
        p.pitch_c = static_cast<uint32_t>(meta->tPlanes[chroma].iPitch);
        p.offset_c = static_cast<uint32_t>(meta->tPlanes[chroma].iOffset);
    }
    arena->describe_picture(p);
}

// Null for a buffer outside the arena's address range or when no arena exists, so callers must
// test the pointer.
const uint32_t* AL_PictureFillCount(const AL_TBuffer* b) {
    const AL_PADDR phys = AL_Buffer_GetPhysicalAddress(b);
    if (phys < vcu::kArenaPhys) return nullptr;
    const vcu::DmaArena* arena = vcu::DmaArena::instance();
    return arena ? arena->fill_count(static_cast<uint32_t>(phys)) : nullptr;
}
