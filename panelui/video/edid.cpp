/*
 * Converts between a display mode and the bytes of an EDID. A width, height and rate become a
 * reduced blanking timing, which is packed into a detailed timing descriptor and laid over the
 * template's first one; the way back reads a descriptor into a size and a rounded rate. The last
 * timing read or set is kept in one variable for the rest of the program. Pixel clocks are in
 * units of 10 kHz throughout, as the descriptor holds them.
 */
#include "panelui/video/edid.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The number after every second row is the offset of the first byte of that pair of rows.
const uint8_t kEdidTemplate[kEdidSize] = {
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
    0x47, 0x16, 0x10, 0x64, 0x10, 0x64, 0x00, 0x00,  // 0
    0x19, 0x19, 0x01, 0x03, 0x80, 0x3C, 0x22, 0x78,
    0x2E, 0xFC, 0xD0, 0xA6, 0x54, 0x4A, 0x9D, 0x24,  // 16
    0x0E, 0x50, 0x54, 0xA5, 0x6B, 0x80, 0xD1, 0xC0,
    0x81, 0xC0, 0x81, 0x00, 0x81, 0x80, 0xA9, 0xC0,  // 32
    0xB3, 0x00, 0x01, 0x01, 0x01, 0x01, 0x4D, 0xD0,
    0x00, 0xA0, 0xF0, 0x70, 0x3E, 0x80, 0x30, 0x20,  // 48
    0x35, 0x00, 0x54, 0x4F, 0x21, 0x00, 0x00, 0x1A,
    0x00, 0x00, 0x00, 0xFF, 0x00, 0x44, 0x55, 0x44,  // 64
    0x20, 0x55, 0x48, 0x44, 0x20, 0x36, 0x30, 0x0A,
    0x20, 0x20, 0x00, 0x00, 0x00, 0xFD, 0x00, 0x1E,  // 80
    0x4C, 0x1E, 0xA0, 0x3C, 0x00, 0x0A, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00, 0xFC,  // 96
    0x00, 0x51, 0x58, 0x56, 0x20, 0x48, 0x44, 0x4D,
    0x49, 0x32, 0x2E, 0x30, 0x0A, 0x20, 0x01, 0x72,  // 112
    0x02, 0x03, 0x3E, 0xF2, 0x53, 0x10, 0x1F, 0x01,
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x11, 0x12,  // 128
    0x13, 0x14, 0x15, 0x16, 0x20, 0x61, 0x5E, 0x5F,
    0x23, 0x09, 0x04, 0x07, 0x83, 0x01, 0x00, 0x00,  // 144
    0xE4, 0x0F, 0x00, 0x00, 0x00, 0xE3, 0x05, 0x03,
    0x01, 0x6C, 0x03, 0x0C, 0x00, 0x20, 0x00, 0x38,  // 160
    0x78, 0x20, 0x00, 0x40, 0x01, 0x02, 0x67, 0xD8,
    0x5D, 0xC4, 0x01, 0x78, 0xC0, 0x00, 0x4D, 0xD0,  // 176
    0x00, 0xA0, 0xF0, 0x70, 0x3E, 0x80, 0x30, 0x20,
    0x35, 0x00, 0x54, 0x4F, 0x21, 0x00, 0x00, 0x1E,  // 192
    0x56, 0x5E, 0x00, 0xA0, 0xA0, 0xA0, 0x29, 0x50,
    0x30, 0x20, 0x35, 0x00, 0x54, 0x4F, 0x21, 0x00,  // 208
    0x00, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 224
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE3,  // 240
};

