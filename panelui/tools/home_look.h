// Tells from a picture of the overlay (a gui_drive snap) whether the home screen shows with its
// menu on the first page (INPUT, OUTPUT, AUDIO, VIEW, EFFECT, PTZ): the home screen is built here
// headless with that page shown, and the menu's place in the picture is compared with its drawing.
// Also knows the home screen's indicator tiles, which change by themselves: the REC and ON AIR
// labels (they blink while an output is busy) and their running times. A wait for the screen to be
// still leaves them out while a picture shows them.
#pragma once

#include <cstdint>
#include <vector>

namespace lvgl_testkit {
class Harness;
}

struct ScreenBox {
    int x = 0, y = 0, w = 0, h = 0;
};

// A label that blinks: its place and its drawing lit (red) and dark (white).
struct BlinkLabel {
    ScreenBox box;
    std::vector<uint32_t> lit;
    std::vector<uint32_t> dark;
};

struct HomeLook {
    ScreenBox menu;               // the first page of the menu
    std::vector<uint32_t> drawn;  // its pixels as the home screen draws them (0xAARRGGBB)
    ScreenBox menu_2;             // the second page
    std::vector<uint32_t> drawn_2;
    std::vector<BlinkLabel> labels;  // REC and ON AIR, drawn with the menu closed
    std::vector<ScreenBox> tiles;    // the labels and their running times
};

// The pixels of `box` as the toolkit drew them (0xAARRGGBB, row by row).
std::vector<uint32_t> screen_box_pixels(const lvgl_testkit::Harness& hx, const ScreenBox& box);

// True when the picture `argb` (width x height) shows `drawn`, the pixels of `box`: at most a
// twentieth of them differ clearly. A plain drawing (no ink) is shown nowhere.
bool screen_drawing_shown(const ScreenBox& box, const std::vector<uint32_t>& drawn,
                          const std::vector<uint32_t>& argb, int width, int height);

// The home screen's look, built headless. Starts and stops the toolkit: not for a process that
// runs it already.
HomeLook screen_home_look();

// True when `argb` (width x height, the whole 1920 x 1080 overlay) shows the menu's first page
// where the home screen has it.
bool screen_home_menu_1_shown(const HomeLook& look, const std::vector<uint32_t>& argb, int width,
                              int height);

// The same for the menu's second page (PIP, KEY, SETTINGS).
bool screen_home_menu_2_shown(const HomeLook& look, const std::vector<uint32_t>& argb, int width,
                              int height);

// True when `argb` shows the REC and ON AIR labels where the home screen has them, each lit or
// dark: the home screen with its menu closed, whose indicator tiles may change by themselves.
bool screen_home_indicators_shown(const HomeLook& look, const std::vector<uint32_t>& argb,
                                  int width, int height);
