// External QP tables (QP control mode LOAD_QP): one table of per-block QP bytes per picture, read
// from hexadecimal text files in a folder.
//
// File: "QP_<picture>.hex" in the folder, else "QPs.hex" (one file for every picture). Lines are
// two hexadecimal digits each (further characters ignored), one per block (largest coding unit) in
// raster order. Leading lines that are empty or begin with "#" or "//" are comments. A file either
// holds one table, or sections "[I]", "[P]", "[B]", each with one table for pictures of that type.
// Sections go to the buffer's QP-table meta-data (type 11): I into the first chunk, P and B into
// two further chunks named "qp-ext" that the first section adds.
//
// Table layout: the block bytes start at byte 64 of a chunk; bytes from 48 on (the block count
// rounded up to 128 of them) are cleared first. The buffer must hold them.
//
// Runs on the encode thread with a table buffer of the layer's QP-table pool; nothing is kept
// between calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/kit_errors.h"

constexpr int kQpTableHeaderSize = 64;  // the block bytes start here
constexpr int kQpTableClearFrom = 48;

// Result: AL_SUCCESS, AL_ERR_CANNOT_OPEN_FILE (no file), AL_ERR_QPLOAD_DATA (a bad line, or a
// table that does not fit the buffer) or AL_ERR_QPLOAD_NOT_ENOUGH_DATA (the file ends early).
// Nothing happens unless the low two bits of `qpCtrlMode` are 1 (LOAD_QP).
AL_ERR LoadQpTableFile(int qpCtrlMode, int16_t lcuColumns, int16_t lcuRows,
                       const std::string& folder, int picture, AL_TBuffer* table);