// Returns false and leaves `out` alone when the mode has no usable timing. For 1920 x 1080 at 60:
// p is about 15.006, n is 31, the clock is 60 * 1111 * 2080 = 138652800 Hz, and pixel_clock
// becomes 13800.
bool reduced_blanking_timing(int width, int height, int rate, ReducedBlankingTiming* out) {
    if (width <= 0 || height <= 0 || rate <= 0) return false;
    // The remainder is taken out of the blanking and the front porch, so the line total stays a
    // multiple of 8: 1366 has d = 6, hblank 154 and a total of 1520.
    int d = width % 8;
    // The time of one line in microseconds, once 460 of the frame are set aside for vertical
    // blanking. From 2174 Hz up nothing is left for the picture, and the mode is refused below.
    float p = static_cast<float>((1000000.0 / rate - 460.0) / height);
    if (!(p > 0.0f)) return false;
    // The number of lines that blanking of about 460 microseconds takes, rounded to a whole line.
    float n = std::trunc((p + 460.0f - 1.0f) / p);
    float clock = std::trunc(static_cast<float>(rate) * (static_cast<float>(height) + n) *
                             static_cast<float>(width - d + 160));
    // Checked before the casts: a float too large for the integer type is undefined behaviour, and
    // n must fit the 16 bits of vblank.
    if (!(n < 65536.0f) || !(clock < 4.0e12f)) return false;
    ReducedBlankingTiming t{};
    // The division drops everything below a whole MHz, and the factor 100 turns MHz into units of
    // 10 kHz.
    t.pixel_clock = static_cast<uint32_t>(static_cast<uint64_t>(clock) / 1000000u * 100u);
    t.width = static_cast<uint16_t>(width);
    t.height = static_cast<uint16_t>(height);
    t.hblank = static_cast<uint16_t>(160 - d);
    t.vblank = static_cast<uint16_t>(n);
    t.hfront = static_cast<uint16_t>(48 - d);
    t.vfront = 3;
    t.hsync = 32;
    t.vsync = 4;
    t.flags = 0;
    *out = t;
    return true;
}

// In units of 10 kHz; 0 means that the mode has no usable timing.
uint32_t custom_timing_pixel_clock(int width, int height, int rate) {
    ReducedBlankingTiming t{};
    return reduced_blanking_timing(width, height, rate, &t) ? t.pixel_clock : 0;
}

// On false the descriptor is untouched; on true bytes 12 to 16 still hold what the caller had
// there.
bool edid_timing_descriptor(int width, int height, int rate, uint8_t* descriptor) {
    ReducedBlankingTiming timing{};
    if (!descriptor || !reduced_blanking_timing(width, height, rate, &timing)) return false;
    edid_descriptor_build(timing, descriptor);
    return true;
}

// Writes bytes 0 to 11 and 17 only, so the buffer must already hold the image size and border
// bytes between them. Only the low 16 bits of the clock and the low 12 of each size and blanking
// are stored; the caller keeps the values within that.
void edid_descriptor_build(const ReducedBlankingTiming& t, uint8_t* d) {
    d[0] = static_cast<uint8_t>(t.pixel_clock & 0xFF);
    d[1] = static_cast<uint8_t>((t.pixel_clock >> 8) & 0xFF);
    d[2] = static_cast<uint8_t>(t.width & 0xFF);
    d[3] = static_cast<uint8_t>(t.hblank & 0xFF);
    // The upper four bits of two values share a byte: width 1920 (0x780) with hblank 160 (0x0A0)
    // gives 0x70.
    d[4] = static_cast<uint8_t>(((t.width >> 8) & 0x0F) << 4 | ((t.hblank >> 8) & 0x0F));
    d[5] = static_cast<uint8_t>(t.height & 0xFF);
    d[6] = static_cast<uint8_t>(t.vblank & 0xFF);
    d[7] = static_cast<uint8_t>(((t.height >> 8) & 0x0F) << 4 | ((t.vblank >> 8) & 0x0F));
    d[8] = static_cast<uint8_t>(t.hfront & 0xFF);
    d[9] = static_cast<uint8_t>(t.hsync & 0xFF);
    d[10] = static_cast<uint8_t>((t.vfront & 0x0F) << 4 | (t.vsync & 0x0F));
    d[11] = static_cast<uint8_t>(((t.hfront >> 8) & 0x03) << 6 | ((t.hsync >> 8) & 0x03) << 4 |
                                 ((t.vfront >> 4) & 0x03) << 2 | ((t.vsync >> 4) & 0x03));
    // 0x18 marks digital separate sync. Flag bits 0 and 1 become the horizontal and vertical sync
    // polarity, and bit 7 stays the interlace bit; flags of 0 give 0x18.
    d[17] = static_cast<uint8_t>(0x18 | ((t.flags << 1) & 0x06) | (t.flags & 0x80));
}

