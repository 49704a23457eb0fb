// Writes a PNG contact sheet of every screen picture with its name, over a checked background
// so that white and transparent parts both show.
//   artwork_sheet <out.png> [first] [count]   (a part of the list: from `first`, `count` pictures)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/artwork/tools/artwork_raster.h"
#include "platform/lvgl/testkit/png_io.h"

namespace {

// A cell keeps its top part for the picture, at most 170 wide and 160 high starting 4 pixels down,
// so it ends by 164; the two text lines are placed at 172 and 188 of the 200.
constexpr int kCellW = 240, kCellH = 200, kPicBox = 170, kColumns = 8;
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: artwork_sheet <out.png> [first] [count]\n");
        return 2;
    }
    // Text that is not a number parses as 0: as `first` it means the start of the list, as `count`
    // it ends in the error below.
    size_t first = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
    size_t count = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : artwork_image_count;
    // `first` is clamped before `count`, because the unsigned subtraction below would wrap if
    // `first` were past the end.
    first = std::min(first, artwork_image_count);
    count = std::min(count, artwork_image_count - first);
    if (count == 0) {
        std::fprintf(stderr, "artwork_sheet: no pictures in that range\n");
        return 2;
    }
    // Rounds up so a part-filled last row gets its space: 9 pictures give (9 + 7) / 8 = 2 rows.
    int rows = static_cast<int>((count + kColumns - 1) / kColumns);
    artwork::Canvas sheet(kColumns * kCellW, rows * kCellH);
    // The two fills return opposite signs for the same 8-pixel squares, which splits the sheet
    // between the two greys.
    sheet.fill([](float x, float y) { return ((int(x) / 8 + int(y) / 8) % 2) ? -1.0f : 1.0f; },
               artwork::rgb(0x6A6A6A));
    sheet.fill([](float x, float y) { return ((int(x) / 8 + int(y) / 8) % 2) ? 1.0f : -1.0f; },
               artwork::rgb(0x505050));
    for (size_t i = 0; i < count; ++i) {
        const lv_img_dsc_t& d = *artwork_images[first + i].dsc;
        int cx = static_cast<int>(i % kColumns) * kCellW,
            cy = static_cast<int>(i / kColumns) * kCellH;
        int w = d.header.w, h = d.header.h;
        // Large pictures are shrunk (nearest pixel) to fit the cell.
        float k = std::min(1.0f, std::min(float(kPicBox) / w, float(kPicBox - 10) / h));
        // At least one pixel each way: a 1000 x 2 picture has k = 0.17, and its height of 0.34
        // would otherwise truncate to nothing.
        int sw = std::max(1, int(w * k)), sh = std::max(1, int(h * k));
        int ox = cx + (kCellW - sw) / 2, oy = cy + 4 + (kPicBox - 10 - sh) / 2;
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                // Expects 4 bytes per pixel (blue, green, red, alpha) in rows without padding.
                // Dividing by k maps back to the source: at k = 0.5, sheet column 3 reads source
                // column 6.
                const uint8_t* p = d.data + (size_t(int(y / k)) * w + int(x / k)) * 4;
                // The pixel's alpha becomes a 1 x 1 coverage mask, so the checks show through
                // where the picture is transparent.
                std::vector<float> one{p[3] / 255.0f};
                sheet.blend_mask(one, 1, 1, ox + x, oy + y,
                                 artwork::rgb((p[2] << 16) | (p[1] << 8) | p[0]));
            }
        std::string name = artwork_images[first + i].name;
        std::string size = std::to_string(w) + " x " + std::to_string(h);
        // Drops the name's first four characters; a shorter name would make substr throw.
        artwork::draw_text(sheet, name.substr(4), cx + kCellW / 2.0f, cy + kCellH - 28, 12,
                           artwork::rgb(0xFFFF80), kFont);
        artwork::draw_text(sheet, size, cx + kCellW / 2.0f, cy + kCellH - 12, 11,
                           artwork::rgb(0xE0E0E0), kFont);
    }
    artwork::release_fonts();
    std::vector<uint8_t> bgra = sheet.to_bgra();
    std::vector<uint32_t> argb(bgra.size() / 4);
    // Bytes 10 20 30 FF become the word 0xFF302010, whatever the host's byte order.
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = (uint32_t(bgra[4 * i + 3]) << 24) | (uint32_t(bgra[4 * i + 2]) << 16) |
                  (uint32_t(bgra[4 * i + 1]) << 8) | bgra[4 * i];
    if (!lvgl_testkit::write_png(argv[1], argb.data(), sheet.width(), sheet.height(),
                                 sheet.width())) {
        std::fprintf(stderr, "artwork_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
