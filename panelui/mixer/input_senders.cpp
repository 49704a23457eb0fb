#include "panelui/mixer/input_senders.h"

#include <cstdint>

#include "panelui/mixer/mixer_link.h"

void input_group_select_send(int pair) {
    link_request_a53(119, 75, static_cast<uint8_t>(pair), 0, 0);
}

void logo_enable_send(int on) {
    link_request_a53(146, 6, static_cast<uint8_t>(on), 0, 0);
}

void output_format_query() {
    link_send_a53(116, 1, 0, 0, 0);
}

void link_read_block9_request() {
    link_send_a53(241, 9, 0, 0, 0);
}
