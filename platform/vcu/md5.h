// MD5 digests (RFC 1321) of pictures and streams, as the sample application writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vcu/kit_buffer.h"

class Md5Calculator {
  public:
    Md5Calculator();
    void Update(const uint8_t* data, size_t size);
    // 32 lowercase hexadecimal digits; the calculator starts again afterwards.
    std::string Finish();

  private:
    void Reset();
    void Block(const uint8_t* block);
    uint32_t state_[4];
    uint64_t length_ = 0;
    uint8_t buffer_[64];
    size_t used_ = 0;
};

// The digest of a stream: every section of every stream buffer, in order (wrapping ones too).
class StreamMd5Calculator {
  public:
    void ProcessStream(const AL_TBuffer* stream);
    std::string Finish() { return md5_.Finish(); }

  private:
    Md5Calculator md5_;
};
