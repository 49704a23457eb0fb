// The NDI DECODER screen's page: switches the NDI decoder of IN 5 (decoder 0) or IN 6 (decoder 1)
// on and off, asks the media engine to search for NDI sources, shows the reported sources four to
// a page and connects the input to the one picked. The engine's list arrives through the
// stream-control link's list sink. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ndi_search_time.h"
#include "panelui/gui/pages/ndi_source_list.h"

// The spinner's wait for the engine's list: the engine's longest search and a margin.
constexpr uint32_t kNdiSearchTimeoutMs = kNdiSearchWaitMs;
// While the screen shows and a source is chosen, the engine is asked this often what it receives.
constexpr uint32_t kNdiStatusPeriodMs = 1000;

struct NdiDecoderPageState {
    uint8_t enabled;
    int32_t connected;   // index in sources, -1 for none
    int32_t count;       // 0-20
    int32_t page_count;  // count / 4 rounded up when count >= 4, else 0
    int32_t page;
    int32_t decoder;
    NdiSourceEntry sources[kNdiSourcesMax];
    NdiSourceEntry connected_source;
};

void page_input_ndi_decoder_list_update(const uint8_t* payload, size_t length);
void page_input_ndi_decoder_enable_set(int decoder, int on);
int page_input_ndi_decoder_enabled(int decoder);

// Widget steps (the binder calls them).
void page_ndi_decoder_screen_loaded();
void page_ndi_decoder_screen_unloaded();
void page_ndi_decoder_enable_toggle();
void page_ndi_decoder_enable_switch(int on);
void page_ndi_decoder_search();
void page_ndi_decoder_next_page();
// Source row 0-3 from the top.
void page_ndi_decoder_row_select(int row);

// Operations that nothing calls yet: the instance the screen shows; its page count set from a
// source count (rounded up to pages of four from 4 sources, 0 below); a refresh of the screen
// (both panels hidden, the page count recomputed, the page, enable and list displays redrawn).
NdiDecoderPageState& page_ndi_decoder_current_state();
void page_ndi_decoder_page_count_set(int32_t count);
void page_ndi_decoder_refresh();

// Read-outs for tests; the instance of decoder 0 or 1 (any other: 0).
const NdiDecoderPageState& page_ndi_decoder_state(int decoder);
// The media engine told what the decoders receive: after it was started again, each decoder's
// chosen source the engine's status reports "off" is connected again; after a factory reset
// (`reset`), both decoders go off and the engine releases what they received.
void page_ndi_decoder_engine_tell(bool reset);
// True while a search of either instance waits for the engine's list.
bool page_ndi_decoder_searching();
// Tests: both instances and the search flag back to their start.
void page_ndi_decoder_reset();
