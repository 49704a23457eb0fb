/*
 * Holds the state of the logo, background and still layers in the view working copy and sends
 * selections, positions and switches to the mixer in groups 146 and 147. Switching a layer on goes
 * through layer_picture_check and overlay_picture_accept first, so a refused picture ends the call
 * before anything is sent or stored; switching off skips the check. The check takes the stored
 * index, so a picture has to be chosen before its layer is enabled. Choosing a logo also reads its
 * size, which then bounds the positions set later.
 */
#include "panelui/mixer/overlay.h"

#include <algorithm>
#include <cstdio>

#include "common/appliance_story.h"
#include "common/regular_file.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/safe_signal.h"
#include "panelui/runtime/user_setting.h"
#include "platform/host_paths.h"

namespace {

constexpr uint16_t kStartWidth = 1920;
constexpr uint16_t kStartHeight = 1080;
constexpr int kSafeInput = 1;

uint16_t g_logo_w = kStartWidth;
uint16_t g_logo_h = kStartHeight;
uint16_t g_bg_w = kStartWidth;
uint16_t g_bg_h = kStartHeight;
uint16_t g_still_w = kStartWidth;
uint16_t g_still_h = kStartHeight;

constexpr int kPictureFirst = 1;

// The file name of picture `index` of a layer ("fore%d.png", ...).
std::string picture_name(const char* pattern, int index) {
    char name[32];
    std::snprintf(name, sizeof name, pattern, index);
    return name;
}

std::string picture_path(const char* pattern, int index) {
    return host::device_path(std::string(kPictureFolder) + picture_name(pattern, index));
}

// A regular file itself: a link on the card is no picture of its own.
bool present(const std::string& path) {
    return regular_file_is(path);
}

// Picture `index` of a layer checked against the output, its problem made a whole sentence.
PictureCheck layer_picture_check(const char* layer, const char* pattern, int index) {
    if (index < kPictureFirst) {
        // Marked missing as well as refused, so size_from gives index 0 no room, just like a
        // picture whose file is absent.
        PictureCheck none;
        none.missing = true;
        none.problem = std::string("no ") + layer + " picture is chosen";
        return none;
    }
    PictureCheck c = picture_check(picture_path(pattern, index), settings_output_width(),
                                   settings_output_height());
    // The check's wording starts after the name, so layer, number and file name are put around it
    // here. A usable picture's problem must stay empty, as usable() tests just that.
    if (!c.usable())
        c.problem = std::string(layer) + " picture " + std::to_string(index) + " " + c.problem +
                    " (" + picture_name(pattern, index) + ")";
    return c;
}

// Clamps a position so that `size` stays inside `limit`; 0 when it does not fit at all.
uint16_t clamp_position(int v, int size, int limit) {
    // With size 400 in 1920 the largest position is 1520, so 1900 becomes 1520 and -5 becomes 0. A
    // size above the limit would give a negative maximum, below the lower bound std::clamp is
    // given, hence the floor of 0.
    const int max = std::max(limit - size, 0);
    return static_cast<uint16_t>(std::clamp(v, 0, max));
}

bool safe_input_on() {
    return pgm_safe_signal_on() && pgm_safe_signal_type() == kSafeInput;
}

}  // namespace

std::string logo_file_path(int index) {
    return picture_path("fore%d.png", index);
}

std::string background_file_path(int index) {
    return picture_path("back%d.png", index);
}

std::string still_file_path(int index) {
    return picture_path("image%d.png", index);
}

// The cut uses the output width at the time of the call; a later change of the output leaves the
// held size as it is.
void logo_width_set(int w) {
    g_logo_w = static_cast<uint16_t>(std::min<int>(w, settings_output_width()));
}

void logo_height_set(int h) {
    g_logo_h = static_cast<uint16_t>(std::min<int>(h, settings_output_height()));
}

uint16_t logo_width_get() {
    return g_logo_w;
}

uint16_t logo_height_get() {
    return g_logo_h;
}

void logo_pos_x_set(int x) {
    // The logo's size has to be set before its position, since the clamp uses the held width.
    const uint16_t v = clamp_position(x, g_logo_w, settings_output_width());
    view_working_copy_get()->logo_x = v;
    settings_pst_view_get()->logo_x = v;
    // Low byte first: 1520 is 0x05F0 and goes out as 0xF0, 0x05.
    link_request_a53(146, 16, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0);
}

