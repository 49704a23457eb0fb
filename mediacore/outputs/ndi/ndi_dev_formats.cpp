/*
 * Maps format indexes to FourCC codes, descriptions and line strides through one constant table,
 * and turns frame rates into reduced fractions. The reverse lookup calls the forward one for each
 * candidate, so the two directions cannot drift apart. The functions keep no state.
 */
#include "mediacore/outputs/ndi/ndi_dev_formats.h"

#include <cctype>
#include <initializer_list>

#include "platform/ndi/ndi_lib.h"

namespace {

struct VideoFormat {
    const char* code;       // four characters, upper case for the high-bandwidth variant
    const char* text_high;  // description of the high variant (the only one for 0 to 10)
    const char* text_low;
    int bytes_per_pixel;  // of the line stride; 0: none
};

// The position of a row is its format index. kFirstWithVariants and the range in
// ndi_dev_format_compressed depend on this order, so a row inserted in the middle shifts them.
constexpr VideoFormat kFormats[kNdiDevFormatCount] = {
    {"UYVY", "UYVY", "UYVY", 2},
    {"UYVA", "UYVA", "UYVA", 2},
    {"P216", "P216", "P216", 4},
    {"PA16", "PA16", "PA16", 4},
    {"YV12", "YV12", "YV12", 0},
    {"I420", "I420", "I420", 0},
    {"NV12", "NV12", "NV12", 0},
    {"BGRA", "BGRA", "BGRA", 4},
    {"BGRX", "BGRX", "BGRX", 4},
    {"RGBA", "RGBA", "RGBA", 4},
    {"RGBX", "RGBX", "RGBX", 4},
    {"SHQ0", "SHQ0 High bandwidth", "SHQ0 Low bandwidth", 0},
    {"SHQ2", "SHQ2 High bandwidth", "SHQ2 Low bandwidth", 0},
    {"SHQ7", "SHQ7 High bandwidth", "SHQ7 Low bandwidth", 0},
    {"H264", "H264 High bandwidth", "H264 Low bandwidth", 0},
    {"HEVC", "HEVC High bandwidth", "HEVC Low bandwidth", 0},
    {"A264", "A264 High bandwidth", "A264 Low bandwidth", 0},
    {"AEVC", "AEVC High bandwidth", "AEVC Low bandwidth", 0},
};
constexpr int kFirstWithVariants = 11;

// Lower case marks the low-bandwidth variant: SHQ2 becomes shq2, the digit staying as it is. The
// unsigned char cast keeps tolower's argument in its valid range.
uint32_t fourcc_of(const char* code, bool lower) {
    char c[4];
    for (int i = 0; i < 4; ++i)
        c[i] =
            lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(code[i]))) : code[i];
    return ndi_fourcc(c[0], c[1], c[2], c[3]);
}

bool valid(int index) {
    return index >= 0 && index < kNdiDevFormatCount;
}

}  // namespace

uint32_t ndi_dev_format_fourcc(int index, bool high_bandwidth) {
    if (!valid(index)) return kNdiDevFourccUnknown;
    // Index 14 gives H264 or h264; for indexes 0 to 10 the flag has no effect.
    return fourcc_of(kFormats[index].code, index >= kFirstWithVariants && !high_bandwidth);
}

const char* ndi_dev_format_text(int index, bool high_bandwidth) {
    if (!valid(index)) return "unknow";
    return high_bandwidth || index < kFirstWithVariants ? kFormats[index].text_high
                                                        : kFormats[index].text_low;
}

int ndi_dev_format_index(uint32_t fourcc, bool* high_bandwidth) {
    for (int i = 0; i < kNdiDevFormatCount; ++i) {
        for (bool high : {true, false}) {
            // Plain formats have one code, so the second pass would repeat the first; they report
            // high bandwidth as true. For an unknown code the output is not written.
            if (!high && i < kFirstWithVariants) continue;
            if (ndi_dev_format_fourcc(i, high) == fourcc) {
                if (high_bandwidth) *high_bandwidth = high;
                return i;
            }
        }
    }
    return kNdiDevFormatUnknown;
}

bool ndi_dev_format_compressed(int index) {
    return index >= 12 && index <= 17;
}

int ndi_dev_format_stride(int index, int width) {
    // UYVY at width 1920 gives 3840 bytes.
    return valid(index) ? width * kFormats[index].bytes_per_pixel : 0;
}

int ndi_dev_receive_color_format(int index) {
    constexpr int kCodes[] = {100, 2, 0, 101, 303};
    return index >= 1 && index <= 5 ? kCodes[index - 1] : 0x7FFFFFFF;
}

NdiFrameRate ndi_dev_frame_rate(double fps) {
    NdiFrameRate rate;
    const double scaled = fps * 1000.0;
    // The negated test also catches NaN, for which comparisons are false. The upper limit keeps n
    // within an int.
    if (!(scaled >= 1.0) || scaled > 2147483647.0) {  // also NaN
        rate.n = scaled >= 0 && scaled < 1 ? static_cast<int>(scaled) : 0;
        rate.d = 1000;
        return rate;
    }
    // Drops what lies below a thousandth: 30000/1001 becomes 29970, then 2997/100.
    const auto b = static_cast<int64_t>(scaled);
    int64_t x = b, y = 1000;
    // For 12.5 the pair goes 12500, 1000, then 1000, 500, then 500, 0, so the result is 25/2.
    while (y != 0) {  // greatest common divisor
        const int64_t t = x % y;
        x = y;
        y = t;
    }
    rate.n = static_cast<int>(b / x);
    rate.d = static_cast<int>(1000 / x);
    return rate;
}

double ndi_dev_fps(int n, int d) {
    return n == 0 || d == 0 ? 0.0 : static_cast<double>(n) / d;
}
