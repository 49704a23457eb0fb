/*
 * Reads an encoded stream piece by piece into the decoder's stream buffers, one piece per
 * `ReadStream` call, with 0 bytes meaning the end. `BasicLoader` cuts at the buffer size,
 * `SplitInputFromSizes` at sizes listed in a text stream, and `SplitInput` at the access units it
 * finds itself. For that, `fill` appends input to `data_`, `find_start_code` steps from one NAL
 * unit to the next, and `copy_out` takes the finished unit off the front. The next call therefore
 * starts at the following unit.
 */
#include "mediacore/decoder/input_loader.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/vcu/kit_meta.h"

namespace {

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// The stream buffer's section record, made when the buffer has none; one section for the unit.
void describe_unit(AL_TBuffer* stream, uint32_t length, uint8_t flags) {
    auto* meta =
        reinterpret_cast<AL_TStreamMetaData*>(AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
    if (!meta) {
        meta = AL_StreamMetaData_Create(32);
        // If the record cannot be attached it is destroyed, and the unit goes on without a section
        // description.
        if (!meta || !AL_Buffer_AddMetaData(stream, &meta->tMeta)) {
            if (meta) AL_MetaData_Destroy(&meta->tMeta);
            return;
        }
    }
    // The buffer may still carry the sections of an earlier unit.
    AL_StreamMetaData_ClearAllSections(meta);
    AL_StreamMetaData_AddSection(meta, 0, length,
                                 (flags & 4) ? AL_SECTION_END_FRAME_FLAG : AL_SECTION_NO_FLAG);
}

// Bytes that must follow a start code before it counts: the NAL header and what the unit walk
// reads behind it.
constexpr size_t kAfterStartCode = 3;

}  // namespace

// An access-unit delimiter, so that the decoder sees the last picture end.
const std::vector<uint8_t>& split_input_end_pattern(int codec) {
    static const std::vector<uint8_t> avc = {0x00, 0x00, 0x01, 0x09, 0x80};
    static const std::vector<uint8_t> hevc = {0x00, 0x00, 0x01, 0x46, 0x00, 0x80};
    static const std::vector<uint8_t> none;
    return codec == 0 ? avc : codec == 1 ? hevc : none;
}

uint32_t BasicLoader::ReadStream(std::istream& in, AL_TBuffer* stream, uint8_t* flags) {
    *flags = 0;
    // Fills the whole buffer without regard to unit borders; the last read is shorter, hence the
    // byte count from the stream.
    in.read(reinterpret_cast<char*>(AL_Buffer_GetData(stream)),
            static_cast<std::streamsize>(AL_Buffer_GetSize(stream)));
    return static_cast<uint32_t>(in.gcount());
}

uint32_t SplitInputFromSizes::ReadStream(std::istream& in, AL_TBuffer* stream, uint8_t* flags) {
    *flags = 0;
    // Once ended, it stays ended, even if the list has more lines.
    if (ended_) return 0;
    std::string line;
    long size = 0;
    if (std::getline(sizes_, line)) {
        try {
            size = std::stol(line);
        } catch (const std::exception&) {
            // A line without a readable number counts as 0 and so ends the input like the end of
            // the list does.
            size = 0;
        }
    }
    if (size <= 0) {
        ended_ = true;
        return 0;
    }
    if (static_cast<size_t>(size) > AL_Buffer_GetSize(stream))
        fail("iFrmSize <= (int)AL_Buffer_GetSize(pBufStream)");
    in.read(reinterpret_cast<char*>(AL_Buffer_GetData(stream)), size);
    // A stream shorter than its size list is an error, not a normal end.
    if (in.gcount() != size) fail("ifFileStream.gcount() == iFrmSize");
    *flags = 6;
    return static_cast<uint32_t>(size);
}

// Only codecs 0 and 1 are accepted, so `parser_` is set in every object that gets constructed.
SplitInput::SplitInput(size_t stream_buffer_size, int codec, bool decoding_units)
    : buffer_size_(stream_buffer_size), codec_(codec), decoding_units_(decoding_units) {
    if (codec == 0)
        parser_ = std::make_unique<AvcParser>();
    else if (codec == 1)
        parser_ = std::make_unique<HevcParser>();
    else
        fail("codec unsupported!");
}

// Tops `data_` up to two stream buffers. A short read marks the end of the input and appends the
// end pattern, once only, because `input_ended_` turns later calls away.
void SplitInput::fill(std::istream& in) {
    const size_t capacity = 2 * buffer_size_;
    if (input_ended_ || data_.size() >= capacity) return;
    const size_t old = data_.size();
    data_.resize(capacity);
    in.read(reinterpret_cast<char*>(data_.data() + old),
            static_cast<std::streamsize>(capacity - old));
    const size_t got = static_cast<size_t>(in.gcount());
    data_.resize(old + got);
    if (old + got < capacity) {
        input_ended_ = true;
        const std::vector<uint8_t>& end = split_input_end_pattern(codec_);
        data_.insert(data_.end(), end.begin(), end.end());
    }
}

bool SplitInput::find_start_code(size_t from, StartCode* found, size_t* resume) const {
    for (size_t i = from; i + 2 < data_.size(); ++i) {
        if (data_[i] != 0 || data_[i + 1] != 0 || data_[i + 2] != 1) continue;
        // A zero in front makes it a four-byte start code, but only if it lies within the searched
        // range: 00 00 00 01 from position 0 gives position 0, size 4.
        const bool four = i > from && data_[i - 1] == 0;
        if (i + 3 + kAfterStartCode > data_.size()) {
            if (resume) *resume = four ? i - 1 : i;  // the start code waits for its bytes
            return false;
        }
        *found = StartCode{four ? i - 1 : i, four ? 4u : 3u};
        return true;
    }
    if (resume) {
        // Trailing zeros may begin a start code: at most two are kept.
        size_t keep = data_.size();
        // A start code can be split between two reads: if the data ends in 00 00, the 01 may come
        // with the next fill.
        while (keep > from && data_.size() - keep < 2 && data_[keep - 1] == 0)
            --keep;
        *resume = keep;
    }
    return false;
}

// Both checks come before the copy, so a failing unit leaves the buffer and `data_` untouched. The
// erase moves the next unit to the front.
uint32_t SplitInput::copy_out(size_t length, AL_TBuffer* stream) {
    if (length > AL_Buffer_GetSize(stream))
        fail("frame.numBytes must be lower or equal than bufStream size!");
    if (length > data_.size()) fail("invalid frame parsed in split input!");
    std::copy(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(length),
              AL_Buffer_GetData(stream));
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(length));
    return static_cast<uint32_t>(length);
}

