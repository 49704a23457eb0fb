// The IMAGE LIBRARY screen's page: up to ten thumbnails of the background or foreground pictures
// on the SD card (back1.png-back10.png, fore1.png-fore10.png), each refreshed from a USB disk's
// "/pemo-dax/background/" or "/pemo-dax/foreground/" folder when it is missing or differs, and
// the choice of one as the background or the logo. Main thread only.
#pragma once

#include <string>

#include "lvgl.h"

constexpr int kImgLibCells = 10;
constexpr uint32_t kImgLibLoadDelayMs = 200;

bool page_img_lib_fore_is_active();
// Picks foreground picture `cell` + 1 as the logo (the cloud calls it too). A picture the mixer
// cannot show is refused with its reason (printed and told in the story): nothing goes to the
// mixer and the logo stays as it was.
void page_img_lib_set_fore_img(int cell);
// Measures SD picture `id` of kind 0 (background) or 1 (foreground) and stores it as that layer's
// size (a picture the mixer cannot take leaves the size as it was).
void page_img_lib_size_load(int kind, int id);
void page_img_lib_load_img();

// Widget steps.
void page_img_lib_screen_loaded();
void page_img_lib_screen_unloaded();
void page_img_lib_btn_sel_event(lv_event_t* e);

// What a picture of w x h becomes in a cell: the zoom (256 = 1:1) of the thumbnail.
uint16_t img_lib_thumbnail_zoom(uint32_t picture_w, uint32_t picture_h, lv_coord_t cell_w,
                                lv_coord_t cell_h);
// The SD path of picture `id` of a kind (below the device root).
std::string img_lib_sd_path(int kind, int id);
// The picture object shown in cell `cell` of the kind's list (null when empty).
lv_obj_t* page_img_lib_picture(int kind, int cell);
// The label that says why cell `cell` is empty although something is there: a picture the mixer
// cannot take (not a PNG, damaged, bigger than the output, a link or FIFO), or one the screen
// cannot preview. Null when the cell shows a picture or holds nothing.
lv_obj_t* page_img_lib_note(int kind, int cell);
// Operations that nothing calls yet.
// A container of a picture's fitted size in `parent`, holding the picture zoomed to fit an area of
// area_w x area_h (never enlarged); the picture's own size is recorded at `index` of the logo or
// background size table, or nowhere. Null, with the reason printed, when the picture is unusable
// or an object cannot be made.
enum class PictureFitRecord { Logo, Background, None };
lv_obj_t* picture_fit_container_create(lv_obj_t* parent, const std::string& src, lv_coord_t area_w,
                                       lv_coord_t area_h, PictureFitRecord record, int index);
// Picks background picture `cell` + 1 whatever the layer kind: a shown other picture is switched
// off first, then the picture is selected and the background switched on.
void page_img_lib_set_bg_img(int cell);
// The title of a kind's list: "FOREGROUND" for 1, "BACKGROUND" otherwise.
void page_img_lib_title_set(int kind);

// Tests: forgets the picture objects and the list state (the toolkit was started again).
void page_img_lib_reset();
