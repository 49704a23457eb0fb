// The EDID that each HDMI input presents to its source: a built-in template (base block and one
// CTA-861 extension) whose first detailed timing can be replaced by a reduced-blanking timing of a
// custom size, and the reading of a detailed timing back into width, height and rate.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kEdidSize = 256;
constexpr size_t kEdidBlockSize = 128;
// The first detailed timing descriptor of the base block.
constexpr size_t kEdidFirstDescriptor = 54;
constexpr size_t kEdidDescriptorSize = 18;
// Larger sizes do not fit the descriptor's 12-bit fields.
constexpr int kEdidMaxDimension = 4095;
// The descriptor's pixel clock field: 16 bits of 10 kHz (655.35 MHz).
constexpr uint32_t kEdidMaxPixelClock = 0xFFFF;

extern const uint8_t kEdidTemplate[kEdidSize];

struct ReducedBlankingTiming {
    uint32_t pixel_clock;  // 10 kHz units
    uint16_t width;
    uint16_t height;
    uint16_t hblank;
    uint16_t vblank;
    uint16_t hfront;
    uint16_t vfront;
    uint16_t hsync;
    uint16_t vsync;
    uint8_t flags;
};

// Reduced-blanking timing of width x height at `rate` Hz with at least 460 us of vertical
// blanking. False (and `out` untouched) for sizes or rates that give no timing: a non-positive
// width, height or rate, or a rate too high to leave 460 us per frame.
bool reduced_blanking_timing(int width, int height, int rate, ReducedBlankingTiming* out);
// Its pixel clock in 10 kHz units (whole megahertz); 0 when there is no timing.
uint32_t custom_timing_pixel_clock(int width, int height, int rate);

// Writes the 18-byte detailed timing descriptor of `timing`; bytes 12-16 (image size and borders)
// are left as they are in `descriptor`.
void edid_descriptor_build(const ReducedBlankingTiming& timing, uint8_t* descriptor);
// The descriptor of the reduced-blanking timing of width x height at `rate`; false (descriptor
// untouched) when that size and rate give no timing.
bool edid_timing_descriptor(int width, int height, int rate, uint8_t* descriptor);

struct EdidTiming {
    int width;
    int height;
    int rate;  // Hz, snapped to 50, 60, 75, 120 or 144 when within 2 Hz of it; 0 when
               // blanking totals are 0
};
// Reads the size and rate of a detailed timing descriptor.
EdidTiming edid_descriptor_read(const uint8_t* descriptor);

// Sets the last byte of a 128-byte block so that the block sums to 0 modulo 256.
void edid_block_sum_fix(uint8_t* block);
// The sum of a 128-byte block modulo 256 (0 for a sound block).
uint8_t edid_block_sum(const uint8_t* block);

// The EDID sent for a custom size: the template, with its first detailed timing replaced by the
// reduced-blanking timing of width x height at rate and the base block's sum fixed, when both
// sizes are at most 4095 and the timing exists; otherwise the template unchanged. A timing whose
// pixel clock does not fit the descriptor's field is refused (a cut clock would announce another
// rate): the template is left in `edid` and nothing should be sent.
enum class EdidCustomResult {
    Custom,    // the custom timing is in place
    Template,  // the template's own timing (size above 4095, or no timing for the input)
    Refused,   // the pixel clock is above 655.35 MHz
};
EdidCustomResult edid_custom_build(int width, int height, int rate, uint8_t* edid);

// The size and rate of the last EDID read back from the mixer (0 before any).
EdidTiming edid_stored();
// Sets the kept size and rate (the remote EDID command sets them one by one).
void edid_stored_set(const EdidTiming& timing);
// Keeps the first detailed timing of an EDID read back from the mixer and prints it; an answer
// too short to hold that descriptor changes nothing. Answers whether it was kept.
bool edid_sync_store(const uint8_t* edid, size_t length);
