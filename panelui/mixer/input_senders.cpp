/*
 * Wraps single mixer commands for input, logo and output format, and tells the mixer the stored
 * format of output 0.
 */
#include "panelui/mixer/input_senders.h"

#include <cstdint>

#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

void input_group_select_send(int pair) {
    link_request_a53(119, 75, static_cast<uint8_t>(pair), 0, 0);
}

void logo_enable_send(int on) {
    link_request_a53(146, 6, static_cast<uint8_t>(on), 0, 0);
}

void output_format_query() {
    link_send_a53(116, 1, 0, 0, 0);
}

void output_format_send(int id) {
    link_send_a53(116, 0, 0, static_cast<uint8_t>(id), 0);
}

void custom_format_words_send(const CustomFormatWords& words) {
    const uint32_t values[3] = {words.width, words.height, words.rate};
    // Index 0 is width, 1 height and 2 rate, each sent as low then high byte: 1920 goes out as
    // 0x80, 0x07.
    for (uint8_t k = 0; k < 3; ++k)
        link_send_a53(116, 22, k, static_cast<uint8_t>(values[k]),
                      static_cast<uint8_t>(values[k] >> 8));
    link_send_a53(116, 22, 3, 0, 0);
}

void output_format_tell_mixer() {
    const int id = settings_get()->outputs[0].format_id;
    // A custom id says nothing about size or rate, so those words go ahead of it.
    if (id == kFormatCustom) custom_format_words_send(*custom_format_get());
    output_format_send(id);
}

void link_read_block9_request() {
    link_send_a53(241, 9, 0, 0, 0);
}
