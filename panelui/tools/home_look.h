// Tells from a picture of the overlay (a gui_drive snap) whether the home screen shows with its
// menu on the first page (INPUT, OUTPUT, AUDIO, VIEW, EFFECT, PTZ): the home screen is built here
// headless with that page shown, and the menu's place in the picture is compared with its drawing.
// Also gives the places that change by themselves on the home screen (the REC and ON AIR running
// times), which a wait for the screen to be still leaves out.
#pragma once

#include <cstdint>
#include <vector>

struct ScreenBox {
    int x = 0, y = 0, w = 0, h = 0;
};

struct HomeLook {
    ScreenBox menu;                  // the first page of the menu
    std::vector<uint32_t> drawn;     // its pixels as the home screen draws them (0xAARRGGBB)
    std::vector<ScreenBox> ticking;  // the running times
};

// The home screen's look, built headless. Starts and stops the toolkit: not for a process that
// runs it already.
HomeLook screen_home_look();

// True when `argb` (width x height, the whole 1920 x 1080 overlay) shows the menu's first page
// where the home screen has it.
bool screen_home_menu_1_shown(const HomeLook& look, const std::vector<uint32_t>& argb, int width,
                              int height);