void logo_pos_y_set(int y) {
    const uint16_t v = clamp_position(y, g_logo_h, settings_output_height());
    view_working_copy_get()->logo_y = v;
    settings_pst_view_get()->logo_y = v;
    link_request_a53(146, 18, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0);
}

// Unlike the setters' clamp, an axis that no longer fits goes to 0 and not to the nearest edge: a
// 400 wide logo at 1600 on a 1920 output reaches 2000, so x becomes 0. An axis that fits sends
// nothing.
void logo_pos_reclamp() {
    const ViewWorkingCopy* wc = view_working_copy_get();
    if (wc->logo_x + g_logo_w > settings_output_width()) logo_pos_x_set(0);
    if (wc->logo_y + g_logo_h > settings_output_height()) logo_pos_y_set(0);
}

int logo_pos_x_get() {
    return view_working_copy_get()->logo_x;
}

int logo_pos_y_get() {
    return view_working_copy_get()->logo_y;
}

int logo_index_get() {
    return view_working_copy_get()->logo_index;
}

int logo_enable_get() {
    return view_working_copy_get()->logo_on;
}

// The number is sent and stored even when the picture is missing or damaged; refusing is left to
// logo_enable_set. The result is 1 in every case.
int logo_select(int n) {
    link_request_a53(146, 0, static_cast<uint8_t>(n), 0, 0);
    view_working_copy_get()->logo_index = static_cast<uint8_t>(n);
    settings_pst_view_get()->logo_index = static_cast<uint8_t>(n);
    // The logo keeps within the output at the size of the picture now chosen.
    logo_size_from_picture(n);
    // Needs the new size first. A picture that is there but refused leaves the former size in
    // place, and that one is used here.
    logo_pos_reclamp();
    return 1;
}

void logo_enable_set(int on) {
    if (on && !overlay_picture_accept(logo_picture_check(logo_index_get()))) return;
    link_request_a53(146, 6, static_cast<uint8_t>(on), 0, 0);
    view_working_copy_get()->logo_on = static_cast<uint8_t>(on);
    if (on) logo_pos_reclamp();
}

PictureCheck logo_picture_check(int index) {
    return layer_picture_check("logo", "fore%d.png", index);
}

PictureCheck bg_picture_check(int index) {
    return layer_picture_check("background", "back%d.png", index);
}

PictureCheck still_picture_check(int index) {
    return layer_picture_check("still", "image%d.png", index);
}

bool overlay_picture_accept(const PictureCheck& check) {
    if (check.usable()) return true;
    std::printf("%s: refused\n", check.problem.c_str());
    story_refusal("picture refused: " + check.problem);
    return false;
}

namespace {

// A usable picture's size given to a layer's size setters; the check either way. A picture
// chosen ahead of its file shows nothing, so it takes no room: a position is then kept inside the
// output alone, never against the size of a picture shown before (or the start-up guess).
PictureCheck size_from(const PictureCheck& c, void (*width_set)(int), void (*height_set)(int)) {
    if (c.usable() || c.missing) {
        width_set(c.missing ? 0 : c.width);
        height_set(c.missing ? 0 : c.height);
    }
    return c;
}

}  // namespace

PictureCheck logo_size_from_picture(int index) {
    return size_from(logo_picture_check(index), logo_width_set, logo_height_set);
}

PictureCheck bg_size_from_picture(int index) {
    return size_from(bg_picture_check(index), bg_width_set, bg_height_set);
}

// Looks for the file alone, without decoding it, so a damaged picture counts as there while
// logo_enable_set refuses it.
bool logo_current_file_exists() {
    return present(logo_file_path(logo_index_get()));
}

void logo_state_query() {
    link_request_a53(146, 7, 0, 0, 0);
    link_request_a53(146, 1, 0, 0, 0);
    link_request_a53(146, 17, 0, 0, 0);
    link_request_a53(146, 19, 0, 0, 0);
}

void bg_width_set(int w) {
    g_bg_w = static_cast<uint16_t>(w);
}

void bg_height_set(int h) {
    g_bg_h = static_cast<uint16_t>(h);
}

uint16_t bg_width_get() {
    return g_bg_w;
}

uint16_t bg_height_get() {
    return g_bg_h;
}

int bg_index_get() {
    return view_working_copy_get()->background_index;
}

int bg_enable_get() {
    return view_working_copy_get()->background_on;
}