namespace {

// The nominal rate within 2 Hz below or above (48-52 -> 50, ...); any other rate stays. The
// nominals lie far enough apart that at most one is that near.
int snap_rate(int rate) {
    static const int nominal[] = {50, 60, 75, 120, 144};
    constexpr int kSnapReach = 2;
    for (int n : nominal)
        if (rate >= n - kSnapReach && rate <= n + kSnapReach) return n;
    return rate;
}

}  // namespace

// Reads only the clock, the sizes and the blanking, and derives the rate from them.
EdidTiming edid_descriptor_read(const uint8_t* d) {
    EdidTiming t{};
    // The high nibble moves to bits 8 to 11: 0x70 becomes 0x700, and with a low byte of 0x80 that
    // is 1920.
    t.width = d[2] | (d[4] & 0xF0) << 4;
    t.height = d[5] | (d[7] & 0xF0) << 4;
    int hblank = d[3] | (d[4] & 0x0F) << 8;
    int vblank = d[6] | (d[7] & 0x0F) << 8;
    int clock = d[0] | d[1] << 8;
    int htotal = t.width + hblank;
    int vtotal = t.height + vblank;
    // A short or empty answer leaves the descriptor zero: no totals, no rate.
    if (htotal == 0 || vtotal == 0) return t;
    float rate = static_cast<float>(clock * 10 * 1000) / static_cast<float>(htotal) /
                 static_cast<float>(vtotal);
    // Snapping undoes what the whole-MHz clock loses: 138000000 / 2080 / 1111 is about 59.7, the
    // cast makes it 59, and snap_rate returns 60.
    t.rate = snap_rate(static_cast<int>(rate));
    return t;
}

// The sum modulo 256; a block with a correct checksum gives 0.
uint8_t edid_block_sum(const uint8_t* block) {
    unsigned sum = 0;
    for (size_t i = 0; i < kEdidBlockSize; ++i)
        sum += block[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

void edid_block_sum_fix(uint8_t* block) {
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < kEdidBlockSize; ++i)
        sum += block[i];
    // The last byte brings the block's sum to a multiple of 256: a sum of 500 leaves 244, so 12 is
    // stored. The outer mask turns 256 into 0 when the sum already fits.
    block[kEdidBlockSize - 1] = static_cast<uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

// `edid` must hold kEdidSize bytes. The template is copied before any check, so after Template or
// Refused the buffer holds it unchanged.
EdidCustomResult edid_custom_build(int width, int height, int rate, uint8_t* edid) {
    std::memcpy(edid, kEdidTemplate, kEdidSize);
    if (width > kEdidMaxDimension || height > kEdidMaxDimension) return EdidCustomResult::Template;
    ReducedBlankingTiming timing{};
    if (!reduced_blanking_timing(width, height, rate, &timing)) return EdidCustomResult::Template;
    if (timing.pixel_clock > kEdidMaxPixelClock) {
        // The 0 after %u is printed as a digit and turns units of 10 kHz into kHz: 13800 shows as
        // 138000.
        std::printf("edid %dx%d@%d refused: pixel clock %u0 kHz does not fit\n", width, height,
                    rate, timing.pixel_clock);
        return EdidCustomResult::Refused;
    }
    edid_descriptor_build(timing, edid + kEdidFirstDescriptor);
    // The new descriptor lies in the first block, so only that block's checksum has to be made
    // anew.
    edid_block_sum_fix(edid);
    return EdidCustomResult::Custom;
}

namespace {
EdidTiming g_stored{};  // main thread only
}  // namespace

EdidTiming edid_stored() {
    return g_stored;
}

void edid_stored_set(const EdidTiming& timing) {
    g_stored = timing;
}

// Needs the bytes up to the end of the first descriptor. A null or shorter input returns false and
// keeps the timing stored before.
bool edid_sync_store(const uint8_t* edid, size_t length) {
    if (!edid || length < kEdidFirstDescriptor + kEdidDescriptorSize) return false;
    g_stored = edid_descriptor_read(edid + kEdidFirstDescriptor);
    std::printf("sync edid = %dx%d@%d\n", g_stored.width, g_stored.height, g_stored.rate);
    return true;
}
