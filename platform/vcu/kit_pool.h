// Buffer pools of the codec kit stand-in.
//
// A pool owns a fixed set of buffers made at `Init`. `GetBuffer` hands one out with a reference
// count of 1; when the last reference goes the buffer returns to the pool by itself (the buffer's
// callback) and one waiting `GetBuffer` wakes. `Decommit` ends every wait, and every later get,
// with null until `Commit`. The pool must outlive the references it handed out (its destructor
// frees every buffer). Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"

enum AL_EBufMode { AL_BUF_MODE_BLOCK = 0, AL_BUF_MODE_NONBLOCK = 1 };

struct BufPoolConfig {
    uint32_t uNumBuf;
    size_t zBufSize;
    const char* debugName;
    AL_TMetaData* pMetaData;  // template copied into every buffer; stays the caller's
};

class BufPool {
  public:
    BufPool() = default;
    virtual ~BufPool();
    BufPool(const BufPool&) = delete;
    BufPool& operator=(const BufPool&) = delete;

    // 0 on success, -1 when a buffer could not be made (the pool is then empty).
    int Init(AL_TAllocator* allocator, const BufPoolConfig& config);
    // Copies the template into every buffer; false when a buffer refuses it.
    bool AddMetaData(AL_TMetaData* meta);

    AL_TBuffer* GetBuffer(AL_EBufMode mode = AL_BUF_MODE_BLOCK);
    void Decommit();
    void Commit();

    uint32_t GetNumBuf() const { return static_cast<uint32_t>(buffers_.size()); }
    bool IsInit() const { return !buffers_.empty(); }

  protected:
    // Makes one buffer of the pool (the pixel-map pool lays out planes here).
    virtual AL_TBuffer* MakeBuffer(AL_TAllocator* allocator, size_t size, const char* name);
    int Fill(AL_TAllocator* allocator, uint32_t count, size_t size, const char* name,
             AL_TMetaData* meta);

    // The buffers' callback: the last reference returns the buffer to its pool.
    static void OnLastRef(AL_TBuffer* buffer);

  private:
    void PutBack(AL_TBuffer* buffer);
    void Clear();

    std::vector<AL_TBuffer*> buffers_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<AL_TBuffer*> free_;
    bool decommitted_ = false;
};

struct AL_TPlaneDescription {
    AL_EPlaneId ePlaneId;
    int iOffset;
    int iPitch;
};

// A pool of picture buffers: every buffer carries the pixel-map meta-data of the format and its
// planes in the given chunks. Each buffer made here is entered in the DMA arena's picture table
// when it lives in the arena, so the logic peer knows its layout.
class PixMapBufPool : public BufPool {
  public:
    void SetFormat(AL_TDimension dim, TFourCC fourcc);
    void AddChunk(size_t size, const std::vector<AL_TPlaneDescription>& planes);
    int Init(AL_TAllocator* allocator, uint32_t count, const char* name);

  protected:
    AL_TBuffer* MakeBuffer(AL_TAllocator* allocator, size_t size, const char* name) override;

  private:
    struct Chunk {
        size_t size;
        std::vector<AL_TPlaneDescription> planes;
    };
    AL_TDimension dim_{0, 0};
    TFourCC fourcc_ = 0;
    std::vector<Chunk> chunks_;
};

// Enters a picture buffer in the DMA arena's picture table (nothing for other memory).
void AL_DescribePictureForLogic(const AL_TBuffer* buffer);
// The logic's count of pictures written into a described picture buffer (read it with an acquire
// load), or null for a buffer that no logic fills. Valid while the buffer is held.
const uint32_t* AL_PictureFillCount(const AL_TBuffer* buffer);
