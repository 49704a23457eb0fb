#include "panelui/panel/lzmat_blocks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// How the answers are read where their description leaves room:
// - 1, 2 and 4 tell what the stream waits for: the second byte of a length (1), the rest of a
//   stored block (2), the rest of a compressed block (4).
// - "stored length too small" (-2) is a block length larger than the 1024 bytes a block may
//   hold: such a block cannot fit the 1026-byte buffer, so it is refused before any byte of it
//   is kept (nothing is read or written past the buffer).
// - Decoder codes 257-260 answer -4, 272 and 273 (and any code not named) -5.
// After any error the pending bytes are dropped: the bytes after a bad length cannot be trusted
// to start a block, and keeping them would make every later call fail the same way.

namespace {

uint16_t length_of(const uint8_t* header) {
    return static_cast<uint16_t>(header[0] | header[1] << 8);
}

}  // namespace

void LzmatBlockStream::callback_set(LzmatBlockCallback callback, void* context) {
    callback_ = callback;
    context_ = context;
}

void LzmatBlockStream::decoder_set(LzmatDecoder decoder) {
    decoder_ = decoder ? decoder : lzmat_decode;
}

int LzmatBlockStream::block_done(uint16_t length) {
    const uint8_t* body = buffer_ + kLzmatHeaderBytes;
    pending_ = 0;
    if (length == kLzmatStoredLength) {
        if (callback_) callback_(body, length, context_);
        return kLzmatDone;
    }
    size_t decoded = 0;
    const int code = decoder_(body, length, decoded_, sizeof decoded_, &decoded);
    if (code != kLzmatOk || decoded > sizeof decoded_) {
        std::printf("LZMAT: decode error %d\n", code);
        return code >= kLzmatIntegrityFirst && code <= kLzmatIntegrityLast ? kLzmatDataInconsistent
                                                                           : kLzmatDecodedTooLarge;
    }
    if (callback_) callback_(decoded_, decoded, context_);
    return kLzmatDone;
}

int LzmatBlockStream::feed(const uint8_t* bytes, size_t length) {
    if (!bytes) return kLzmatNullInput;
    size_t at = 0;
    while (at < length) {
        if (pending_ < kLzmatHeaderBytes) {
            buffer_[pending_++] = bytes[at++];
            if (pending_ < kLzmatHeaderBytes) continue;
            const uint16_t n = length_of(buffer_);
            if (n == 0) {
                std::printf("buf[0-1]: 0x%x, 0x%x\r\n", buffer_[0], buffer_[1]);
                pending_ = 0;
                return kLzmatZeroLength;
            }
            if (n > kLzmatBlockMax) {
                std::printf("error 1\r\n");
                pending_ = 0;
                return kLzmatLengthTooLarge;
            }
            continue;
        }
        const uint16_t n = length_of(buffer_);
        const size_t want = kLzmatHeaderBytes + n - pending_;
        const size_t take = std::min(want, length - at);
        std::memcpy(buffer_ + pending_, bytes + at, take);
        pending_ += take;
        at += take;
        if (pending_ == kLzmatHeaderBytes + n) {
            const int result = block_done(n);
            if (result != kLzmatDone) return result;
        }
    }
    if (pending_ == 0) return kLzmatDone;
    if (pending_ < kLzmatHeaderBytes) return kLzmatWaitLength;
    return length_of(buffer_) == kLzmatStoredLength ? kLzmatWaitStored : kLzmatWaitCompressed;
}
