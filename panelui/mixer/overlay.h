// The pictures the mixer lays over or under the programme: the logo (with its position), the
// background and the still. The files lie on the SD card and the mixer loads them by number. A
// layer is switched on only with a picture the mixer can show (picture_check.h: a PNG file that
// decodes whole, no larger than the output); any other is refused with its reason, printed and told
// in the appliance's story, and the layer and the mixer stay as they were.
#pragma once

#include <cstdint>
#include <string>

#include "panelui/mixer/picture_check.h"

constexpr const char* kPictureFolder = "/run/media/udisk-mmcblk0p1/sddata/";
constexpr int kBackgroundLoopFirst = 1;
constexpr int kBackgroundLoopLast = 10;

// Picture file paths below the device root: "fore%d.png", "back%d.png", "image%d.png".
std::string logo_file_path(int index);
std::string background_file_path(int index);
std::string still_file_path(int index);

// Logo size (not saved): at most the output size.
void logo_width_set(int w);
void logo_height_set(int h);
uint16_t logo_width_get();
uint16_t logo_height_get();
// The position, clamped so that the logo stays inside the output, stored and sent (146/16, 146/18).
void logo_pos_x_set(int x);
void logo_pos_y_set(int y);
// Back to 0 on each axis where the logo would leave the output.
void logo_pos_reclamp();
int logo_pos_x_get();
int logo_pos_y_get();
int logo_index_get();
int logo_enable_get();
int logo_select(int n);
void logo_enable_set(int on);
bool logo_current_file_exists();
void logo_state_query();

// Picture `index` of a layer as the mixer would take it, for the output's size: usable with its
// size, or `problem` a whole sentence, "logo picture 2 is 8000 x 8000, bigger than the output's
// 1920 x 1080 (fore2.png)". Nothing is printed or sent.
PictureCheck logo_picture_check(int index);
PictureCheck bg_picture_check(int index);
PictureCheck still_picture_check(int index);
// A refused picture's sentence printed and told in the story (each text at most once a minute
// with its count); false when `check` is refused, true when the picture is usable.
bool overlay_picture_accept(const PictureCheck& check);
// The layer's size from picture `index` when it is usable (the logo within the output, so its
// position is placed against it); the check either way.
PictureCheck logo_size_from_picture(int index);
PictureCheck bg_size_from_picture(int index);

void bg_width_set(int w);
void bg_height_set(int h);
uint16_t bg_width_get();
uint16_t bg_height_get();
int bg_index_get();
int bg_enable_get();
bool bg_current_file_exists();
// Whether the picture file of an index is there (a regular file itself; the key lights follow it).
bool logo_file_exists(int index);
bool bg_file_exists(int index);
int bg_select(int n);
void bg_enable_set(int on);
// The next background picture the mixer can show after the current one (wrapping within 1-10).
void bg_loop_next();
void bg_state_query();

void still_enable_set(int on);
int still_enable_get();
bool still_current_file_exists();

// Operations that nothing in the program calls yet: the still picture's size; the three indexes
// stored without telling the mixer; whether the still's file of an index exists; the still's state
// (146/39, 146/33) and every overlay state (the logo queries, 147/7, 147/1, 241/180) asked of the
// mixer, whose answers fill the state.
void still_width_set(int w);
void still_height_set(int h);
uint16_t still_width_get();
uint16_t still_height_get();
void logo_index_set(int n);
void bg_index_set(int n);
void still_index_set(int n);
bool still_file_exists(int index);
void still_state_query();
// The still reset command (146/42).
void still_reset_send();
void overlay_state_query();

// Tests: picture sizes back to 1920 x 1080.
void overlay_sizes_reset();
