// The screens' fonts: a thin font of our own over three FreeType faces (Latin, CJK, symbols)
// that admits only the font's glyph set and hands out 4-bit bitmaps.
#include "panelui/gui/screens/fonts.h"

#include "panelui/gui/screens/font_glyph_sets.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include <sys/stat.h>

namespace {

// The enumerators index kFaceFiles and FontState::faces, so their order has to match the rows of
// kFaceFiles. kFaceCount stays last because it sizes those arrays and the once flags.
enum Face { kLatin, kCjk, kSymbol, kFaceCount };

struct FaceFile {
    const char* path;
    const char* package;
};

// Fixed Debian locations: no fontconfig on the device image.
constexpr FaceFile kFaceFiles[kFaceCount] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "fonts-wqy-microhei"},
    {"/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf", "fonts-font-awesome"},
};

// The toolkit's symbol codes (LV_SYMBOL_*), sorted.
constexpr uint32_t kSymbols[] = {
    0xF001, 0xF008, 0xF00B, 0xF00C, 0xF00D, 0xF011, 0xF013, 0xF015, 0xF019, 0xF01C, 0xF021, 0xF026,
    0xF027, 0xF028, 0xF03E, 0xF043, 0xF048, 0xF04B, 0xF04C, 0xF04D, 0xF051, 0xF052, 0xF053, 0xF054,
    0xF067, 0xF068, 0xF06E, 0xF070, 0xF071, 0xF074, 0xF077, 0xF078, 0xF079, 0xF07B, 0xF093, 0xF095,
    0xF0C4, 0xF0C5, 0xF0C7, 0xF0C9, 0xF0E0, 0xF0E7, 0xF0EA, 0xF0F3, 0xF11C, 0xF124, 0xF158, 0xF1EB,
    0xF240, 0xF241, 0xF242, 0xF243, 0xF244, 0xF287, 0xF293, 0xF2ED, 0xF304, 0xF55A, 0xF7C2, 0xF8A2,
};

// "简体中文", the name of the Chinese language choice.
constexpr uint32_t kLanguageName[] = {0x4E2D, 0x4F53, 0x6587, 0x7B80};

constexpr uint32_t kEllipsis = 0x2026;
constexpr uint32_t kFullwidthQuestion = 0xFF1F;
constexpr uint32_t kDegree = 0x00B0;

// A sorted table of codes, given either as a begin/end range or as a collected list. Lookup is a
// binary search, so a code out of ascending order could silently go missing. With all three
// pointers null the set is empty.
struct CodeSet {
    const uint32_t* begin;
    const uint32_t* end;
    const FontGlyphList* list;  // a set collected at build time, instead of begin/end
    bool has(uint32_t c) const {
        if (list) return std::binary_search(list->codes, list->codes + list->count, c);
        return begin && std::binary_search(begin, end, c);
    }
};

template <size_t N>
constexpr CodeSet set_of(const uint32_t (&a)[N]) {
    return CodeSet{a, a + N, nullptr};
}
// Only the address of the list is taken, which is a constant even though the list is defined in
// another file. Its codes and count are read at each lookup.
constexpr CodeSet collected(const FontGlyphList& list) {
    return CodeSet{nullptr, nullptr, &list};
}
constexpr CodeSet kNoSet{nullptr, nullptr, nullptr};

constexpr uint32_t kUi16Extra[] = {kEllipsis, kFullwidthQuestion};
constexpr uint32_t kLatin48Extra[] = {kDegree};

// What tells one font from another; lv_font_t::dsc points here, which is how the two glyph
// callbacks know their font. Each spec needs its own index below kFontCount: two specs sharing one
// would also share faces and cached bitmaps of a single size.
struct FontSpec {
    int index;  // into the per-font state
    lv_coord_t line_height;
    lv_coord_t base_line;
    bool comma;
    CodeSet chinese;
    CodeSet extra;
    bool kerning;
};

constexpr FontSpec kUi12{0, 12, 2, false, set_of(kLanguageName), kNoSet, false};
constexpr FontSpec kUi16{1, 16, 3, true, set_of(kLanguageName), set_of(kUi16Extra), false};
constexpr FontSpec kLatin18{2, 18, 3, false, kNoSet, kNoSet, false};
constexpr FontSpec kLatin24{3, 24, 4, false, kNoSet, kNoSet, false};
// The four fonts of the translated captions hold what their labels show (font_glyph_sets.h).
constexpr FontSpec kUi28{4, 28, 5, false, collected(kFontUi28Glyphs), kNoSet, false};
constexpr FontSpec kUi32{5, 32, 6, false, collected(kFontUi32Glyphs), kNoSet, false};
constexpr FontSpec kUi40{6, 40, 7, true, collected(kFontUi40Glyphs), kNoSet, false};
constexpr FontSpec kUi48{7, 48, 8, false, collected(kFontUi48Glyphs), kNoSet, false};
constexpr FontSpec kLatin64{8, 64, 11, false, kNoSet, kNoSet, false};
constexpr FontSpec kLatin12{9, 12, 2, false, kNoSet, kNoSet, true};
constexpr FontSpec kLatin16{10, 16, 2, false, kNoSet, kNoSet, true};
constexpr FontSpec kLatin48{11, 48, 6, false, kNoSet, set_of(kLatin48Extra), true};
constexpr int kFontCount = 12;

