// Picture helpers on the logic windows, kept for bring-up and diagnostics: filling the overlay
// memory, and a local 1920 x 1080 picture that can be sent line by line through the register port.
#pragma once

#include <cstdint>

#include "panelui/devices/logic_regs.h"

// Fills the whole overlay picture with one colour word and prints how long it took; nothing when
// the overlay is not mapped.
void overlay_fill(uint32_t colour);
void overlay_clear();
// Maps the overlay memory alone (without the register port) when it is not mapped yet.
bool overlay_map_only();

// The local picture: 1920 x 1080 words, rows of 1920.
const uint32_t* picture_buffer();
void picture_fill(uint32_t colour);
// Copies a width x height block of pixels (rows of `width`) to (x, y); the part outside the
// picture is left out.
void picture_copy_rect(const uint32_t* pixels, int x, int y, int width, int height);
// Sends the local picture: one block write of 1920 values for each line 0-1079.
void picture_send(RegisterPort& port = logic_register_port());
// Sends one line of a single colour for each line 0-1079.
void picture_send_colour(uint32_t colour, RegisterPort& port = logic_register_port());
// Fills the picture with 0x00FF00FF, puts the 240 x 135 test image in its top-left corner and
// sends it.
void picture_test_show(RegisterPort& port = logic_register_port());

constexpr int kTestImageWidth = 240;
constexpr int kTestImageHeight = 135;
