// The front panel's main encoder as the toolkit's encoder device. The read callback takes the
// pending encoder event (paced to one every 50 ms, except while a field that steps by detents is
// being edited) and routes it by the active screen: to the home menu, to a focus move, to an
// encoder difference for the sliders of the audio mixer and chroma key screens, or, for the push,
// to encoder_key_forward.
//
// Thread: main thread (inside lv_timer_handler).
#pragma once

#include <cstdint>

#include "lvgl.h"
#include "panelui/gui/port/encoder_event.h"

constexpr uint32_t kEncoderPaceMs = 50;
constexpr uint32_t kKeyEncoderPush = 73;
constexpr uint32_t kKeyEncoderPrev = 77;
constexpr uint32_t kKeyEncoderNext = 78;

// The encoder device's read callback.
void encoder_read(lv_indev_drv_t* driver, lv_indev_data_t* data);
// The push key offered to the screen that handles it itself (home, PIP adjust, audio effect
// without a focused slider); true when consumed.
bool encoder_key_forward(const PendingEncoderEvent& event);
// Sends the toolkit event(s) of a key state to the focused object of the default group.
void encoder_key_event_send(uint32_t key_state);
// The same, but a press (state 2) is only PRESSED, without the click.
void encoder_key_event_send_pressed(uint32_t key_state);
// Tests: forgets the last paced take.
void encoder_reader_reset();
// Operation that nothing calls yet: 1 once the reader has taken an encoder event since the last
// call, else 0; the flag is cleared by the call.
uint8_t encoder_event_flag_take();
