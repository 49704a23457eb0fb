// One FLV tag body built in place, with room in front of it for the RTMP chunk header.
//
// The transport writes its message header into the room and each continuation chunk's header
// over the bytes just before that chunk, so a tag goes out without being copied again; it puts
// those bytes back afterwards, which lets the push thread send the same tag to every
// destination. Owned and used by the push thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RtmpTag {
  public:
    // librtmp's largest chunk header (basic header, message header, extended timestamp).
    static constexpr size_t kHeaderRoom = 18;

    RtmpTag() { clear(); }
    void clear() { bytes_.resize(kHeaderRoom); }
    void reserve(size_t body) { bytes_.reserve(kHeaderRoom + body); }
    void append(const uint8_t* data, size_t size) {
        bytes_.insert(bytes_.end(), data, data + size);
    }
    void append_be32(size_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        append(b, 4);
    }
    void assign(const std::vector<uint8_t>& body) {
        clear();
        append(body.data(), body.size());
    }
    uint8_t* body() { return bytes_.data() + kHeaderRoom; }
    size_t size() const { return bytes_.size() - kHeaderRoom; }

  private:
    std::vector<uint8_t> bytes_;
};
