// Hand-built stream buffers of the codec kit stand-in for the encoder output tests: sections are
// written one after the other into a circular buffer (wrapping at its end) and listed in its
// stream meta-data.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/kit_meta.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

class TestStream {
  public:
    explicit TestStream(size_t size = 4096, uint32_t start = 0) : next_(start) {
        buffer_ = AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), size, nullptr);
        meta_ = AL_StreamMetaData_Create(64);
        AL_Buffer_AddMetaData(buffer_, &meta_->tMeta);
    }
    ~TestStream() { AL_Buffer_Destroy(buffer_); }
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;

    // Appends a section holding `bytes`.
    TestStream& add(const Bytes& bytes, uint32_t flags = AL_SECTION_NO_FLAG) {
        const size_t size = AL_Buffer_GetSize(buffer_);
        uint8_t* data = AL_Buffer_GetData(buffer_);
        for (size_t i = 0; i < bytes.size(); ++i)
            data[(next_ + i) % size] = bytes[i];
        AL_StreamMetaData_AddSection(meta_, next_, static_cast<uint32_t>(bytes.size()), flags);
        next_ = static_cast<uint32_t>((next_ + bytes.size()) % size);
        return *this;
    }
    // Lists a section as given (no bytes written).
    TestStream& add_raw(uint32_t offset, uint32_t length, uint32_t flags) {
        AL_StreamMetaData_AddSection(meta_, offset, length, flags);
        return *this;
    }
    // Bytes of the buffer from `offset` (wrapping).
    Bytes read(uint32_t offset, size_t length) const {
        const size_t size = AL_Buffer_GetSize(buffer_);
        Bytes out(length);
        for (size_t i = 0; i < length; ++i)
            out[i] = AL_Buffer_GetData(buffer_)[(offset + i) % size];
        return out;
    }
    AL_TBuffer* get() const { return buffer_; }
    const AL_TStreamSection& section(int i) const { return meta_->pSections[i]; }

  private:
    AL_TBuffer* buffer_;
    AL_TStreamMetaData* meta_;
    uint32_t next_;
};

// NAL units behind a 4-byte start code.
inline Bytes avc_delimiter() {
    return {0, 0, 0, 1, 0x09, 0xF0};
}
inline Bytes hevc_delimiter() {
    return {0, 0, 0, 1, 0x46, 0x01, 0x50};
}
inline Bytes nal(uint8_t header, size_t payload, uint8_t fill = 0x5A) {
    Bytes b{0, 0, 0, 1, header};
    b.insert(b.end(), payload, fill);
    return b;
}
inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace testing_support
