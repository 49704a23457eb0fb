#include "panelui/gui/pages/page_img_lib.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/folders.h"
#include "common/regular_file.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/picture_files.h"
#include "panelui/gui/pages/picture_sizes.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/input_senders.h"
#include "panelui/mixer/overlay.h"
#include "platform/host_paths.h"

namespace {

struct ListContext {
    int kind;
    const char* usb_folder;
    const char* prefix;
    lv_obj_t* pictures[kImgLibCells];
    std::string sources[kImgLibCells];  // the pictures' "C:" paths, alive as long as they are
    bool used;
    lv_obj_t* hooked;  // the picture that carries the hook hiding the loading panel
    // Why a frame is empty although something is there (a picture the mixer cannot show, a link):
    // a label in the frame, none when it shows a picture or nothing is there.
    lv_obj_t* notes[kImgLibCells];
};

ListContext g_lists[2] = {
    {0, "/pemo-dax/background/", "back", {}, {}, false, nullptr, {}},
    {1, "/pemo-dax/foreground/", "fore", {}, {}, false, nullptr, {}},
};
ListContext* g_cur = &g_lists[0];
lv_timer_t* g_load_timer = nullptr;

ScreenSet* img_lib_ui() {
    return &g_screen_set;
}

lv_obj_t* cell_of(int kind, int cell) {
    ScreenSet* u = img_lib_ui();
    lv_obj_t* fore[kImgLibCells] = {u->img_lib_foreground_1_cont, u->img_lib_foreground_2_cont,
                                    u->img_lib_foreground_3_cont, u->img_lib_foreground_4_cont,
                                    u->img_lib_foreground_5_cont, u->img_lib_foreground_6_cont,
                                    u->img_lib_foreground_7_cont, u->img_lib_foreground_8_cont,
                                    u->img_lib_foreground_9_cont, u->img_lib_foreground_10_cont};
    lv_obj_t* back[kImgLibCells] = {u->img_lib_background_1_cont, u->img_lib_background_2_cont,
                                    u->img_lib_background_3_cont, u->img_lib_background_4_cont,
                                    u->img_lib_background_5_cont, u->img_lib_background_6_cont,
                                    u->img_lib_background_7_cont, u->img_lib_background_8_cont,
                                    u->img_lib_background_9_cont, u->img_lib_background_10_cont};
    return kind == 1 ? fore[cell] : back[cell];
}

lv_obj_t* item_btn(int cell) {
    ScreenSet* u = img_lib_ui();
    lv_obj_t* b[kImgLibCells] = {
        u->img_lib_item_1_btn, u->img_lib_item_2_btn, u->img_lib_item_3_btn, u->img_lib_item_4_btn,
        u->img_lib_item_5_btn, u->img_lib_item_6_btn, u->img_lib_item_7_btn, u->img_lib_item_8_btn,
        u->img_lib_item_9_btn, u->img_lib_item_10_btn};
    return b[cell];
}

using widget_state::show;

// A regular file itself: a link on the disk is no picture of its own.
bool exists(const std::string& path) {
    return regular_file_is(path);
}

std::string sd_folder() {
    return host::device_path(kPictureFolder);
}

// The USB disk's folder of the list's kind; empty without a disk in slot 0.
std::string usb_folder(const ListContext& c) {
    const auto mount = disk_mount_path(0);
    if (!mount || mount->empty()) return "";
    return host::device_path(*mount) + c.usb_folder;
}

void usb_folder_make(const ListContext& c) {
    const std::string path = usb_folder(c);
    if (path.empty()) {
        std::fprintf(stderr, "id=0 ");
        return;
    }
    if (path.size() > 255) {
        std::fprintf(stderr, "path too long\n");
        return;
    }
    make_folders(path);
    std::printf("create img dir %s\n", path.c_str());
}

// Copies picture `cell` + 1 from the USB disk when forced or when it differs; true when copied.
// A file on the disk that is no picture file says so in `refused`.
bool usb_copy(const ListContext& c, int cell, bool force, std::string* refused = nullptr) {
    const std::string folder = usb_folder(c);
    if (folder.empty()) {
        std::fprintf(stderr, "id=0 udisk not exist\n");
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%s%d.png", c.prefix, cell + 1);
    const std::string from = folder + name;
    const std::string to = img_lib_sd_path(c.kind, cell + 1);
    if (!exists(from)) {
        // A link or a FIFO is named as what it is: it is no picture file, not a missing one.
        if (const char* kind = file_kind_text(from)) {
            std::fprintf(stderr, "img file refused = %s: %s, not a picture file\n", from.c_str(),
                         kind);
            if (refused)
                *refused =
                    std::string("the USB disk's ") + name + " is " + kind + ", not a picture file";
        } else {
            std::fprintf(stderr, "img file not exist = %s\n", from.c_str());
        }
        return false;
    }
    if (force || !compareFiles(from, to)) {
        if (!file_copy_replace(from, to)) {
            std::fprintf(stderr, "copy img file failed: %s\n", from.c_str());
            return false;
        }
        std::printf("copy valid img file: %s\n", from.c_str());
        return true;
    }
    std::printf("udisk img file same as local file ---%s\n", to.c_str());
    return false;
}

// The picture's header through the toolkit's decoder; false when unusable (width or height
// below 10, or unreadable).
bool picture_info(const std::string& src, uint32_t* w, uint32_t* h) {
    lv_img_header_t header{};
    *w = *h = 0;
    if (lv_img_decoder_get_info(src.c_str(), &header) != LV_RES_OK) {
        std::printf("Failed to get image info for path: %s\n", src.c_str());
        return false;
    }
    *w = header.w;
    *h = header.h;
    if (*w <= 9 || *h <= 9) {
        std::printf("img size original=%lux%lu, unvaliable!!!\n", static_cast<unsigned long>(*w),
                    static_cast<unsigned long>(*h));
        return false;
    }
    return true;
}

// The picture as the mixer would take it, by the list's layer.
PictureCheck layer_check(const ListContext& c, int cell) {
    return c.kind == 1 ? logo_picture_check(cell + 1) : bg_picture_check(cell + 1);
}

void note_drop(ListContext& c, int cell) {
    lv_obj_t*& n = c.notes[cell];
    if (n && lv_obj_is_valid(n)) lv_obj_del(n);
    n = nullptr;
}

// Says in an empty frame why it is empty.
void note_show(ListContext& c, int cell, lv_obj_t* box, const std::string& why) {
    note_drop(c, cell);
    lv_obj_t* n = lv_label_create(box);
    if (!n) return;
    lv_label_set_long_mode(n, LV_LABEL_LONG_WRAP);
    lv_obj_set_width(n, lv_obj_get_width(box) - 20);
    lv_obj_set_style_text_font(n, &font_ui_16, LV_PART_MAIN);  // holds the comma
    lv_obj_set_style_text_color(n, lv_color_hex(0xFFB020), LV_PART_MAIN);
    lv_obj_set_style_text_align(n, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN);
    lv_label_set_text(n, why.c_str());
    lv_obj_center(n);
    c.notes[cell] = n;
}

// The thumbnail of a picture the mixer can take; a frame whose picture it cannot take, or that
// the screen cannot preview, says why instead.
lv_obj_t* thumbnail_make(ListContext& c, int cell, lv_obj_t* box, const std::string& src) {
    note_drop(c, cell);
    const PictureCheck check = layer_check(c, cell);
    if (!check.usable()) {
        std::printf("%s\n", check.problem.c_str());
        note_show(c, cell, box, check.problem);
        return nullptr;
    }
    uint32_t w = 0, h = 0;
    if (!picture_info(src, &w, &h)) {
        note_show(c, cell, box,
                  std::to_string(check.width) + " x " + std::to_string(check.height) +
                      ": no preview on this screen (the picture can be chosen)");
        return nullptr;
    }
    const uint16_t zoom =
        img_lib_thumbnail_zoom(w, h, lv_obj_get_width(box), lv_obj_get_height(box));
    lv_img_cache_invalidate_src(src.c_str());
    lv_obj_t* img = lv_img_create(box);
    if (!img) {
        std::printf("Failed to create image object\n");
        return nullptr;
    }
    lv_img_set_src(img, src.c_str());
    lv_img_set_zoom(img, zoom);
    lv_obj_center(img);
    return img;
}

void loading_hide(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_DRAW_POST_END)
        show(img_lib_ui()->img_lib_loading_cont, false);
}

void picture_drop(ListContext& c, int cell) {
    lv_obj_t*& p = c.pictures[cell];
    if (!p) return;
    if (c.hooked == p) c.hooked = nullptr;
    if (lv_obj_is_valid(p)) lv_obj_del(p);
    p = nullptr;
}

void load_async(void*) {
    ListContext& c = *g_cur;
    usb_folder_make(c);
    show(img_lib_ui()->img_lib_foreground_cont, c.kind == 1);
    show(img_lib_ui()->img_lib_background_cont, c.kind != 1);
    page_img_lib_load_img();
}

void load_timer_cb(lv_timer_t*) {
    g_load_timer = nullptr;  // a one-shot timer deletes itself
    lv_async_call(load_async, nullptr);
}

}  // namespace

