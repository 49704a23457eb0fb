// Tells whether a picture of the overlay (a gui_drive snap) shows a given touch screen, by its
// title: every screen is built headless as its builder makes it, and its title label (INPUT,
// OUTPUT, Chroma Key, ...) is drawn with the builder's text and with the text table's English and
// Chinese ones; the screen shows when the picture has one of those drawings where the title stands.
// The home screen, which has no title, shows when its menu's first or second page or its REC and ON
// AIR tiles are where it has them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panelui/tools/home_look.h"

struct ScreenLook {
    std::string name;  // the screen's prefix ("home", "output", "chroma_key")
    struct Title {
        ScreenBox box;
        std::vector<std::vector<uint32_t>> drawings;  // 0xAARRGGBB, row by row
    };
    std::vector<Title> titles;  // the main title, or a screen's panel titles when it has none
};

// Every built screen with a title. Starts and stops the toolkit: not for a process that runs it
// already.
std::vector<ScreenLook> screen_looks_build();

// True when `argb` (1920 x 1080 pixels) shows the screen `name` ("home" by `home`).
bool screen_look_shown(const std::vector<ScreenLook>& looks, const HomeLook& home,
                       const std::string& name, const std::vector<uint32_t>& argb);

// The screens `argb` shows, by name ("home" among them); empty when none is known.
std::vector<std::string> screen_looks_shown(const std::vector<ScreenLook>& looks,
                                            const HomeLook& home,
                                            const std::vector<uint32_t>& argb);
