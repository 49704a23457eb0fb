// The few page operations the mixer control calls, in their least form until the pages exist:
// each keeps what the page would show so that it can be read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "lvgl.h"

#include "lvgl.h"
// The home screen's page is real.
#include "panelui/gui/pages/page_home.h"

// The effect page is real.
#include "panelui/gui/pages/page_effect.h"

// The output page is real.
#include "panelui/gui/pages/page_output.h"
// The audio pages are real.
#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_advanced.h"
#include "panelui/gui/pages/page_audio_effect.h"

// The input, NDI decoder, image library and custom format pages are real.
#include "panelui/gui/pages/page_custom_format.h"
#include "panelui/gui/pages/page_img_lib.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/page_ndi_decoder.h"

// Tests: the labels and the recording duration back to their start.
void pages_pending_reset();

// ---- Page operations the front panel's key dispatch and key actions call ----
// Until the pages exist each call is recorded as one line ("name a b"), at most kPageCallsKept of
// them (the oldest go first), and each question a page would answer reads a field of
// PagePendingAnswers that tests set. Main thread.

constexpr size_t kPageCallsKept = 256;
const std::vector<std::string>& page_calls();
void page_calls_clear();
// The pages that the keys reach note their entry here as well ("name a b"; -1 leaves an argument
// out), so that the key dispatch's choice of page operation reads back the same way.
void page_calls_note(const char* name, int a = -1, int b = -1);

// What the pages would answer about themselves.
struct PagePendingAnswers {
};
PagePendingAnswers& page_pending_answers();

// The GUI mutex and the pending encoder event live in the GUI port.
#include "panelui/gui/port/encoder_event.h"

// What the encoder routing of the GUI port asks of the pages: the network panel's selected octet
// and its step (the PTZ settings' focused field is in page_ptz.h).
#include "panelui/gui/pages/page_ip_setting.h"

// Tips pop-up: the real page.
#include "panelui/gui/pages/page_tips.h"

// Home screen.

// The record configuration page is real.
#include "panelui/gui/pages/page_record_config.h"

// PTZ and PTZ settings: the real pages.
#include "panelui/gui/pages/page_ptz.h"

// Settings: the real pages.
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_timer_setting.h"

// The language switch: the real page.
#include "panelui/gui/pages/page_language.h"

// PIP and PIP adjust: the real pages.
#include "panelui/gui/pages/page_pip.h"

// Chroma key and views: the real pages.
#include "panelui/gui/pages/page_chroma_key.h"
#include "panelui/gui/pages/page_views.h"

// A step of a page not written yet, reached from its screen's binder: recorded as "name index"
// ("name" alone for index -1).
void page_step(const char* name, int index);
