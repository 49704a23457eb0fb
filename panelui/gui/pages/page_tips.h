// The tips pop-up: short messages shown on the tips screen whatever page is open (recording
// started or stopped, no USB disk, keypad locked or unlocked, firmware update). Most kinds close
// themselves after a fixed time and bring back the home screen with its menu closed.
//
// Kinds: 1 no disk (3 s), 2 recording started (2 s), 3 saving (16 s, then kind 4), 4 stopped
// (2 s), 5 update message (stays; the caller's text, optional button), 6 keypad locked (3 s),
// 7 keypad unlocked (5 s).
//
// Thread: every page_tips_* operation is main-thread only. Other threads (update, download, time
// sync) post with page_tips_post_*: the call is queued with a copy of its text under a lock and
// run by gui_step on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lvgl.h"

constexpr size_t kTipTextMax = 511;
constexpr uint32_t kTipNoDiskMs = 3000;
constexpr uint32_t kTipShortMs = 2000;
constexpr uint32_t kTipSavingMs = 16000;
constexpr uint32_t kTipLockedMs = 3000;
constexpr uint32_t kTipUnlockedMs = 5000;
// Where and how the page draws a tip's title: at the top, or lower for the keypad's lock tips
// (red while locked). The tools that look for the tips screen draw it the same ways.
constexpr lv_coord_t kTipsTitleX = 640;
constexpr lv_coord_t kTipsTitleYTop = 36;
constexpr lv_coord_t kTipsTitleYLock = 171;
constexpr uint32_t kTipsTitleGreen = 0xFF2FDA64;
constexpr uint32_t kTipsTitleRed = 0xFFFF0000;

void page_tips_show_items(int tips_type, const char* text, int spinner, int en_btn);
void page_tips_set_text(const char* text);
void page_tips_open(int tips_type);
void page_tips_reset();
void page_tips_show_tips();
// Timer callbacks: close the tip (home screen back), and the end of the saving tip.
void page_tips_close();
void page_tips_saving_done();
void page_tips_btn_event();
void page_tips_loaded();
void page_tips_unloaded();

// Worker threads: queued copies, run by page_tips_queue_drain on the main thread.
void page_tips_post_show_items(int tips_type, const char* text, int spinner, int en_btn);
void page_tips_post_set_text(const char* text);
void page_tips_queue_drain();

int page_tips_type_get();
// The caller's tip text (what kind 5 shows).
const std::string& page_tips_last_text();
// A pending return to the home screen and the close timer, both cancelled (the kind-3 timer runs
// on).
void page_tips_cancel_pending();
// The title set to "Record" (text 24), drawn at once.
void page_tips_title_record();
// True when stat succeeds on `path` (also the stream URL file's check).
bool file_exists(const char* path);
// The size stat reports for `path`, -1 when it fails.
long long page_tips_file_size(const char* path);

// What the panel shows now (also without a built tips screen).
struct TipsShown {
    std::string title;
    std::string text;
    std::string button;
    uint32_t title_colour = 0;
    lv_coord_t title_y = 36;
    bool spinner = false;
    bool button_shown = false;
};
const TipsShown& page_tips_shown();

// The tips panel's widgets. The tips screen's builder fills them when it builds the screen; until
// then they are null and only page_tips_shown() follows the tip.
struct TipsWidgets {
    lv_obj_t* title = nullptr;
    lv_obj_t* text = nullptr;
    lv_obj_t* spinner = nullptr;
    lv_obj_t* button = nullptr;
    lv_obj_t* button_label = nullptr;
};
TipsWidgets& tips_widgets();
// Tests: kind 0, nothing queued, timers stopped.
void page_tips_state_reset();
