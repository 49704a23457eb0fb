// The chroma key: its parameters live in UserSetting and go to the mixer as one 18-byte block
// (240/180) after every change.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kChromaBlockPayload = 18;
// The mixer is always sent this edge smoothing.
constexpr uint16_t kChromaEdgeSmoothSent = 42599;
constexpr uint16_t kChromaRangeDefault = 9828;
constexpr uint16_t kChromaSpillDefault = 9828;

// The block (17 bytes and their sum) of the current fields.
void chroma_key_block_build(uint8_t block[kChromaBlockPayload]);
// Edge smoothing := 42599, then the block is printed and sent.
void chroma_key_send();
void chroma_key_query();
void chroma_key_enable_set(int on);
bool chroma_key_enable_get();
uint32_t chroma_refer_color_word();
void chroma_refer_from_picker();
void chroma_picker_pos_set(int x, int y);
// The picker to the centre of the output, then sent.
void chroma_picker_center();
void chroma_range_set(int v);
int chroma_range_get();
void chroma_spill_set(int v);
int chroma_spill_get();
int chroma_edge_smooth_get();
// Stores v and sends; the send itself then stores 42599, so the mixer never sees v.
void SetChromaKeyEdgeSmooth(int v);
// The reference colour: set (then sent) and read.
void chroma_refer_color_set(int red, int green, int blue);
void chroma_refer_color_get(int* red, int* green, int* blue);
// Every field to its default (picker at the output's centre), then sent.
void chroma_key_reset();
