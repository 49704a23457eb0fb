// Meta-data records of the codec kit stand-in, attached to buffers by type.
//
// Each `*_Create` returns a record owned by the caller until it is added to a buffer (the buffer
// then owns it). Records are plain data; the kit fills them on its status thread before the buffer
// is delivered, readers look at them after.
#pragma once

#include <cstdint>

#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/kit_types.h"

// ---- stream sections (type 1) ----

enum AL_ESectionFlags : uint32_t {
    AL_SECTION_NO_FLAG = 0,
    AL_SECTION_SEI_PREFIX_FLAG = 0x1,
    AL_SECTION_CONFIG_FLAG = 0x2,  // parameter sets
    AL_SECTION_END_FRAME_FLAG = 0x4,
    AL_SECTION_APP_FILLER_FLAG = 0x20,
};

struct AL_TStreamSection {
    uint32_t uOffset;  // from the buffer start; a section may run past the end and wrap
    uint32_t uLength;
    uint32_t eFlags;
};

struct AL_TStreamMetaData {
    AL_TMetaData tMeta;
    AL_TStreamSection* pSections;
    uint16_t uMaxNumSection;
    uint16_t uNumSection;
    uint8_t uTemporalID;
};

AL_TStreamMetaData* AL_StreamMetaData_Create(uint16_t max_sections);
// The new section's index, or -1 when the record is full.
int AL_StreamMetaData_AddSection(AL_TStreamMetaData* meta, uint32_t offset, uint32_t length,
                                 uint32_t flags);
void AL_StreamMetaData_ClearAllSections(AL_TStreamMetaData* meta);

// ---- picture type (type 3) ----

enum AL_ESliceType : int {
    AL_SLICE_TYPE_B = 0,
    AL_SLICE_TYPE_P = 1,
    AL_SLICE_TYPE_I = 2,
    AL_SLICE_TYPE_GOLDEN = 3,
    AL_SLICE_TYPE_CONCEAL = 6,
    AL_SLICE_TYPE_SKIP = 7,
    AL_SLICE_TYPE_REPEAT = 8,
};

struct AL_TPictureMetaData {
    AL_TMetaData tMeta;
    AL_ESliceType eType;
    bool bSkipped;
};

AL_TPictureMetaData* AL_PictureMetaData_Create();

// ---- pixel map (type 0) ----

enum AL_EPlaneId : int {
    AL_PLANE_Y = 0,
    AL_PLANE_UV = 1,
    AL_PLANE_U = 2,
    AL_PLANE_V = 3,
    AL_PLANE_MAX_ENUM = 4,
};

struct AL_TPlane {
    int iChunkIdx;  // -1: the plane is absent
    int iOffset;    // from the chunk start
    int iPitch;
};

struct AL_TPixMapMetaData {
    AL_TMetaData tMeta;
    AL_TDimension tDim;
    AL_TPlane tPlanes[AL_PLANE_MAX_ENUM];
    TFourCC tFourCC;
};

AL_TPixMapMetaData* AL_PixMapMetaData_Create(AL_TDimension dim, TFourCC fourcc);

// ---- look-ahead (type 4) ----

struct AL_TLookAheadMetaData {
    AL_TMetaData tMeta;
    int32_t iPictureSize;     // bytes of the first-pass picture, -1 unknown
    int8_t iPercentIntra[5];  // intra share of five picture zones; zone 0 also the whole picture
    int32_t iSceneChange;     // 0 none, 1 this picture starts a scene, 2 the next one does
    int32_t iIPRatio;         // 1000ths
    int32_t iComplexity;
    int32_t iTargetLevel;
};

AL_TLookAheadMetaData* AL_LookAheadMetaData_Create();
void AL_LookAheadMetaData_Reset(AL_TLookAheadMetaData* meta);

// ---- rate control statistics (type 8) ----

struct AL_TRateCtrlMetaData {
    AL_TMetaData tMeta;
    uint32_t uModeFlags;  // bit 0 statistics present, bit 1 motion vectors present
    uint32_t uNumBytes;
    int16_t iMinQP;
    int16_t iMaxQP;
    uint32_t uNumSkip;
    uint32_t uNumIntra;
    AL_TBuffer* pMVBuf;  // not owned
};

AL_TRateCtrlMetaData* AL_RateCtrlMetaData_Create(AL_TDimension dim, int log2_cu_size, bool hevc);

// ---- QP-table sections (type 11) ----

struct AL_TQpTableEntry {
    int32_t iChunkIdx;
    int32_t iOffset;
};

struct AL_TQpTableMetaData {
    AL_TMetaData tMeta;
    AL_TQpTableEntry tEntries[3];  // B, P, I
};

AL_TQpTableMetaData* AL_QpTableMetaData_Create();
