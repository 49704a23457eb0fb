#include "panelui/panel/lzmat_decode.h"

namespace {

// While the output holds at most this many bytes, distances are 7 or 11 bits; beyond it they are
// 6, 10, 14 or 18 bits.
constexpr size_t kShortWindowMax = 0x880;
constexpr int kTokensPerTag = 8;
constexpr unsigned kLongCountMark = 15;     // a 4-bit count of 15 goes on in 8 bits
constexpr unsigned kLongerCountMark = 255;  // an 8-bit count of 255 goes on in 16 bits
constexpr unsigned kWordChunkMark = 0xFFFF;
constexpr size_t kWordBytes = 4;

// The reading cursor: byte `pos`, and with `half` set only its high half is left. Every read
// checks the input's end first and marks the cursor broken instead of reading past it.
struct Cursor {
    const uint8_t* in;
    size_t n;
    size_t pos = 1;
    unsigned half = 0;
    bool broken = false;

    // Whether the input holds at least `count` bytes (the reader's "pos + k + h" tests).
    bool holds(size_t count) const { return n >= count; }
    bool more() const { return pos + half < n; }

    unsigned nibble() {
        if (pos >= n) return fail();
        if (!half) {
            half = 1;
            return in[pos] & 0x0F;
        }
        half = 0;
        return in[pos++] >> 4;
    }
    unsigned byte() {
        if (pos + half >= n) return fail();
        const unsigned value = half ? (in[pos] >> 4) | (in[pos + 1] & 0x0F) << 4 : in[pos];
        ++pos;
        return value;
    }
    // Half bytes left from the cursor to the end of the input.
    size_t nibbles_left() const { return pos >= n ? 0 : 2 * (n - pos) - half; }
    // 16 bits from the cursor without moving it; the bits beyond the input's end read as 0, and
    // each use checks that the bits it takes are there.
    unsigned look16() const {
        auto at = [this](size_t i) -> unsigned { return i < n ? in[i] : 0; };
        if (!half) return at(pos) | at(pos + 1) << 8;
        return (at(pos) >> 4) | at(pos + 1) << 4 | (at(pos + 2) & 0x0F) << 12;
    }
    // A field of `bits` bits starts at the cursor.
    bool has_bits(unsigned bits) const { return nibbles_left() * 4 >= bits; }
    unsigned fail() {
        broken = true;
        return 0;
    }
};

struct Match {
    size_t distance = 0;
    size_t count = 0;
    bool words = false;  // a word chunk instead of a match
    int code = kLzmatOk;
};

// The distance field of a match, from the 16 bits at the cursor.
size_t read_distance(Cursor& cur, size_t produced, int* code) {
    const unsigned c = cur.look16();
    unsigned bits;  // the width of the field, checked against the input's end
    size_t distance;
    const size_t at = cur.pos, half = cur.half;
    if (produced <= kShortWindowMax) {
        if (!(c & 1)) {
            bits = 8;
            distance = ((c >> 1) & 0x7F) + 1;
            cur.pos += 1;
        } else {
            bits = 12;
            distance = ((c >> 1) & 0x7FF) + 0x81;
            cur.pos += 1 + cur.half;
            cur.half ^= 1;
        }
    } else {
        switch (c & 3) {
            case 0:
                bits = 8;
                distance = ((c >> 2) & 0x3F) + 1;
                cur.pos += 1;
                break;
            case 1:
                bits = 12;
                distance = ((c >> 2) & 0x3FF) + 0x41;
                cur.pos += 1 + cur.half;
                cur.half ^= 1;
                break;
            case 2:
                bits = 16;
                distance = (c >> 2) + 0x441;
                cur.pos += 2;
                break;
            default:
                bits = 20;
                distance = (c >> 2) + 0x4441;  // plus the 4-bit field below
                break;
        }
    }
    Cursor start = cur;
    start.pos = at;
    start.half = static_cast<unsigned>(half);
    // A 20-bit field also needs the byte after it (the reader's own test).
    if (!start.has_bits(bits) || (bits == 20 && !cur.holds(at + 3 + half))) {
        *code = kLzmatInputShort;
        return 0;
    }
    if (bits == 20) {
        cur.pos += 2;
        distance += static_cast<size_t>(cur.nibble()) << 14;
    }
    return distance;
}

Match read_match(Cursor& cur, size_t produced) {
    Match m;
    m.distance = read_distance(cur, produced, &m.code);
    if (m.code != kLzmatOk || cur.broken) return m;
    const unsigned k = cur.nibble();
    if (k != kLongCountMark) {
        m.count = k + 3;
        return m;
    }
    if (!cur.holds(cur.pos + 1 + cur.half)) {
        m.code = kLzmatCountShort;
        return m;
    }
    const unsigned k2 = cur.byte();
    if (k2 != kLongerCountMark) {
        m.count = k2 + 0x12;
        return m;
    }
    if (!cur.holds(cur.pos + 2 + cur.half)) {
        m.code = kLzmatLongCountShort;
        return m;
    }
    if (!cur.has_bits(16)) {
        m.code = kLzmatLongCountShort;
        return m;
    }
    const unsigned k3 = cur.look16();
    cur.pos += 2;
    if (k3 == kWordChunkMark) {
        m.words = true;
        return m;
    }
    m.count = k3 + 0x111;
    return m;
}

// A word chunk: its word count comes from the match field's bits and the tag's remaining flags.
int copy_words(Cursor& cur, unsigned tag_rest, uint8_t* out, size_t capacity, size_t* produced) {
    size_t w;
    if (cur.half) {
        if (cur.pos < 4) return kLzmatInputShort;
        w = static_cast<size_t>(cur.in[cur.pos - 4] & 0xFC) << 5;
        ++cur.pos;
        cur.half = 0;
    } else {
        if (cur.pos < 5) return kLzmatInputShort;
        w = static_cast<size_t>((cur.in[cur.pos - 5] | cur.in[cur.pos - 4] << 8) & 0xFC0) << 1;
    }
    w = (w + (tag_rest & 0x7F) + 4) << 1;
    const size_t bytes = w * kWordBytes;
    if (bytes > capacity - *produced) return kLzmatWordsTooLarge;
    if (cur.pos > cur.n || bytes > cur.n - cur.pos) return kLzmatInputShort;
    for (size_t i = 0; i < bytes; ++i)
        out[(*produced)++] = cur.in[cur.pos + i];
    cur.pos += bytes;
    return kLzmatOk;
}

}  // namespace

