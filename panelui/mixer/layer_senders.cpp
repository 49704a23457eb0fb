/*
 * Turns the preset layers' stored state into mixer frames and asks the mixer for its layer states.
 * The setters follow one path: change the working copy, send the alphas and, for PIP changes, the
 * geometry of both layers, then call layer_apply_change. A send reads the stored state at the
 * moment of the call, so a change must be written before it. The queries run the other way and
 * leave their answers to the link handler.
 */
#include "panelui/mixer/layer_senders.h"

#include <cstdint>
#include <cstdio>

#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"

namespace {

// Writes the low byte first: 1920 (0x0780) becomes 80 07. The caller must leave two bytes at p.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void both_layers_on() {
    ViewSave* v = view_working_copy_get();
    v->layer_alpha[0] = kLayerOn;
    v->layer_alpha[1] = kLayerOn;
}

void send_states_and_geometry() {
    layer_states_send();
    layer_geometry_send(0);
    layer_geometry_send(1);
}

}  // namespace

void layer_geometry_send(int l) {
    if (l < 0 || l > 1) {
        std::printf("Error: Layer %d is NULL\n", l);
        return;
    }
    const LayerState* s = pst_layer_state(l);
    // Bytes 0-18 are filled below; 19-28 stay zero, and byte 29 is left for the sum that
    // link_send_payload_a53 writes.
    uint8_t b[kLayerGeometryPayload] = {};
    // The cast wraps modulo 65536, so a position of -2 would leave as FE FF.
    put16(b + 0, static_cast<uint16_t>(s->crop_x));
    put16(b + 2, static_cast<uint16_t>(s->crop_y));
    put16(b + 4, s->crop_width);
    put16(b + 6, s->crop_height);
    put16(b + 8, static_cast<uint16_t>(s->scale_x));
    put16(b + 10, static_cast<uint16_t>(s->scale_y));
    put16(b + 12, s->scale_width);
    put16(b + 14, s->scale_height);
    b[16] = s->freeze;
    b[17] = s->hflip;
    b[18] = s->source;
    std::printf("Layer %d address in UI_write_pip_cfg_cmd: %p\n", l, static_cast<const void*>(s));
    std::printf("Layer %d: Crop: posX=%d, posY=%d, sizeX=%d, sizeY=%d\n", l, s->crop_x, s->crop_y,
                s->crop_width, s->crop_height);
    std::printf("Layer %d: Scale: posX=%d, posY=%d, sizeX=%d, sizeY=%d\n", l, s->scale_x,
                s->scale_y, s->scale_width, s->scale_height);
    std::printf("Layer %d: Freeze: %d, HorizontalFlip: %d, InputPort: %d\n", l, s->freeze, s->hflip,
                s->source);
    std::printf("Buffer contents:");
    for (int i = 0; i <= 18; ++i)
        std::printf("buffer[%d] = 0x%02X (%d)\n", i, b[i], b[i]);
    link_send_payload_a53(240, 1, static_cast<uint8_t>(l), kLayerGeometryPayload, 0, b,
                          kLayerGeometryPayload);
}

void UI_write_pip_cfg_cmd(int l) {
    layer_geometry_send(l);
}

void layer_states_send() {
    const ViewSave* v = view_working_copy_get();
    // The fifth byte is the place of the sum, which overwrites this 0 on sending.
    uint8_t b[kLayerStatesPayload] = {v->layer_alpha[0], v->layer_alpha[1], v->layer_alpha_pos[0],
                                      v->layer_alpha_pos[1], 0};
    link_send_payload_a53(240, 2, 0, kLayerStatesPayload, 0, b, kLayerStatesPayload);
}

void pst_layer_input_send(int l, int input) {
    link_send_a53(117, 2, static_cast<uint8_t>(l), static_cast<uint8_t>(input), 0);
}

void pgm_layer_input_send(int l, int input) {
    link_send_a53(117, 2, static_cast<uint8_t>(l), static_cast<uint8_t>(input), 1);
}

void pst_layer_enable_set(int l, int on) {
    // An l other than 0 means layer 1, so the index stays 0 or 1.
    view_working_copy_get()->layer_alpha[l == 0 ? 0 : 1] = on ? kLayerOn : 0;
    layer_states_send();
    layer_apply_change();
}

void pip_full_main(int keep_window) {
    ViewSave* v = view_working_copy_get();
    if (!keep_window) {
        LayerState& s = v->layers[0];
        s.scale_x = 0;
        s.scale_y = 0;
        s.scale_width = settings_output_width();
        s.scale_height = settings_output_height();
    }
    v->layer_alpha[0] = kLayerOn;
    v->layer_alpha[1] = keep_window ? kLayerOn : 0;
    send_states_and_geometry();
    layer_apply_change();
}

void pip_mode_set(int mode) {
    ViewSave* v = view_working_copy_get();
    v->pip_mode = static_cast<uint8_t>(mode);
    if (mode != 0)
        getPipLayerScale(mode, &v->layers[0], &v->layers[1]);
    else
        pip_full_main(0);
    // In mode 0 pip_full_main has just switched layer 1 off, so both layers are turned on after
    // that branch, not before it.
    v->pip_on = 1;
    both_layers_on();
    send_states_and_geometry();
    layer_apply_change();
    layer_apply_change();
}

void pip_enable_set(int on) {
    ViewSave* v = view_working_copy_get();
    if (on) {
        v->pip_on = 1;
        both_layers_on();
        send_states_and_geometry();
        layer_apply_change();
        return;
    }
    // pip_mode is left alone, so the layout number survives, although layer 0's window is
    // overwritten with the full output size.
    v->pip_on = 0;
    pip_full_main(0);
}

void layer_states_query() {
    // Each request waits for its answer. With a silent mixer the first can take 3000 ms; the link
    // is then down and the other three take 200 ms each, about 3600 ms in all.
    for (uint8_t l = 0; l < 2; ++l) {
        link_request_a53(241, 0, l, 0, 0);
        link_request_a53(241, 6, l, 0, 0);
    }
}

void layer_state_query(int pst, int l) {
    link_request_a53(241, pst ? 0 : 6, static_cast<uint8_t>(l & 1), 0, 0);
}