// Decides whether the font admits a character at all, before any face is asked. Printable ASCII
// passes except the comma, which needs the spec's flag; everything else must be in one of the
// three tables.
bool in_set(const FontSpec& s, uint32_t c) {
    if (c >= 0x20 && c <= 0x7E) return c != ',' || s.comma;
    return std::binary_search(std::begin(kSymbols), std::end(kSymbols), c) || s.chinese.has(c) ||
           s.extra.has(c);
}

// The symbol range is tested first because it also lies above 0x2E80; otherwise 0xF001 would go to
// the CJK face. The full-width question mark 0xFF1F is past the symbol range and goes to CJK,
// while the ellipsis 0x2026 goes to Latin.
Face face_for(uint32_t c) {
    if (c >= 0xF000 && c <= 0xF8FF) return kSymbol;
    if (c >= 0x2E80) return kCjk;
    return kLatin;
}

struct Glyph4 {
    std::vector<uint8_t> bitmap;  // 4 bits per pixel, rows packed without padding
};

struct FontState {
    // Guards the other members. Each font has its own, so drawing with one font does not wait for
    // another.
    std::mutex mutex;
    bool opened = false;
    lv_font_t* faces[kFaceCount] = {};
    // Packed bitmaps by character code. Callers keep pointers into these vectors after the lock is
    // released, so entries are not erased or changed; growth of the map does not move them.
    std::unordered_map<uint32_t, Glyph4> bitmaps;
};

FontState& state_of(const FontSpec& s) {
    static FontState states[kFontCount];
    return states[s.index];
}

bool file_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// One flag per face, so several fonts that lack the same file print a single line.
void report_missing_once(Face f) {
    static std::once_flag flags[kFaceCount];
    std::call_once(flags[f], [f] {
        fprintf(stderr,
                "fonts: cannot open %s (install the Debian package %s); its glyphs are "
                "left out\n",
                kFaceFiles[f].path, kFaceFiles[f].package);
    });
}

// The pixel size at which the Latin face's ascent plus descent fills the line height.
uint16_t pixel_size(const FontSpec& s) {
    // Adding 58, half the divisor, rounds to the nearest pixel: line height 16 gives 1658 / 116 =
    // 14, where plain division would give 13.
    return (uint16_t)std::max(6, (s.line_height * 100 + 58) / 116);
}

// The caller must hold st.mutex.
void open_faces(const FontSpec& s, FontState& st) {
    if (st.opened) return;
    // Set before the attempts, so a face that fails to open is not tried again for every glyph. A
    // file installed later is therefore not picked up by a font already opened.
    st.opened = true;
    for (int f = 0; f < kFaceCount; ++f) {
        st.faces[f] =
            lv_ft_font_create(kFaceFiles[f].path, pixel_size(s), s.line_height, s.base_line);
        if (!st.faces[f]) report_missing_once((Face)f);
    }
    if (s.kerning && st.faces[kLatin]) lv_ft_font_set_kerning(st.faces[kLatin], true);
}

const lv_font_t* face_of(const FontSpec& s, FontState& st, uint32_t letter) {
    open_faces(s, st);
    return st.faces[face_for(letter)];
}

bool get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter,
                   uint32_t letter_next) {
    const auto& s = *static_cast<const FontSpec*>(font->dsc);
    // The set is constant data, so it can be tested without the lock, and a refused letter never
    // causes the font files to be opened.
    if (!in_set(s, letter)) return false;
    FontState& st = state_of(s);
    std::lock_guard<std::mutex> lock(st.mutex);
    const lv_font_t* face = face_of(s, st, letter);
    if (!face) return false;
    // Pairs only kern within one face and within the font's own set.
    uint32_t next =
        (letter_next && in_set(s, letter_next) && face_for(letter_next) == face_for(letter))
            ? letter_next
            : 0;
    if (!face->get_glyph_dsc(face, dsc, letter, next)) return false;
    // The depth must agree with what get_glyph_bitmap packs, not with the face's own 8 bits, or
    // the renderer would misread the rows.
    dsc->bpp = 4;
    return true;
}

