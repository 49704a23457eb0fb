// Every page's operations in one include, and the trace of the page operations that the panel
// keys reach.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lvgl.h"
#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_advanced.h"
#include "panelui/gui/pages/page_audio_effect.h"
#include "panelui/gui/pages/page_chroma_key.h"
#include "panelui/gui/pages/page_custom_format.h"
#include "panelui/gui/pages/page_effect.h"
#include "panelui/gui/pages/page_home.h"
#include "panelui/gui/pages/page_img_lib.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/page_ip_setting.h"
#include "panelui/gui/pages/page_language.h"
#include "panelui/gui/pages/page_ndi_decoder.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_pip.h"
#include "panelui/gui/pages/page_ptz.h"
#include "panelui/gui/pages/page_record_config.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_timer_setting.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/pages/page_views.h"
// The GUI mutex and the pending encoder event live in the GUI port.
#include "panelui/gui/port/encoder_event.h"

// The pages the panel keys reach note their entry as one line ("name a b"; -1 leaves an argument
// out), at most kPageCallsKept of them (the oldest go first), so that the key dispatch's choice of
// page operation reads back. Main thread.
constexpr size_t kPageCallsKept = 256;
const std::vector<std::string>& page_calls();
void page_calls_clear();
void page_calls_note(const char* name, int a = -1, int b = -1);

// Tests: forgets the trace and any pending encoder event.
void page_calls_reset();