std::string img_lib_sd_path(int kind, int id) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%d.png", kind == 1 ? "fore" : "back", id);
    return sd_folder() + name;
}

namespace {

// The scale that fits a picture into a room, never enlarging it.
double fit_scale(uint32_t picture_w, uint32_t picture_h, double room_w, double room_h) {
    if (picture_w <= room_w && picture_h <= room_h) return 1.0;
    const double sw = room_w / picture_w, sh = room_h / picture_h;
    return sw < sh ? sw : sh;
}

void path_free(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_DELETE)
        delete static_cast<std::string*>(lv_event_get_user_data(e));
}

void zoom_print(uint32_t picture_w, uint32_t picture_h, double scale) {
    std::printf("[ZOOM] original=%lux%lu, scale=%.3f, final=%lux%lu\n",
                static_cast<unsigned long>(picture_w), static_cast<unsigned long>(picture_h), scale,
                static_cast<unsigned long>(picture_w * scale),
                static_cast<unsigned long>(picture_h * scale));
}

}  // namespace

uint16_t img_lib_thumbnail_zoom(uint32_t picture_w, uint32_t picture_h, lv_coord_t cell_w,
                                lv_coord_t cell_h) {
    const double scale = fit_scale(picture_w, picture_h, cell_w - 4, cell_h - 4);
    zoom_print(picture_w, picture_h, scale);
    return static_cast<uint16_t>(scale * 256);
}