uint32_t SplitInput::ReadStream(std::istream& in, AL_TBuffer* stream, uint8_t* flags) {
    const size_t header = static_cast<size_t>(parser_->headerSize());
    for (;;) {
        fill(in);
        StartCode first{};
        size_t resume = 0;
        if (!find_start_code(0, &first, &resume)) {
            if (input_ended_) {
                data_.clear();  // bytes without a start code carry nothing to decode
                *flags = 0;
                return 0;
            }
            // Bytes before a possible start code carry nothing; the rest waits for more.
            if (resume == 0 && data_.size() >= 2 * buffer_size_)
                fail("frame.numBytes must be lower or equal than bufStream size!");
            data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(resume));
            continue;
        }
        // Drops whatever precedes the first start code, so the unit begins at 0 and `end` is also
        // its length.
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(first.pos));
        first.pos = 0;

        // Walk the NAL units of the unit until one ends it.
        StartCode nal = first;
        // The walk state is rebuilt on every outer pass, since a walk that runs out of data starts
        // over after the refill.
        int index = 0;
        bool seen_vcl = false;
        bool after_end_of_sequence = false;
        size_t pending_new_au = SIZE_MAX;  // first parameter set or SEI since the last slice
        size_t end = SIZE_MAX;
        bool frame_end = true;
        for (;;) {
            const size_t header_pos = nal.pos + nal.size;
            const int type = parser_->ReadNalType(data_[header_pos]);
            // The first NAL unit cannot end the unit; a leading delimiter would otherwise give an
            // empty one.
            if (index > 0) {
                if (parser_->IsAUD(type) || (after_end_of_sequence && !parser_->IsEosOrEob(type))) {
                    end = nal.pos;
                    break;
                }
                if (parser_->IsVcl(type) && seen_vcl) {
                    // Leaves `end` unset, so the code after the walk reads more input and walks
                    // again.
                    if (header_pos + header >= data_.size() && !input_ended_) break;  // need more
                    // The slice's first payload bit is read behind a start code ending in 00 00
                    // 01; the search only stops at one, so this guards the walk's own positions.
                    if (data_[header_pos - 3] != 0 || data_[header_pos - 2] != 0 ||
                        data_[header_pos - 1] != 1)
                        fail("bIsStartCode must be true!");
                    // A set top bit marks the first slice of a picture: HEVC has a flag there, and
                    // AVC codes macroblock address 0 as the single bit 1.
                    const bool first_slice = header_pos + header < data_.size() &&
                                             (data_[header_pos + header] & 0x80) != 0;
                    if (first_slice) {
                        // Parameter sets or SEI ahead of the new picture belong to it: for slice,
                        // SPS, PPS, first slice, the cut is at the SPS.
                        end = pending_new_au != SIZE_MAX ? pending_new_au : nal.pos;
                        break;
                    }
                    // In this mode each further slice of the same picture starts a new unit, and
                    // the one cut here is not marked as a frame end.
                    if (decoding_units_) {
                        end = nal.pos;
                        frame_end = false;
                        break;
                    }
                }
            }
            if (parser_->IsVcl(type)) {
                seen_vcl = true;
                // Another slice of the same picture followed, so what was pending did not begin a
                // new unit.
                pending_new_au = SIZE_MAX;
            } else if (parser_->CheckNewAU(type) && seen_vcl && pending_new_au == SIZE_MAX) {
                pending_new_au = nal.pos;
            }
            after_end_of_sequence = parser_->IsEosOrEob(type);
            ++index;
            // Searches from behind the current start code, which would otherwise be found again.
            if (!find_start_code(header_pos, &nal)) break;
        }
        if (end == SIZE_MAX) {
            if (!input_ended_) {
                // With `data_` full, `fill` would add nothing and the loop would never end, so an
                // oversized unit fails here.
                if (data_.size() >= 2 * buffer_size_)
                    fail("frame.numBytes must be lower or equal than bufStream size!");
                fill(in);
                continue;
            }
            // The AVC end pattern has only two bytes behind its start code, too few for
            // `find_start_code`, so it goes out with the last unit.
            end = data_.size();  // the input ended: the unit takes the rest
        }
        *flags = frame_end ? 6 : 2;
        const uint32_t length = copy_out(end, stream);
        describe_unit(stream, length, *flags);
        return length;
    }
}
