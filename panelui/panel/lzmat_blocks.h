// A stream of LZMAT-compressed blocks as the keypad board's tools send it, cut into its blocks.
//
// Each block is a 2-byte little-endian length n and n bytes. n = 1024 is a block of 1024 stored
// bytes; any other n is one LZMAT-compressed block that decodes to at most 1024 bytes. Every
// decoded block goes to the registered callback. The bytes of a block that has not fully arrived
// wait in a buffer of 1026 bytes (the length and the largest block) for the next call.
//
// Compressed blocks go through lzmat_decode unless a caller sets another decoder.
//
// Not thread-safe: one stream per reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panelui/panel/lzmat_decode.h"

constexpr size_t kLzmatBlockMax = 1024;                  // decoded bytes of one block
constexpr size_t kLzmatHeaderBytes = 2;                  // the block length
constexpr size_t kLzmatPendingMax = kLzmatBlockMax + 2;  // a whole block with its length
constexpr uint16_t kLzmatStoredLength = 1024;            // a block of stored bytes

// What feed answers.
enum LzmatFeedResult : int {
    kLzmatDone = 0,               // every byte consumed, no block pending
    kLzmatWaitLength = 1,         // one byte of a block length waits for the other
    kLzmatWaitStored = 2,         // part of a stored block waits for the rest
    kLzmatWaitCompressed = 4,     // part of a compressed block waits for the rest
    kLzmatNullInput = -1,         // no input given
    kLzmatLengthTooLarge = -2,    // a block length beyond 1024 ("error 1")
    kLzmatZeroLength = -3,        // a block length of 0
    kLzmatDataInconsistent = -4,  // decoder codes 257-260
    kLzmatDecodedTooLarge = -5,   // decoder codes 272, 273 (or any other failure)
};

// A decoder with lzmat_decode's contract.
using LzmatDecoder = int (*)(const uint8_t* in, size_t in_length, uint8_t* out, size_t out_capacity,
                             size_t* out_length);
using LzmatBlockCallback = void (*)(const uint8_t* block, size_t length, void* context);

class LzmatBlockStream {
  public:
    void callback_set(LzmatBlockCallback callback, void* context);
    // Another decoder (tests); null restores lzmat_decode.
    void decoder_set(LzmatDecoder decoder);
    // Takes the next bytes of the stream; see LzmatFeedResult. After an error the pending bytes
    // are dropped and the stream waits for the start of a block.
    int feed(const uint8_t* bytes, size_t length);
    // The pending bytes dropped.
    void reset() { pending_ = 0; }
    size_t pending() const { return pending_; }

  private:
    int block_done(uint16_t length);

    LzmatBlockCallback callback_ = nullptr;
    void* context_ = nullptr;
    LzmatDecoder decoder_ = lzmat_decode;
    uint8_t buffer_[kLzmatPendingMax] = {};
    size_t pending_ = 0;
    uint8_t decoded_[kLzmatBlockMax] = {};
};