int lzmat_decode(const uint8_t* in, size_t in_length, uint8_t* out, size_t out_capacity,
                 size_t* out_length) {
    size_t produced = 0;
    if (out_length) *out_length = 0;
    if (!in || !out_length || in_length == 0) return kLzmatInputShort;
    if (out_capacity == 0 || !out) return kLzmatMatchTooLarge;  // not even the first byte fits
    out[produced++] = in[0];
    Cursor cur{in, in_length};
    int code = kLzmatOk;
    while (code == kLzmatOk && !cur.broken && cur.more()) {
        unsigned tag = cur.byte();
        if (cur.broken) break;
        for (int token = 0; token < kTokensPerTag && cur.more() && produced < out_capacity;
             ++token, tag <<= 1) {
            if (!(tag & 0x80)) {
                const unsigned literal = cur.byte();
                if (cur.broken) break;
                out[produced++] = static_cast<uint8_t>(literal);
                continue;
            }
            const Match m = read_match(cur, produced);
            if (m.code != kLzmatOk || cur.broken) {
                code = m.code;
                break;
            }
            if (m.words) {
                code = copy_words(cur, tag, out, out_capacity, &produced);
                break;  // the tag's other tokens are dropped
            }
            if (m.distance > produced) {
                code = kLzmatDistanceTooFar;
                break;
            }
            if (m.count > out_capacity - produced) {
                code = kLzmatMatchTooLarge;
                break;
            }
            // One byte at a time: the source may overlap what is being written.
            for (size_t i = 0; i < m.count; ++i, ++produced)
                out[produced] = out[produced - m.distance];
        }
    }
    if (code == kLzmatOk && cur.broken) code = kLzmatInputShort;
    *out_length = produced;
    return code;
}
