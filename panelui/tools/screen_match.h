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

struct _lv_obj_t;
typedef struct _lv_obj_t lv_obj_t;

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

// A part of a screen that changes by itself: a spinner that turns, a running time, a countdown, a
// progress that advances. Its place (wide enough for every text it shows), and the title of the
// panel it stands on: while a picture shows that title, the part may move there.
struct MovingPart {
    std::string widget;  // its field name ("setting_update_spinner")
    ScreenBox box;
    std::vector<std::string> texts;  // a label's texts meanwhile (the box holds each)
    std::string panel_widget;  // the label that marks its panel ("setting_update_title_label")
    ScreenLook::Title panel;
};

// Shows the panel an object stands on as the pages show it, alone: the object and its ancestors
// shown, their siblings that overlap them hidden (the other panels of the same place). Undone
// when it goes. The toolkit must run.
class PanelShown {
  public:
    explicit PanelShown(lv_obj_t* obj);
    ~PanelShown();
    PanelShown(const PanelShown&) = delete;
    PanelShown& operator=(const PanelShown&) = delete;

  private:
    std::vector<lv_obj_t*> shown_, hidden_;
};

// Every moving part of the built screens: each spinner, found by its kind, and the labels, arcs
// and bars that pages change on a timer, named in screen_match.cpp. Starts and stops the toolkit.
std::vector<MovingPart> screen_moving_parts_build();

// The boxes a comparison of the pictures `a` and `b` (1920 x 1080) leaves out: each moving part's
// while both show its panel, and the home screen's REC and ON AIR tiles while both show them.
std::vector<ScreenBox> screen_moving_left_out(const std::vector<MovingPart>& parts,
                                              const HomeLook& home, const std::vector<uint32_t>& a,
                                              const std::vector<uint32_t>& b);

// True when `argb` (1920 x 1080 pixels) shows the screen `name` ("home" by `home`).
bool screen_look_shown(const std::vector<ScreenLook>& looks, const HomeLook& home,
                       const std::string& name, const std::vector<uint32_t>& argb);

// The screens `argb` shows, by name ("home" among them); empty when none is known.
std::vector<std::string> screen_looks_shown(const std::vector<ScreenLook>& looks,
                                            const HomeLook& home,
                                            const std::vector<uint32_t>& argb);