lv_obj_t* picture_fit_container_create(lv_obj_t* parent, const std::string& src, lv_coord_t area_w,
                                       lv_coord_t area_h, PictureFitRecord record, int index) {
    uint32_t w = 0, h = 0;
    if (!parent || !picture_info(src, &w, &h)) return nullptr;
    const double scale = fit_scale(w, h, area_w, area_h);
    if (record == PictureFitRecord::None) zoom_print(w, h, scale);
    lv_obj_t* box = lv_obj_create(parent);
    if (!box) {
        std::printf("Failed to create container object\n");
        return nullptr;
    }
    lv_obj_set_size(box, static_cast<lv_coord_t>(w * scale), static_cast<lv_coord_t>(h * scale));
    lv_obj_set_style_pad_all(box, 0, LV_PART_MAIN);
    lv_obj_set_style_border_width(box, 0, LV_PART_MAIN);
    lv_obj_clear_flag(box, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_t* img = lv_img_create(box);
    if (!img) {
        std::printf("Failed to create image object\n");
        lv_obj_del(box);
        return nullptr;
    }
    // The picture keeps a pointer to its path: the container owns the text until it is deleted.
    auto* path = new std::string(src);
    lv_obj_add_event_cb(box, path_free, LV_EVENT_DELETE, path);
    lv_img_set_src(img, path->c_str());
    lv_img_set_zoom(img, static_cast<uint16_t>(scale * 256));
    lv_obj_center(img);
    if (record == PictureFitRecord::Logo)
        picture_size_store(PictureTable::Logo, index, static_cast<int>(w), static_cast<int>(h));
    if (record == PictureFitRecord::Background)
        picture_size_store(PictureTable::Background, index, static_cast<int>(w),
                           static_cast<int>(h));
    return box;
}

void page_img_lib_set_bg_img(int cell) {
    const int id = cell + 1;
    // A picture the mixer cannot show changes nothing: the background stays as it was.
    if (!overlay_picture_accept(bg_picture_check(id))) return;
    if (bg_index_get() != id && bg_enable_get()) bg_enable_set(0);
    bg_select(id);
    bg_enable_set(1);
}

void page_img_lib_title_set(int kind) {
    if (lv_obj_t* title = img_lib_ui()->img_lib_title_label)
        lv_label_set_text(title, lang_text(kind == 1 ? 11 : 10));
}

void page_img_lib_load_img() {
    ListContext& c = *g_cur;
    const std::string sd = sd_folder();
    make_folders(sd);
    std::printf("---%s---start\r\n", __func__);
    lv_obj_t* last = nullptr;
    bool noted = false;
    for (int cell = 0; cell < kImgLibCells; ++cell) {
        lv_obj_t* box = cell_of(c.kind, cell);
        if (!box) continue;
        const std::string path = img_lib_sd_path(c.kind, cell + 1);
        bool need = false;
        if (!exists(path)) {
            std::string refused;
            if (!usb_copy(c, cell, true, &refused)) {
                picture_drop(c, cell);
                // Something there that is no picture file (a link, a FIFO), on the card or on the
                // disk, is named in the frame.
                if (file_kind_text(path))
                    note_show(c, cell, box, layer_check(c, cell).problem);
                else if (!refused.empty())
                    note_show(c, cell, box, refused);
                else
                    note_drop(c, cell);
                if (c.notes[cell]) noted = true;
                continue;
            }
            picture_drop(c, cell);
            need = true;
        } else {
            const bool copied = usb_copy(c, cell, false);
            if (!copied && c.pictures[cell]) {
                std::printf("---img file is showing---\r");
            } else if (copied && c.pictures[cell]) {
                picture_drop(c, cell);
                std::printf("---img file need reload---\r");
                need = true;
            } else {
                need = true;
            }
        }
        if (need) {
            c.sources[cell] = "C:" + path;
            c.pictures[cell] = thumbnail_make(c, cell, box, c.sources[cell]);
        }
        lv_obj_invalidate(box);
        if (c.pictures[cell]) last = c.pictures[cell];
        if (c.notes[cell]) noted = true;
    }
    if (!last && noted) {
        // Nothing to load, but frames that say why they are empty: the veil would hide them.
        show(img_lib_ui()->img_lib_loading_cont, false);
    } else if (!last) {
        if (img_lib_ui()->img_lib_loading_label)
            lv_label_set_text(img_lib_ui()->img_lib_loading_label, lang_text(16));
        show(img_lib_ui()->img_lib_loading_cont, true);
    } else {
        if (img_lib_ui()->img_lib_loading_label)
            lv_label_set_text(img_lib_ui()->img_lib_loading_label, lang_text(15));
        show(img_lib_ui()->img_lib_loading_cont, true);
        std::printf("---%s---\r\n", "page_img_obj_add_event");
        // One hook on the last picture hides the panel once it is drawn; a later visit with the
        // same picture keeps its hook instead of stacking another.
        if (c.hooked != last) {
            if (c.hooked && lv_obj_is_valid(c.hooked))
                lv_obj_remove_event_cb(c.hooked, loading_hide);
            lv_obj_add_event_cb(last, loading_hide, LV_EVENT_ALL, nullptr);
            c.hooked = last;
        }
        lv_obj_invalidate(last);
    }
    std::printf("---%s---end\r\n", __func__);
}

void page_img_lib_screen_loaded() {
    g_cur = &g_lists[page_input_layer_kind_get() == 1 ? 1 : 0];
    ListContext& c = *g_cur;
    ScreenSet* u = img_lib_ui();
    page_img_lib_title_set(c.kind);
    for (int cell = 0; cell < kImgLibCells; ++cell)
        if (lv_obj_t* box = cell_of(c.kind, cell)) lv_obj_clear_flag(box, LV_OBJ_FLAG_SCROLLABLE);
    if (u->img_lib_loading_label) lv_label_set_text(u->img_lib_loading_label, lang_text(15));
    show(u->img_lib_loading_cont, true);
    if (!c.used) {
        c.used = true;
        for (lv_obj_t*& p : c.pictures)
            p = nullptr;
        for (lv_obj_t*& n : c.notes)
            n = nullptr;
        c.hooked = nullptr;
    }
    gui_style_focus_ring(u->img_lib_back_btn);
    lv_group_t* g = lv_group_get_default();
    if (g) lv_group_remove_all_objs(g);
    for (int cell = 0; cell < kImgLibCells; ++cell) {
        lv_obj_t* b = item_btn(cell);
        if (!b) continue;
        gui_style_focus_green(b);
        if (g) lv_group_add_obj(g, b);
    }
    if (g && u->img_lib_back_btn) lv_group_add_obj(g, u->img_lib_back_btn);
    if (g_load_timer) lv_timer_del(g_load_timer);
    g_load_timer = lv_timer_create(load_timer_cb, kImgLibLoadDelayMs, nullptr);
    lv_timer_set_repeat_count(g_load_timer, 1);
}

void page_img_lib_screen_unloaded() {
    show(img_lib_ui()->img_lib_foreground_cont, false);
    show(img_lib_ui()->img_lib_background_cont, false);
}

void page_img_lib_set_fore_img(int cell) {
    const int id = cell + 1;
    // A picture the mixer cannot show changes nothing: the logo stays as it was.
    if (!overlay_picture_accept(logo_picture_check(id))) return;
    if (logo_index_get() != id && logo_enable_get()) logo_enable_send(0);
    if (id <= 10) page_img_lib_size_load(1, id);
    logo_select(id);
    logo_enable_set(1);
}

void page_img_lib_btn_sel_event(lv_event_t* e) {
    lv_obj_t* target = lv_event_get_target(e);
    const int first = static_cast<int>(lv_obj_get_index(item_btn(0)));
    const int clicked = static_cast<int>(lv_obj_get_index(target));
    std::printf("--%s--start id=%d,clicked id=%d\r\n", __func__, first, clicked);
    int cell = -1;
    for (int i = 0; i < kImgLibCells; ++i)
        if (item_btn(i) == target) cell = i;
    if (cell < 0) return;
    const int kind = page_input_layer_kind_get();
    if (kind == 1) {
        page_img_lib_set_fore_img(cell);
    } else if (kind == 0) {
        page_img_lib_set_bg_img(cell);
    }
}

void page_img_lib_size_load(int kind, int id) {
    const std::string path = img_lib_sd_path(kind, id);
    std::printf("----%s--type=%d,id=%d\r\n", path.c_str(), kind, id);
    // The size the mixer's check read (the toolkit's header holds no side above 2047); a picture
    // it cannot take leaves the layer's size as it was.
    PictureCheck check;
    if (kind == 0) check = bg_size_from_picture(id);
    if (kind == 1) check = logo_size_from_picture(id);
    std::printf("----W=%d,H=%d\r\n", check.width, check.height);
}

bool page_img_lib_fore_is_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && img_lib_ui()->img_lib_scr && lv_disp_get_scr_act(d) == img_lib_ui()->img_lib_scr &&
           page_input_layer_kind_get() == 1;
}

lv_obj_t* page_img_lib_picture(int kind, int cell) {
    if (cell < 0 || cell >= kImgLibCells) return nullptr;
    return g_lists[kind == 1 ? 1 : 0].pictures[cell];
}

lv_obj_t* page_img_lib_note(int kind, int cell) {
    if (cell < 0 || cell >= kImgLibCells) return nullptr;
    return g_lists[kind == 1 ? 1 : 0].notes[cell];
}

void page_img_lib_reset() {
    for (ListContext& c : g_lists) {
        for (lv_obj_t*& p : c.pictures)
            p = nullptr;
        for (lv_obj_t*& n : c.notes)
            n = nullptr;
        c.used = false;
        c.hooked = nullptr;
    }
    g_cur = &g_lists[0];
    g_load_timer = nullptr;
}
