/*
 * Answers questions about a format id from either the constant rows or the custom format. The
 * size, timing and rate look-ups first resolve 125 to the stored input id, then kind_of picks the
 * source. The custom format is held in two places: width, height and rate words in the user
 * settings, and the full timing in g_custom_timing. custom_format_compute fills both together, so
 * it has to run before the custom timing means anything.
 */
#include "panelui/video/video_format.h"

#include <cstdio>

#include "panelui/runtime/user_setting.h"

namespace {

// Ids 126 and above look up as row 29 (1024 by 768 at 60 Hz).
constexpr int kUnknownLookupRow = 29;

// Starts as zeros, so the custom id reads width 0 until a timing is stored, even when the settings
// already hold a custom size.
CustomTiming g_custom_timing;

enum class Kind { Row, Custom, Other };

Kind kind_of(int resolved) {
    if (resolved >= 0 && resolved < kFormatRows) return Kind::Row;
    if (resolved == kFormatCustom) return Kind::Custom;
    return Kind::Other;
}

// Keeps the index inside the table: negative ids and 124 or above land on row 29, so callers must
// deal with the custom kind first.
const VideoFormatRow& row_for(int resolved) {
    return kFormatTable[kind_of(resolved) == Kind::Row ? resolved : kUnknownLookupRow];
}

}  // namespace

CustomTiming* custom_timing_get() {
    return &g_custom_timing;
}

// One step is enough, as a stored 125 becomes 10. Resolving a resolved id changes nothing, which
// lets the look-ups pass r on to each other.
int video_format_resolve(int id) {
    if (id != kFormatInput) return id;
    int ref = settings_get()->input_format_ref;
    return ref == kFormatInput ? kFormatDefaultInputRef : ref;
}

const char* video_format_name(int id) {
    if (id == kFormatInput) return "INPUT FORMAT";
    if (id >= 0 && id < kFormatRows) return kFormatNames[id];
    if (id == kFormatCustom) {
        // Wide enough for any three 32-bit words, so the text is never cut.
        static char buffer[48];
        const CustomFormatWords* c = custom_format_get();
        std::snprintf(buffer, sizeof buffer, "%dx%dx%d CUSTOM", static_cast<int>(c->width),
                      static_cast<int>(c->height), static_cast<int>(c->rate));
        return buffer;
    }
    if (id == kFormatUndefined) return "UNDEFINE";
    if (id == kFormatNoInput) return "NO INPUT";
    return "UNKNOWN";
}

bool video_format_custom_name_read(const std::string& text, int* width, int* height, int* rate) {
    int w = 0, h = 0, r = 0;
    // Field widths keep every number within an int; the name is then taken only when it is what
    // the name of id 124 prints for those numbers, so no blank, sign or zero is passed over.
    if (std::sscanf(text.c_str(), "%5dx%5dx%3d", &w, &h, &r) != 3 || w < 0 || h < 0 || r < 0)
        return false;
    char name[48];
    std::snprintf(name, sizeof name, "%dx%dx%d CUSTOM", w, h, r);
    // sscanf ignores what follows the third number, so this comparison is what demands the ending:
    // "1280x720x30" scans but is refused here.
    if (text != name) return false;
    *width = w;
    *height = h;
    *rate = r;
    return true;
}

// Packed as in kFormatSizeTable: 1920 x 1080 is 0x04380780. The custom size comes from the
// settings words, each cut to 16 bits.
uint32_t video_format_size(int id) {
    int r = video_format_resolve(id);
    if (kind_of(r) == Kind::Custom) {
        const CustomFormatWords* c = custom_format_get();
        return ((c->height & 0xFFFFu) << 16) | (c->width & 0xFFFFu);
    }
    return kFormatSizeTable[row_for(r).size_index];
}

// The custom width comes from the timing record, not from the settings word that video_format_size
// packs, so custom_format_width_set does not move it.
int video_format_width(int id) {
    int r = video_format_resolve(id);
    if (kind_of(r) == Kind::Custom) return g_custom_timing.width;
    return static_cast<int>(video_format_size(r) & 0xFFFFu);
}

int video_format_height(int id) {
    int r = video_format_resolve(id);
    if (kind_of(r) == Kind::Custom) return g_custom_timing.height;
    return static_cast<int>(video_format_size(r) >> 16);
}

bool video_format_is_interlaced(int id) {
    switch (video_format_resolve(id)) {
        case 36:
        case 37:
        case 38:
        case 39:
        case 63:
        case 71:
        case 72:
            return true;
        default:
            return false;
    }
}

// The custom format is never halved, and its height is the settings word; an interlaced 1080-line
// row gives 540.
int video_format_field_height(int id) {
    int r = video_format_resolve(id);
    if (kind_of(r) == Kind::Custom) return static_cast<int>(custom_format_get()->height);
    int h = video_format_height(r);
    return video_format_is_interlaced(r) ? h / 2 : h;
}

// Forms the whole body of a getter, so the field must have the same name in CustomTiming and
// VideoFormatRow.
#define CUSTOM_OR_ROW(field)                                      \
    int r = video_format_resolve(id);                             \
    if (kind_of(r) == Kind::Custom) return g_custom_timing.field; \
    return row_for(r).field;

int video_format_htotal(int id) {
    CUSTOM_OR_ROW(htotal)
}
int video_format_vtotal(int id) {
    CUSTOM_OR_ROW(vtotal)
}
int video_format_hstart(int id) {
    CUSTOM_OR_ROW(hstart)
}
int video_format_vstart(int id) {
    CUSTOM_OR_ROW(vstart)
}
int video_format_hsync(int id) {
    CUSTOM_OR_ROW(hsync)
}
int video_format_vsync(int id) {
    CUSTOM_OR_ROW(vsync)
}
#undef CUSTOM_OR_ROW

// Ids that are neither row nor custom answer 1 directly, without going through row 29 as the
// totals do.
int video_format_hsync_polarity(int id) {
    int r = video_format_resolve(id);
    switch (kind_of(r)) {
        case Kind::Custom:
            return g_custom_timing.polarity & 1;
        case Kind::Row:
            return kFormatTable[r].polarity & 1;
        default:
            return 1;
    }
}

int video_format_vsync_polarity(int id) {
    int r = video_format_resolve(id);
    switch (kind_of(r)) {
        case Kind::Custom:
            return (g_custom_timing.polarity >> 1) & 1;
        case Kind::Row:
            return (kFormatTable[r].polarity >> 1) & 1;
        default:
            return 1;
    }
}

int video_format_rate(int id) {
    int r = video_format_resolve(id);
    if (kind_of(r) == Kind::Custom) return static_cast<int>(custom_format_get()->rate);
    return row_for(r).rate;
}

// The first fit wins: a row 1 Hz off is returned ahead of an exact rate further down the table.
int video_format_find(int width, int height, int rate) {
    for (int id = 0; id < kFormatRows; ++id) {
        uint32_t size = kFormatSizeTable[kFormatTable[id].size_index];
        if (static_cast<int>(size & 0xFFFFu) != width || static_cast<int>(size >> 16) != height)
            continue;
        int diff = kFormatTable[id].rate - rate;
        if (diff >= -1 && diff <= 1) return id;
    }
    return kFormatUndefined;
}

int settings_output_rate() {
    return video_format_rate(settings_get()->outputs[0].format_id);
}
