// Regions of interest (QP control mode ROI_QP): rectangles with a quality, read per picture from a
// text file, turned into a table of per-block QP deltas over a background quality, each rectangle
// with a smoothed one-block border.
//
// ROI file: a frame header line holds "frame" and the picture number, and may hold
// "BkgQuality=<quality>", "Order=<INCOMING_ORDER|QUALITY_ORDER>" and "RoiDisable". The lines after
// it up to the next header are regions "X:Y,WxH,Quality" in pixels. A quality is a signed delta
// or HIGH_QUALITY (-5), MEDIUM_QUALITY (0), LOW_QUALITY (5), NO_QUALITY (31), INTRA_QUALITY (64,
// force intra). The file is read again for every picture; a picture without a header keeps the
// regions, background and order of the last header that matched.
//
// Table bytes, one per block (largest coding unit) in raster order: bits 0-5 the delta (6-bit two's
// complement), bit 6 force intra.
//
// Ownership and threads: one `RoiContext` per layer, owned by the encoder sink (create and destroy
// below), used only on the encode thread. Text errors that leave no value to read raise
// std::runtime_error naming the line; the caller ends the run with them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcu/enc_settings.h"
#include "platform/vcu/kit_errors.h"

constexpr int kRoiHighQuality = -5;
constexpr int kRoiMediumQuality = 0;
constexpr int kRoiLowQuality = 5;
constexpr int kRoiNoQuality = 31;
constexpr int kRoiIntraQuality = 64;

enum RoiOrder : int32_t { kRoiIncomingOrder = 0, kRoiQualityOrder = 1 };

struct RoiNode {
    RoiNode* prev = nullptr;
    RoiNode* next = nullptr;
    int32_t x = 0;  // blocks
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int16_t quality = 0;  // the 6-bit delta, or 64 for intra
};

struct RoiContext {
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    int16_t columns = 0;  // blocks
    int16_t rows = 0;
    int32_t blocks = 0;
    uint8_t log2LcuSize = 0;
    int8_t minDelta = -32;
    int8_t maxDelta = 31;
    int32_t backgroundQuality = kRoiMediumQuality;
    int32_t order = kRoiQualityOrder;
    RoiNode* first = nullptr;
    RoiNode* last = nullptr;
};

// Null when memory runs out or the picture does not make a block grid of 16-bit size.
RoiContext* CreateRoiContext(int32_t width, int32_t height, AL_EProfile profile,
                             uint8_t log2LcuSize, int32_t backgroundQuality, int32_t order);
void DestroyRoiContext(RoiContext* ctx);
void ClearRois(RoiContext* ctx);

// Adds a region (pixels); 1 when added, 0 when it starts outside the picture, has a negative
// position or size, or memory ran out.
int AddRoi(RoiContext* ctx, int32_t x, int32_t y, int32_t width, int32_t height, int32_t quality);

// Fills `blocks` bytes of `table` (one QP entry, one byte per block) from the background and the
// regions, later regions over earlier ones.
void FillRoiQpTable(RoiContext* ctx, int qpEntriesPerBlock, int bytesPerBlock, uint8_t* table);

// Reads the regions of `picture` from the file and fills the table: AL_SUCCESS,
// AL_ERR_CANNOT_OPEN_FILE, or AL_ERR_ROI_DISABLE (the table stays cleared).
AL_ERR ReadRoiFile(RoiContext* ctx, const std::string& fileName, uint8_t* table, int picture);

// Clears the table (the block count rounded up to 128 bytes: `table` must hold them, and the
// grid must be the context's), then
// ReadRoiFile. `table` is the first block byte (byte 64 of the QP-table buffer's first chunk).
AL_ERR LoadRoiQpTable(RoiContext* ctx, const std::string& fileName, int16_t columns, int16_t rows,
                      int picture, uint8_t* table);

// The quality after `position` of `line` (skipping tabs, '=' and blanks).
int32_t ParseRoiQuality(const std::string& line, size_t position);
