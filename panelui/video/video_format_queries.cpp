/*
 * Answers further questions about format ids: pixel clock, searches by size or measured timing, id
 * classes, and translation to and from a second numbering. The searches walk constant tables in
 * order and return the first fit, so table order decides between rows that fit equally. The clock,
 * class and to-code queries resolve 125 through the settings. For the custom format, the clock
 * combines the timing record with the rate word, so both must come from the same
 * custom_format_compute call.
 */
#include "panelui/video/video_format_queries.h"

#include <cstdlib>
#include <iterator>

#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

namespace {

constexpr uint32_t kUnknownPixelClock = 64995840;  // row 29: 1344 x 806 x 60
constexpr int kMeasureSizeSlack = 1;
constexpr int kMeasureRateSlack = 4;
constexpr int kMeasureTotalSlack = 4;

bool within(int a, int b, int slack) {
    return std::abs(a - b) <= slack;
}

// The interlaced ids by their field: what a measurement of one field shows.
struct InterlacedField {
    int id;
    int width;
    int field_height;
    int htotal;
    int field_lines;  // total lines per field, rounded down
    int rate;
};
// Ids 38 and 63 have the same values, so a measurement that reaches this table and fits both is
// reported as 38.
constexpr InterlacedField kInterlacedFields[] = {
    {36, 720, 240, 858, 262, 60},   {37, 720, 288, 864, 312, 50},   {38, 1920, 540, 2200, 562, 60},
    {39, 1920, 540, 2640, 562, 50}, {63, 1920, 540, 2200, 562, 60}, {71, 1440, 240, 1716, 262, 60},
    {72, 1440, 288, 1728, 312, 50},
};

// Narrow 960/1024 x 2160 ids and the wide id of the same rate.
struct NarrowToWide {
    int narrow;
    int wide;
};
constexpr NarrowToWide kNarrowToWide[] = {
    {92, 76}, {93, 86},  {94, 85},  {95, 73},  {96, 78},  {97, 74},  {98, 75},
    {99, 77}, {100, 82}, {104, 84}, {105, 80}, {106, 81}, {107, 83},
};

// The second numbering: codes of ids 0-35 in table order, then the interlaced ids.
constexpr int kCodeOfRow[36] = {9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22,
                                23, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
struct InterlacedCode {
    int id;
    int code;
};
constexpr InterlacedCode kInterlacedCodes[] = {{36, 1},  {37, 2}, {38, 25}, {39, 27},
                                               {63, 26}, {71, 3}, {72, 4}};
// Also the code of row 29, so an id without a code of its own, such as 73, comes back from
// video_format_from_code as 29.
constexpr int kCodeOfOthers = 45;
constexpr int kCodeNoInput = 0;

constexpr uint32_t kAnyClass = 0;

// A custom format whose class is 0 belongs to no class, since kAnyClass asks for a nonzero one.
bool custom_class_is(uint32_t wanted) {
    const uint32_t format_class = custom_format_get()->format_class;
    return wanted == kAnyClass ? format_class != 0 : format_class == wanted;
}

// The custom id lies outside the ranges asked for, so its stored class decides instead.
bool in_ids(int id, int first, int last, uint32_t custom_class) {
    const int r = video_format_resolve(id);
    if (r == kFormatCustom) return custom_class_is(custom_class);
    return r >= first && r <= last;
}

}  // namespace

// The raw setting: unlike video_format_resolve, it can return 125.
int input_format_ref_get() {
    return settings_get()->input_format_ref;
}

// A nonzero clock in the row takes precedence over the product of totals and rate. The custom 1920
// x 1080 at 60 gives 2080 x 1111 x 60 = 138652800 Hz.
uint32_t video_format_pixel_clock(int id) {
    const int r = video_format_resolve(id);
    if (r == kFormatCustom) {
        const CustomTiming* t = custom_timing_get();
        return static_cast<uint32_t>(t->htotal) * t->vtotal * custom_format_get()->rate;
    }
    if (r < 0 || r >= kFormatRows) return kUnknownPixelClock;
    const VideoFormatRow& row = kFormatTable[r];
    if (row.clock != 0) return row.clock;
    return static_cast<uint32_t>(row.htotal) * row.vtotal * row.rate;
}

int video_format_find_size(int width, int height) {
    const uint32_t wanted = (static_cast<uint32_t>(height) << 16) | static_cast<uint32_t>(width);
    // Without this check a width of 0x10500 would spill into the height bits and turn 720 into
    // 721.
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return kFormatUndefined;
    for (int id = 0; id < kFormatRows; ++id)
        if (kFormatSizeTable[kFormatTable[id].size_index] == wanted) return id;
    return kFormatUndefined;
}

// Full-frame rows are tried before the interlaced fields. The slack absorbs measuring error: a
// measured rate of 57 still fits a 60 Hz row, while 50 does not.
int video_format_find_by_timing(int width, int height, int htotal, int vtotal, int rate) {
    for (int id = 0; id < kFormatRows; ++id) {
        const VideoFormatRow& row = kFormatTable[id];
        const uint32_t size = kFormatSizeTable[row.size_index];
        if (within(static_cast<int>(size & 0xFFFFu), width, kMeasureSizeSlack) &&
            within(static_cast<int>(size >> 16), height, kMeasureSizeSlack) &&
            within(row.rate, rate, kMeasureRateSlack) &&
            within(row.htotal, htotal, kMeasureTotalSlack) &&
            within(row.vtotal, vtotal, kMeasureTotalSlack))
            return id;
    }
    for (const InterlacedField& f : kInterlacedFields) {
        if (within(f.width, width, kMeasureSizeSlack) &&
            within(f.field_height, height, kMeasureSizeSlack) &&
            within(f.htotal, htotal, kMeasureTotalSlack) &&
            within(f.field_lines, vtotal, kMeasureTotalSlack) &&
            within(f.rate, rate, kMeasureRateSlack))
            return f.id;
    }
    return kFormatUndefined;
}

bool video_format_is_uhd_class(int id) {
    return in_ids(id, 73, 107, 1);
}

bool video_format_is_panorama_class(int id) {
    return in_ids(id, 108, 123, 2);
}

// Spans the two ranges above; a custom class other than 1 or 2 counts here but in neither of them.
bool video_format_is_large_class(int id) {
    return in_ids(id, 73, 123, kAnyClass);
}

bool custom_format_clock_ok(int width, int height, int rate) {
    CustomTiming t;
    if (!custom_timing_compute(width, height, rate, &t)) return false;
    // Needs 64 bits: 8192 x 8192 at 240 passes 16 GHz. The division drops the fraction, so the
    // limit is compared in whole megahertz.
    const uint64_t hertz = static_cast<uint64_t>(t.htotal) * t.vtotal * static_cast<uint64_t>(rate);
    return hertz / 1000000 <= kCustomFormatMaxClockMhz;
}

// Takes the id as it is: 125 is not resolved, and ids without a wide partner, such as 101, come
// back unchanged.
int video_format_narrow_to_wide(int id) {
    for (const NarrowToWide& m : kNarrowToWide)
        if (m.narrow == id) return m.wide;
    return id;
}

int video_format_to_code(int id) {
    const int r = video_format_resolve(id);
    if (r >= 0 && r < static_cast<int>(std::size(kCodeOfRow))) return kCodeOfRow[r];
    for (const InterlacedCode& c : kInterlacedCodes)
        if (c.id == r) return c.code;
    return kCodeOfOthers;
}

// Codes in neither table give 126. Code 0 gives 127, though video_format_to_code gives 45 for 127.
int video_format_from_code(int code) {
    if (code == kCodeNoInput) return kFormatNoInput;
    for (int id = 0; id < static_cast<int>(std::size(kCodeOfRow)); ++id)
        if (kCodeOfRow[id] == code) return id;
    for (const InterlacedCode& c : kInterlacedCodes)
        if (c.code == code) return c.id;
    return kFormatUndefined;
}