bool bg_current_file_exists() {
    return present(background_file_path(bg_index_get()));
}

// Takes the picture unchecked, as logo_select does, but reads no size and leaves the settings' PST
// view alone.
int bg_select(int n) {
    if (safe_input_on()) pgm_safe_signal_reset();
    link_request_a53(147, 0, static_cast<uint8_t>(n), 0, 0);
    view_working_copy_get()->background_index = static_cast<uint8_t>(n);
    return 1;
}

// A refused picture returns before the safe signal is touched. Switching off ends a safe signal of
// type kSafeInput just as switching on does.
void bg_enable_set(int on) {
    if (on && !overlay_picture_accept(bg_picture_check(bg_index_get()))) return;
    link_request_a53(147, 6, static_cast<uint8_t>(on), 0, 0);
    view_working_copy_get()->background_on = static_cast<uint8_t>(on);
    if (safe_input_on()) pgm_safe_signal_reset();
}

// Searches upward from the picture after the current one, then from the start up to and including
// the current one. With 7 current and 2 and 7 usable, 8 to 10 give nothing and 1 to 7 gives 2. A
// current picture that is the sole usable one is chosen again; with none usable, nothing changes.
void bg_loop_next() {
    int c = bg_index_get();
    std::printf("loop cur BgIndex =%d\r\n", c);
    // A picture the mixer cannot show is passed over.
    auto first_present = [](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (bg_picture_check(i).usable()) return i;
        return 0;
    };
    int found;
    if (c == kBackgroundLoopLast) {
        found = first_present(kBackgroundLoopFirst, kBackgroundLoopLast);
    } else {
        // A number beyond the loop, such as 12, counts as 1: 2 to 10 are tried, then 1.
        if (c > kBackgroundLoopLast) c = kBackgroundLoopFirst;
        found = first_present(c + 1, kBackgroundLoopLast);
        if (!found) found = first_present(kBackgroundLoopFirst, c);
    }
    if (!found) return;
    std::printf("switchLoadBgIndex =%d\r\n", found);
    // Selected first, because bg_enable_set checks the picture whose index is stored.
    bg_select(found);
    bg_enable_set(1);
}

void bg_state_query() {
    link_request_a53(147, 7, 0, 0, 0);
    link_request_a53(147, 1, 0, 0, 0);
}

void still_enable_set(int on) {
    ViewWorkingCopy* wc = view_working_copy_get();
    // Tests the stored still_index, so an index of 0 is refused as no picture chosen.
    if (on && !overlay_picture_accept(still_picture_check(wc->still_index))) return;
    link_request_a53(146, 38, static_cast<uint8_t>(on), 0, 0);
    wc->still_on = static_cast<uint8_t>(on);
}

int still_enable_get() {
    return view_working_copy_get()->still_on;
}

bool still_current_file_exists() {
    return present(still_file_path(view_working_copy_get()->still_index));
}

void still_width_set(int w) {
    g_still_w = static_cast<uint16_t>(w);
}

void still_height_set(int h) {
    g_still_h = static_cast<uint16_t>(h);
}

uint16_t still_width_get() {
    return g_still_w;
}

uint16_t still_height_get() {
    return g_still_h;
}

void logo_index_set(int n) {
    view_working_copy_get()->logo_index = static_cast<uint8_t>(n);
}

void bg_index_set(int n) {
    view_working_copy_get()->background_index = static_cast<uint8_t>(n);
}

void still_index_set(int n) {
    view_working_copy_get()->still_index = static_cast<uint8_t>(n);
}

bool logo_file_exists(int index) {
    return present(logo_file_path(index));
}

bool bg_file_exists(int index) {
    return present(background_file_path(index));
}

bool still_file_exists(int index) {
    return present(still_file_path(index));
}

void still_state_query() {
    link_request_a53(146, 39, 0, 0, 0);
    link_request_a53(146, 33, 0, 0, 0);
}

void still_reset_send() {
    link_request_a53(146, 42, 0, 0, 0);
}

// Each request waits for its answer in turn, so a silent mixer can cost several time-outs.
void overlay_state_query() {
    logo_state_query();
    bg_state_query();
    chroma_key_query();
}

void overlay_sizes_reset() {
    // Just the held sizes change; positions already stored are not clamped again.
    g_logo_w = g_bg_w = g_still_w = kStartWidth;
    g_logo_h = g_bg_h = g_still_h = kStartHeight;
}