const uint8_t* get_glyph_bitmap(const lv_font_t* font, uint32_t letter) {
    const auto& s = *static_cast<const FontSpec*>(font->dsc);
    if (!in_set(s, letter)) return nullptr;
    FontState& st = state_of(s);
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = st.bitmaps.find(letter);
    if (it != st.bitmaps.end()) return it->second.bitmap.data();
    const lv_font_t* face = face_of(s, st, letter);
    lv_font_glyph_dsc_t d;
    // Only the box size is used here, so no following letter is passed for kerning.
    if (!face || !face->get_glyph_dsc(face, &d, letter, 0)) return nullptr;
    const uint8_t* src = face->get_glyph_bitmap(face, letter);
    if (!src) return nullptr;
    // The face hands out 8 bits per pixel; keep 16 levels, two pixels a byte.
    size_t n = (size_t)d.box_w * d.box_h;
    Glyph4 g;
    // The extra byte covers an odd pixel count and keeps the buffer non-empty for a glyph without
    // pixels, such as a space.
    g.bitmap.assign(n / 2 + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        // Rounds 0..255 to the nearest of 16 levels: 8 becomes 0, 9 becomes 1, and 255 becomes 263
        // / 17 = 15. The sum is computed as int, so it does not wrap.
        uint8_t v = (uint8_t)((src[i] + 8) / 17);
        // Even pixels take the high half of the byte. Rows run on without a break: in a box 5
        // wide, the second row starts at pixel 5, the low half of byte 2.
        g.bitmap[i / 2] |= (uint8_t)((i & 1) ? v : v << 4);
    }
    return st.bitmaps.emplace(letter, std::move(g)).first->second.bitmap.data();
}

// The font keeps the address of s, so the spec must have static lifetime. The values are
// positional and follow the field order of lv_font_t.
constexpr lv_font_t make_font(const FontSpec& s, int8_t underline_position,
                              int8_t underline_thickness) {
    return lv_font_t{get_glyph_dsc,
                     get_glyph_bitmap,
                     s.line_height,
                     s.base_line,
                     0,
                     underline_position,
                     underline_thickness,
                     &s,
                     nullptr,
                     nullptr};
}

}  // namespace

const lv_font_t font_ui_12 = make_font(kUi12, -1, 1);
const lv_font_t font_ui_16 = make_font(kUi16, -1, 1);
const lv_font_t font_latin_18 = make_font(kLatin18, -1, 1);
const lv_font_t font_latin_24 = make_font(kLatin24, -2, 1);
const lv_font_t font_ui_28 = make_font(kUi28, -2, 1);
const lv_font_t font_ui_32 = make_font(kUi32, -2, 2);
const lv_font_t font_ui_40 = make_font(kUi40, -3, 2);
const lv_font_t font_ui_48 = make_font(kUi48, -4, 2);
const lv_font_t font_latin_64 = make_font(kLatin64, -5, 3);
const lv_font_t font_latin_12 = make_font(kLatin12, -1, 1);
const lv_font_t font_latin_16 = make_font(kLatin16, -1, 1);
const lv_font_t font_latin_48 = make_font(kLatin48, -4, 2);

namespace gui {

const std::vector<NamedFont>& screen_fonts() {
    static const std::vector<NamedFont> fonts = {
        {"font_ui_12", &font_ui_12},       {"font_ui_16", &font_ui_16},
        {"font_latin_18", &font_latin_18}, {"font_latin_24", &font_latin_24},
        {"font_ui_28", &font_ui_28},       {"font_ui_32", &font_ui_32},
        {"font_ui_40", &font_ui_40},       {"font_ui_48", &font_ui_48},
        {"font_latin_64", &font_latin_64}, {"font_latin_12", &font_latin_12},
        {"font_latin_16", &font_latin_16}, {"font_latin_48", &font_latin_48},
    };
    return fonts;
}

bool font_glyph_set_has(const lv_font_t* font, uint32_t letter) {
    // The callback address identifies our own fonts. It has to be checked before the cast, because
    // dsc in any other font points to something else.
    if (!font || font->get_glyph_dsc != get_glyph_dsc) return false;
    return in_set(*static_cast<const FontSpec*>(font->dsc), letter);
}

// Looks at the disk on each call, whether or not a font has been opened. A file that exists but
// cannot be read as a font is not reported here.
std::vector<std::string> missing_font_files() {
    std::vector<std::string> missing;
    for (const FaceFile& f : kFaceFiles)
        if (!file_exists(f.path))
            missing.push_back(std::string(f.path) + " (package " + f.package + ")");
    return missing;
}

}  // namespace gui
