/*
 * Draws to two separate places: the mapped overlay memory, which overlay_fill writes directly, and
 * a picture in ordinary memory that leaves it only through picture_send. Fill and copy calls on
 * the local picture therefore show nothing until it is sent. The picture and the test image are
 * built on first use and kept until the program ends.
 */
#include "panelui/mixer/logic_picture.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/phys_mem.h"

namespace {

constexpr size_t kPixels = static_cast<size_t>(kOverlayWidth) * kOverlayHeight;

std::vector<uint32_t>& picture() {
    // 2,073,600 words, about 8 MB, allocated and zeroed at the first call.
    static std::vector<uint32_t> pixels(kPixels, 0);
    return pixels;
}

// The test image: eight vertical colour bars.
const std::vector<uint32_t>& test_image() {
    static const std::vector<uint32_t> image = [] {
        // Each bar is 30 pixels wide, since x * 8 / 240 steps up every 30 pixels: x = 29 gives bar
        // 0, x = 30 gives bar 1.
        const uint32_t bars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                  0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
        std::vector<uint32_t> pixels(static_cast<size_t>(kTestImageWidth) * kTestImageHeight);
        for (int y = 0; y < kTestImageHeight; ++y)
            for (int x = 0; x < kTestImageWidth; ++x)
                pixels[static_cast<size_t>(y) * kTestImageWidth + x] =
                    bars[x * 8 / kTestImageWidth];
        return pixels;
    }();
    return image;
}

}  // namespace

void overlay_fill(uint32_t colour) {
    volatile uint32_t* base = overlay_base();
    if (!base) return;
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kPixels; ++i)
        base[i] = colour;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("display_color_dp used time = %d\n", static_cast<int>(took.count()));
}

void overlay_clear() {
    overlay_fill(0);
}

bool overlay_map_only() {
    if (logic_overlay_window()) return true;
    // Start-up keeps the windows; mapping the overlay alone goes through the same path and keeps
    // an already mapped register port as it is.
    auto overlay = mem_window_map(host::kOverlayPhys, host::kOverlaySize);
    if (!overlay) return false;
    logic_overlay_window_set(std::move(overlay));
    return true;
}

const uint32_t* picture_buffer() {
    return picture().data();
}

void picture_fill(uint32_t colour) {
    for (auto& pixel : picture())
        pixel = colour;
}

void picture_copy_rect(const uint32_t* pixels, int x, int y, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    auto& dst = picture();
    for (int row = 0; row < height; ++row) {
        // Clipping skips target pixels but leaves the source index alone: with x = -10, column 10
        // of the block lands in picture column 0.
        int ty = y + row;
        if (ty < 0 || ty >= kOverlayHeight) continue;
        for (int col = 0; col < width; ++col) {
            int tx = x + col;
            if (tx < 0 || tx >= kOverlayWidth) continue;
            dst[static_cast<size_t>(ty) * kOverlayWidth + tx] =
                pixels[static_cast<size_t>(row) * width + col];
        }
    }
}

void picture_send(RegisterPort& port) {
    const uint32_t* pixels = picture_buffer();
    for (int line = 0; line < kOverlayHeight; ++line)
        port.block_write(line, pixels + static_cast<size_t>(line) * kOverlayWidth, kOverlayWidth);
}

void picture_send_colour(uint32_t colour, RegisterPort& port) {
    // One row serves every line, so the local picture is neither read nor changed.
    std::vector<uint32_t> row(kOverlayWidth, colour);
    for (int line = 0; line < kOverlayHeight; ++line)
        port.block_write(line, row.data(), kOverlayWidth);
}

void picture_test_show(RegisterPort& port) {
    // The fill has to come first; after the copy it would cover the test image.
    picture_fill(0x00FF00FF);
    picture_copy_rect(test_image().data(), 0, 0, kTestImageWidth, kTestImageHeight);
    picture_send(port);
}
