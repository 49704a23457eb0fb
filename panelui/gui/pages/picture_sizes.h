// Picture sizes by index, one table per layer picture: the logo (foreground), the background and
// the still. The fit-to-area picture builders of the image library record into them; nothing
// reads them yet. Main thread.
#pragma once

enum class PictureTable { Logo, Background, Still };
constexpr int kPictureSizeSlots = 12;

// Stores a picture's size at `index` (0-11) and prints it ("g_page_logo_png_width[%d]=%d" and
// the height; "bg" and "still" for the others). An index outside the table is refused, so a
// picture number never writes past it.
bool picture_size_store(PictureTable table, int index, int width, int height);
// 0 for an index outside the table or one never stored.
int picture_size_width(PictureTable table, int index);
int picture_size_height(PictureTable table, int index);
// Tests: every size back to 0.
void picture_sizes_reset();
