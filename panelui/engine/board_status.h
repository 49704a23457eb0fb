// Input formats and port types, the programme output format, the streaming bit rate, and the
// device's temperature, fan, language and ADC calibration step.
#pragma once

#include <cstdint>

#include "panelui/engine/output_format.h"

constexpr uint32_t kFanSaveDelayMs = 1000;

int input_format_id_get(int input);
// Byte 1452 + input mod 6; inputs 0 and 1 tell the mixer (119/74), inputs 4 and 5 with type 1
// start the USB camera through the media engine.
void input_port_type_set(int input, int type);
int input_port_type_get(int input);
// Why `input` cannot be given port type `type` from the input page or the remote (nullptr when it
// can): IN 3 and IN 4 have their SDI port only, and the one USB camera serves one of IN 5 and IN 6.
const char* input_port_type_problem(int input, int type);
bool input_is_in6(int input);
// Start-up and an engine started again: the USB cameras of inputs 4 and 5 whose port type is 1.
void usb_camera_inputs_restore();
// The engine told the port types of inputs 4 and 5 as they stand (a factory reset changed them):
// the camera stopped for an input of another type, started for the one of type 1.
void usb_camera_inputs_apply();

// The streaming configuration of the media engine from the current settings.
void stream_video_cfg_send_current();
// The picture size and rate streamed: the custom words for the custom format, else the output's.
void output_stream_size(int32_t* width, int32_t* height, int32_t* rate);
// Tells the media engine to capture the USB camera of input 4 or 5.
void usb_camera_start(int input);
void usb_camera_stop(int input);
// The streaming bit rate (output_bitrate_set): the change's ticket, or why it was refused.
FormatChange stream_bitrate_set(int index);

// 104/33: the temperature in degrees Celsius. When the mixer does not answer the last reading
// stays (0 before any) and device_temperature_known tells whether there was one.
int device_temperature_read();
int device_temperature_get();
bool device_temperature_known();
void fan_auto_set(int on);
int fan_auto_get();
void fan_speed_set(int speed);
int fan_speed_get();
// Sets and saves the interface language; false (and the language as before) when the save failed.
bool ui_language_set(int lang);
int ui_language_get();
// Reads ADC channel 0 of the keypad board; step 0 answers 1, other steps whether the value is
// valid; 0 when the keypad board does not answer.
int adc_calibration_step(int step);
