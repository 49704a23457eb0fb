/*
 * Walks an H.264 or H.265 sequence parameter set bit by bit to find the picture size and frame
 * rate. The unit is first copied without its emulation prevention bytes, then read_h264 or
 * read_h265 steps through the fields in the order the standard lays them out. Many fields have
 * variable length, so even unwanted ones must be decoded to reach the next. Errors gather in the
 * BitReader's failed mark, which is not cleared again, and the results are written after that mark
 * has been checked at the end.
 */
#include "mediacore/outputs/media/sps_geometry.h"

#include <vector>

namespace {
// Most significant bit first; a read beyond the end answers 0 and marks the reader failed.
class BitReader {
  public:
    // Keeps a reference, so the byte vector must outlive the reader.
    explicit BitReader(const std::vector<uint8_t>& bytes) : data_(bytes) {}
    bool ok() const { return ok_; }
    // Takes at most 32 bits, the width of the result; an n of 0 reads nothing and gives 0, which
    // ue() relies on for the one-bit code 1.
    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (pos_ >= data_.size() * 8) {
                ok_ = false;
                return 0;
            }
            v = (v << 1) | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
            ++pos_;
        }
        return v;
    }
    void skip(size_t n) {
        if (pos_ + n > data_.size() * 8) {
            ok_ = false;
            // Parks the position at the end, so reads after a failed skip fail too.
            pos_ = data_.size() * 8;
        } else {
            pos_ += n;
        }
    }
    // Unsigned Exp-Golomb code: counts the zeros before the first 1, then reads as many bits
    // again. The bits 00101 have two zeros, then 01 after the 1, so the value is 4 - 1 + 1 = 4.
    // More than 31 zeros fail, as the value might not fit 32 bits.
    uint32_t ue() {
        int zeros = 0;
        while (ok_ && bits(1) == 0) {
            if (++zeros > 31) {
                ok_ = false;
                return 0;
            }
        }
        if (!ok_) return 0;
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + bits(zeros));
    }
    // Signed form of ue(): the codes 1, 2, 3, 4 map to 1, -1, 2, -2.
    int32_t se() {
        const uint32_t k = ue();
        return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
    void fail() { ok_ = false; }
    // ue() that must not exceed `limit`.
    uint32_t ue_max(uint32_t limit) {
        const uint32_t v = ue();
        if (v > limit) ok_ = false;
        return v;
    }

  private:
    const std::vector<uint8_t>& data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Undoes the encoder's stuffing: 00 00 03 01 becomes 00 00 01. The count restarts after a dropped
// 03, so in 00 00 03 00 00 03 both 03 bytes go. Without this, the fields behind such a byte would
// be read eight bits off.
std::vector<uint8_t> without_emulation_prevention(const uint8_t* nal, size_t length) {
    std::vector<uint8_t> out;
    out.reserve(length);
    int zeros = 0;
    for (size_t i = 0; i < length; ++i) {
        if (zeros >= 2 && nal[i] == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out.push_back(nal[i]);
    }
    return out;
}

// Both codecs' VUI up to the timing information; 0 without timing.
int read_vui_frame_rate(BitReader& r, bool h265) {
    if (r.bits(1)) {  // aspect_ratio_info_present_flag
        if (r.bits(8) == 255) r.skip(32);
    }
    if (r.bits(1)) r.skip(1);  // overscan
    if (r.bits(1)) {           // video signal type
        r.skip(4);
        if (r.bits(1)) r.skip(24);
    }
    if (r.bits(1)) {  // chroma location
        r.ue_max(5);
        r.ue_max(5);
    }
    if (h265) {
        r.skip(3);        // neutral chroma, field sequence, frame-field info
        if (r.bits(1)) {  // default display window
            for (int i = 0; i < 4; ++i)
                r.ue();
        }
    }
    if (!r.bits(1)) return 0;  // timing_info_present_flag
    const uint32_t units = r.bits(32);
    const uint32_t scale = r.bits(32);
    if (!r.ok() || units == 0) return 0;
    // H.264 counts two ticks per frame, hence the 2: scale 50 and units 1 give 25. The division
    // drops the fraction, so 60000 and 1001 give 29.
    const uint64_t rate = h265 ? uint64_t{scale} / units : uint64_t{scale} / (2ull * units);
    return rate > 1000000 ? 0 : static_cast<int>(rate);  // no real stream runs faster
}

void skip_h264_scaling_list(BitReader& r, int size) {
    int last = 8, next = 8;
    // A next of 0 ends the deltas; the remaining entries take no bits from the stream, so nothing
    // may be read for them.
    for (int j = 0; j < size && r.ok(); ++j) {
        if (next != 0) {
            const int32_t delta = r.se();
            if (delta < -128 || delta > 127) return r.fail();
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

bool read_h264(const std::vector<uint8_t>& rbsp, int* width, int* height, int* frame_rate) {
    if (rbsp.size() < 4 || (rbsp[0] & 0x1F) != 7) return false;
    BitReader r(rbsp);
    r.skip(8);
    const uint32_t profile = r.bits(8);
    r.skip(16);    // constraint flags, level
    r.ue_max(31);  // seq_parameter_set_id
    // These profiles carry chroma format, bit depths and scaling lists here; for the others the
    // frame number field follows at once.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
        profile == 83 || profile == 86 || profile == 118 || profile == 128 || profile == 138 ||
        profile == 139 || profile == 134 || profile == 135 || profile == 144) {
        const uint32_t chroma = r.ue_max(3);
        if (chroma == 3) r.skip(1);
        r.ue_max(6);
        r.ue_max(6);
        r.skip(1);
        if (r.bits(1)) {  // seq_scaling_matrix_present_flag
            const int lists = chroma == 3 ? 12 : 8;
            for (int i = 0; i < lists && r.ok(); ++i)
                if (r.bits(1)) skip_h264_scaling_list(r, i < 6 ? 16 : 64);
        }
    }
    r.ue_max(12);  // log2_max_frame_num_minus4
    const uint32_t poc_type = r.ue_max(2);
    if (poc_type == 0) {
        r.ue_max(12);
    } else if (poc_type == 1) {
        r.skip(1);
        r.se();
        r.se();
        const uint32_t cycle = r.ue_max(255);
        for (uint32_t i = 0; i < cycle && r.ok(); ++i)
            r.se();
    }
    r.ue_max(16);  // max_num_ref_frames
    r.skip(1);
    // Sizes are coded in macroblocks less one: 119 gives 16 * 120 = 1920.
    const uint32_t mbs_w = r.ue_max(1023);
    const uint32_t map_h = r.ue_max(1023);
    if (!r.bits(1)) r.skip(1);  // frame_mbs_only, mb_adaptive
    r.skip(1);                  // direct_8x8
    if (r.bits(1)) {            // cropping
        for (int i = 0; i < 4; ++i)
            r.ue();
    }
    int fps = 0;
    if (r.bits(1)) fps = read_vui_frame_rate(r, false);
    if (!r.ok()) return false;
    *width = static_cast<int>(16 * (mbs_w + 1));
    *height = static_cast<int>(16 * (map_h + 1));
    *frame_rate = fps;
    return true;
}

void skip_h265_scaling_list_data(BitReader& r) {
    for (int size_id = 0; size_id < 4; ++size_id)
        for (int matrix = 0; matrix < 6 && r.ok(); matrix += size_id == 3 ? 3 : 1) {
            if (!r.bits(1)) {
                r.ue_max(matrix);  // delta to a reference matrix
                continue;
            }
            const int coefs = size_id == 0 ? 16 : 64;
            // The two larger sizes carry a separate DC value ahead of the coefficients.
            if (size_id > 1) r.se();
            for (int i = 0; i < coefs && r.ok(); ++i)
                r.se();
        }
}

// Short-term reference picture sets; false when a count leaves its bounds.
bool skip_h265_st_ref_pic_sets(BitReader& r, uint32_t count) {
    // Holds each set's picture count, because a set predicted from the one before it has flags for
    // as many pictures as that set holds, plus one.
    std::vector<uint32_t> delta_pocs(count, 0);
    for (uint32_t idx = 0; idx < count && r.ok(); ++idx) {
        // The first set has no predecessor, so the stream has no prediction flag for it, and idx -
        // 1 below stays in range.
        bool inter = idx != 0 && r.bits(1);
        if (inter) {
            r.skip(1);
            r.ue_max(32767);
            uint32_t n = 0;
            for (uint32_t j = 0; j <= delta_pocs[idx - 1] && r.ok(); ++j) {
                const bool used = r.bits(1);
                const bool use_delta = used || r.bits(1);
                if (use_delta) ++n;
            }
            if (n > 32) return false;
            delta_pocs[idx] = n;
        } else {
            const uint32_t negative = r.ue_max(16);
            const uint32_t positive = r.ue_max(16);
            for (uint32_t i = 0; i < negative + positive && r.ok(); ++i) {
                r.ue_max(32767);
                r.skip(1);
            }
            delta_pocs[idx] = negative + positive;
        }
    }
    return r.ok();
}

bool read_h265(const std::vector<uint8_t>& rbsp, int* width, int* height, int* frame_rate) {
    if (rbsp.size() < 3 || ((rbsp[0] >> 1) & 0x3F) != 33) return false;
    BitReader r(rbsp);
    r.skip(16);
    r.skip(4);  // sps_video_parameter_set_id
    const uint32_t sub_layers = r.bits(3);
    if (sub_layers > 6) return false;
    r.skip(1);
    r.skip(96);  // general profile, tier and level
    std::vector<bool> profile_present(sub_layers), level_present(sub_layers);
    for (uint32_t i = 0; i < sub_layers; ++i) {
        profile_present[i] = r.bits(1);
        level_present[i] = r.bits(1);
    }
    // The flag pairs are padded up to eight when there are any: after 2 pairs, 2 * 6 = 12 bits
    // follow.
    if (sub_layers > 0) r.skip(2 * (8 - sub_layers));
    for (uint32_t i = 0; i < sub_layers; ++i) {
        if (profile_present[i]) r.skip(88);
        if (level_present[i]) r.skip(8);
    }
    r.ue_max(15);  // sps_seq_parameter_set_id
    const uint32_t chroma = r.ue_max(3);
    bool separate_planes = false;
    if (chroma == 3) separate_planes = r.bits(1);
    uint32_t w = r.ue_max(16888);
    uint32_t h = r.ue_max(16888);
    if (w == 0 || h == 0) return false;
    if (r.bits(1)) {  // conformance window
        const uint32_t left = r.ue(), right = r.ue(), top = r.ue(), bottom = r.ue();
        const uint32_t sub_w = !separate_planes && (chroma == 1 || chroma == 2) ? 2 : 1;
        const uint32_t sub_h = !separate_planes && chroma == 1 ? 2 : 1;
        // The offsets are in chroma units: at 4:2:0 a bottom of 4 cuts 8 lines, turning 1088 into
        // 1080. The sums are 64 bits wide, so huge offsets cannot wrap and pass the test below.
        const uint64_t cut_w = uint64_t{sub_w} * (uint64_t{left} + right);
        const uint64_t cut_h = uint64_t{sub_h} * (uint64_t{top} + bottom);
        if (cut_w >= w || cut_h >= h) return false;
        w -= static_cast<uint32_t>(cut_w);
        h -= static_cast<uint32_t>(cut_h);
    }
    r.ue_max(8);  // bit depths
    r.ue_max(8);
    // Kept because the long-term entries further down have this many bits each, plus a flag.
    const uint32_t poc_lsb_bits = r.ue_max(12) + 4;
    const bool ordering_all = r.bits(1);
    // Without the flag, one group of three values stands for all sub-layers.
    for (uint32_t i = ordering_all ? 0 : sub_layers; i <= sub_layers && r.ok(); ++i) {
        r.ue();
        r.ue();
        r.ue();
    }
    for (int i = 0; i < 6; ++i)
        r.ue_max(31);  // block sizes and transform depths
    if (r.bits(1) && r.bits(1)) skip_h265_scaling_list_data(r);
    r.skip(2);        // AMP, SAO
    if (r.bits(1)) {  // PCM
        r.skip(8);
        r.ue_max(31);
        r.ue_max(31);
        r.skip(1);
    }
    const uint32_t st_sets = r.ue_max(64);
    if (!r.ok() || !skip_h265_st_ref_pic_sets(r, st_sets)) return false;
    if (r.bits(1)) {  // long-term reference pictures
        const uint32_t lt = r.ue_max(32);
        for (uint32_t i = 0; i < lt && r.ok(); ++i)
            r.skip(poc_lsb_bits + 1);
    }
    r.skip(2);  // temporal MVP, strong intra smoothing
    int fps = 0;
    if (r.bits(1)) fps = read_vui_frame_rate(r, true);
    if (!r.ok()) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    *frame_rate = fps;
    return true;
}
}  // namespace

bool sps_read_geometry(int codec, const uint8_t* nal, size_t length, int* width, int* height,
                       int* frame_rate) {
    if (!nal || length == 0 || !width || !height || !frame_rate) return false;
    const std::vector<uint8_t> rbsp = without_emulation_prevention(nal, length);
    if (codec == kSpsH264) return read_h264(rbsp, width, height, frame_rate);
    if (codec == kSpsH265) return read_h265(rbsp, width, height, frame_rate);
    return false;
}
