// The interface language (English or Chinese). A change takes effect at once for every text a page
// looks up afterwards and 50 ms later, in the main loop, for the captions of every screen. Main
// thread.
#pragma once

constexpr unsigned kLanguagePassDelayMs = 50;

// Sets and stores the language (bit 0 of `lang`: 0 English, 1 Chinese) and arms the pass; a
// second change within 50 ms re-arms it, so the pass runs once, with the later language.
void page_language_set(int lang);
int page_language_get();

// A language byte of its own that nothing else reads: it changes neither the text table nor the
// stored preference and arms no pass (the low byte is kept).
void page_language_value_set(int value);
int page_language_value_get();

// The pass: every caption of the screens' re-text table from the text table, the audio screen's
// tab texts, the fonts of the four buttons whose font follows the language, and the left padding
// of the list rows (the builders indent their texts with spaces instead).
void page_menu_switch_language_task();
