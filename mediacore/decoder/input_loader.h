// Stream loaders of the decoder application: each fills one stream buffer from an input stream per
// call and says whether the bytes end a frame (flags 6) or not (flags 2).
//
//  - `BasicLoader`: the next bytes of the file, as many as the buffer holds (flags 0).
//  - `SplitInputFromSizes`: one frame per line of a sizes file.
//  - `SplitInput`: whole access units (or decoding units) cut at start codes.
//
// A loader belongs to one input run and is used by one thread. Errors are std::runtime_error.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "mediacore/decoder/nal_classes.h"
#include "platform/vcu/kit_buffer.h"

struct InputLoader {
    virtual ~InputLoader() = default;
    // Bytes written into `stream`; 0 at the end of the input.
    virtual uint32_t ReadStream(std::istream& in, AL_TBuffer* stream, uint8_t* flags) = 0;
};

struct BasicLoader : InputLoader {
    uint32_t ReadStream(std::istream& in, AL_TBuffer* stream, uint8_t* flags) override;
};

class SplitInputFromSizes : public InputLoader {
  public:
    explicit SplitInputFromSizes(std::istream& sizes) : sizes_(sizes) {}
    uint32_t ReadStream(std::istream& in, AL_TBuffer* stream, uint8_t* flags) override;

  private:
    std::istream& sizes_;
    bool ended_ = false;
};

// Units end before an access-unit delimiter that is not their first NAL unit, after an end of
// sequence or stream (unless another follows), and before the first slice of the next picture
// (or before the parameter sets and SEI that precede it). In decoding-unit mode every further
// slice of the same picture also ends a unit, with flags 2.
//
// The end of the input gets the codec's end pattern behind it (an access-unit delimiter: AVC
// 00 00 01 09 80, HEVC 00 00 01 46 00 80), so that the decoder sees the last picture end. A start
// code counts once three bytes follow it; the AVC pattern's own start code never does, so it stays
// at the end of the last unit, while the HEVC one ends that unit and comes as a unit of its own.
// The bytes SplitInput puts behind the end of the input of `codec` (0 AVC, 1 HEVC; empty for
// others).
const std::vector<uint8_t>& split_input_end_pattern(int codec);

class SplitInput : public InputLoader {
  public:
    // `codec` 0 AVC, 1 HEVC; any other throws "codec unsupported!".
    SplitInput(size_t stream_buffer_size, int codec, bool decoding_units);
    uint32_t ReadStream(std::istream& in, AL_TBuffer* stream, uint8_t* flags) override;

  private:
    struct StartCode {
        size_t pos;   // of the first zero
        size_t size;  // 3 or 4
    };
    void fill(std::istream& in);
    // The next start code at or after `from` with three bytes after it; false when the data ends
    // first, with `resume` (when given) where a later search must begin so as not to miss a start
    // code cut by the end of the data.
    bool find_start_code(size_t from, StartCode* found, size_t* resume = nullptr) const;
    uint32_t copy_out(size_t length, AL_TBuffer* stream);

    size_t buffer_size_;
    int codec_;
    std::unique_ptr<INalParser> parser_;
    bool decoding_units_;
    std::vector<uint8_t> data_;  // unread bytes of the input, at most twice the buffer size
    bool input_ended_ = false;
};
