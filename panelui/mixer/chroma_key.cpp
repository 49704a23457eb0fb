/*
 * Keeps the chroma key parameters in the user settings and sends the whole block to the mixer
 * after each change. Every setter stores its fields and then calls chroma_key_send, which fixes
 * the edge smoothing, prints the values, builds the block and sends it. There is no partial
 * update, so each message carries all the current fields.
 */
#include "panelui/mixer/chroma_key.h"

#include <cstdio>

#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/user_setting.h"

namespace {

ChromaKeyBlock& key() {
    return settings_get()->chroma_key;
}

// Low byte first: the default range 9828 is 0x2664 and becomes 0x64, 0x26.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// Byte 0 is the switch, 1-3 the reference colour, 4-7 the picker position, 8-10 the picker colour,
// 11-16 the three 16-bit parameters and 17 the sum.
void chroma_key_block_build(uint8_t block[kChromaBlockPayload]) {
    const ChromaKeyBlock& c = key();
    block[0] = c.on;
    for (int i = 0; i < 3; ++i) {
        block[1 + i] = c.reference_rgb[i];
        block[8 + i] = c.picker_rgb[i];
    }
    put16(block + 4, c.picker_x);
    put16(block + 6, c.picker_y);
    put16(block + 11, c.edge_smoothing);
    put16(block + 13, c.range);
    put16(block + 15, c.spill);
    uint32_t sum = 0;
    // Adds bytes 0-16 and leaves out the sum's own place. With the default fields, edge smoothing
    // 42599 and the picker at 960, 540, the total is 1280, whose low byte is 0.
    for (size_t i = 0; i + 1 < kChromaBlockPayload; ++i)
        sum += block[i];
    block[kChromaBlockPayload - 1] = static_cast<uint8_t>(sum);
}

void chroma_key_send() {
    ChromaKeyBlock& c = key();
    // Has to come before the block is built. It also overwrites the stored field, so
    // chroma_edge_smooth_get returns 42599 after any send.
    c.edge_smoothing = kChromaEdgeSmoothSent;
    std::printf("\r\nwrite chroma key on off =%d\r\n", c.on);
    std::printf("picker pos x=%d, y=%d\r\n", c.picker_x, c.picker_y);
    std::printf("refer red =%d,green =%d,blue =%d\r\n", c.reference_rgb[0], c.reference_rgb[1],
                c.reference_rgb[2]);
    std::printf("pikcer red =%d,green =%d,blue =%d\r\n", c.picker_rgb[0], c.picker_rgb[1],
                c.picker_rgb[2]);
    std::printf("edgeSmooth =%d,range=%d,spill=%d\r\n", c.edge_smoothing, c.range, c.spill);
    uint8_t block[kChromaBlockPayload];
    chroma_key_block_build(block);
    link_send_payload_a53(240, 180, 0, kChromaBlockPayload, 0, block, kChromaBlockPayload);
}

void chroma_key_query() {
    link_request_a53(241, 180, 0, 0, 0);
}

void chroma_key_enable_set(int on) {
    key().on = static_cast<uint8_t>(on);
    chroma_key_send();
}

bool chroma_key_enable_get() {
    return key().on != 0;
}

uint32_t chroma_refer_color_word() {
    const ChromaKeyBlock& c = key();
    // Packs the colour as 0xRRGGBB, so pure green gives 0x00FF00.
    return static_cast<uint32_t>(c.reference_rgb[0]) << 16 |
           static_cast<uint32_t>(c.reference_rgb[1]) << 8 | c.reference_rgb[2];
}

void chroma_refer_from_picker() {
    ChromaKeyBlock& c = key();
    // Takes the picker colour already in the settings; nothing is sampled here.
    for (int i = 0; i < 3; ++i)
        c.reference_rgb[i] = c.picker_rgb[i];
    chroma_key_send();
}

void chroma_picker_pos_set(int x, int y) {
    key().picker_x = static_cast<uint16_t>(x);
    key().picker_y = static_cast<uint16_t>(y);
    chroma_key_send();
}

void chroma_picker_center() {
    chroma_picker_pos_set(settings_output_width() / 2, settings_output_height() / 2);
}

void SetChromaKeyEdgeSmooth(int v) {
    std::printf("--%s--%d,%x\r\n", __func__, v, v);
    key().edge_smoothing = static_cast<uint16_t>(v);
    chroma_key_send();
}

void chroma_refer_color_set(int red, int green, int blue) {
    key().reference_rgb[0] = static_cast<uint8_t>(red);
    key().reference_rgb[1] = static_cast<uint8_t>(green);
    key().reference_rgb[2] = static_cast<uint8_t>(blue);
    chroma_key_send();
}

void chroma_refer_color_get(int* red, int* green, int* blue) {
    const auto& c = key();
    if (red) *red = c.reference_rgb[0];
    if (green) *green = c.reference_rgb[1];
    if (blue) *blue = c.reference_rgb[2];
}

void chroma_range_set(int v) {
    key().range = static_cast<uint16_t>(v);
    chroma_key_send();
}

int chroma_range_get() {
    return key().range;
}

void chroma_spill_set(int v) {
    key().spill = static_cast<uint16_t>(v);
    chroma_key_send();
}

int chroma_spill_get() {
    return key().spill;
}

int chroma_edge_smooth_get() {
    return key().edge_smoothing;
}

void chroma_key_reset() {
    ChromaKeyBlock& c = key();
    c.on = 0;
    const uint8_t green[3] = {0, 255, 0};
    for (int i = 0; i < 3; ++i)
        c.reference_rgb[i] = c.picker_rgb[i] = green[i];
    // This zero lasts only until the send at the end of the reset, which stores 42599.
    c.edge_smoothing = 0;
    c.range = kChromaRangeDefault;
    c.spill = kChromaSpillDefault;
    // Comes last because it stores the position and also sends, so the whole reset goes out as one
    // block.
    chroma_picker_center();
}
