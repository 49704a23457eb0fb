// Meta-data records of the decode engine: the SEI messages parsed from a stream buffer, the stream
// buffers a picture was parsed from, and a picture's HDR metadata.
//
// Ownership as for every record (kit_meta.h): the creator owns it until it is added to a buffer.
// A handle record does not own the stream buffers it names; the engine keeps them referenced
// while the record is on the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/kit_encoder.h"

// ---- SEI messages (type 5) ----

struct AL_TSeiMessage {
    bool bPrefix;
    uint32_t type;
    uint8_t* pData;  // inside the record's byte store
    uint32_t size;
};

struct AL_TSeiMetaData {
    AL_TMetaData tMeta;
    AL_TSeiMessage* payload;
    uint8_t maxPayload;
    uint8_t numPayload;
    uint8_t* pBuf;
    uint32_t bufSize;
    uint32_t bufUsed;
};

AL_TSeiMetaData* AL_SeiMetaData_Create(uint8_t max_messages, uint32_t max_bytes);
// False (nothing added) when the record has no room for the message or its bytes.
bool AL_SeiMetaData_AddPayload(AL_TSeiMetaData* meta, bool prefix, uint32_t type,
                               const uint8_t* data, uint32_t size);

struct SeiMessage;
// The SEI messages of an Annex B unit in one record (null when it has none); `each` also sees
// every message as it is found. Messages beyond the record's room are left out of it.
AL_TSeiMetaData* AL_SeiMetaData_FromUnit(const uint8_t* data, size_t size, bool hevc,
                                         const std::function<void(const SeiMessage&)>& each);

// ---- stream buffers of a parsed picture (type 6) ----

enum AL_EDecHandleState : int {
    AL_DEC_HANDLE_STATE_PROCESSING = 1,  // the picture's data came from this stream buffer
    AL_DEC_HANDLE_STATE_PROCESSED = 3,   // used up before the picture: nothing to take from it
};

struct AL_TDecMetaHandle {
    int eState;
    AL_TBuffer* pHandle;  // the stream buffer; not owned
};

struct AL_THandleMetaData {
    AL_TMetaData tMeta;
    AL_TDecMetaHandle* pHandles;
    uint16_t maxHandles;
    uint16_t numHandles;
};

AL_THandleMetaData* AL_HandleMetaData_Create(uint16_t max_handles);
// The new entry's index, or -1 when the record is full.
int AL_HandleMetaData_AddHandle(AL_THandleMetaData* meta, int state, AL_TBuffer* stream);

// ---- HDR metadata of a picture (type 7) ----

struct AL_THDRMetaData {
    AL_TMetaData tMeta;
    int32_t eColourDescription;  // colour primaries code of the stream's VUI (2: unspecified)
    int32_t eTransferCharacteristics;
    int32_t eColourMatrixCoeffs;
    AL_THDRSEIs tHDRSEIs;
};

AL_THDRMetaData* AL_HDRMetaData_Create();
// Reads an SEI message's payload into `hdr` when it is an HDR block: mastering display colour
// volume (type 137, 24 bytes: G, B, R primaries, white point, maximum and minimum luminance) or
// content light level (type 144, 4 bytes), big-endian as in the stream. False, `hdr` untouched,
// for other types or a payload too short for its block.
bool AL_HDRSEIs_Read(uint32_t payload_type, const uint8_t* payload, uint32_t size,
                     AL_THDRSEIs* hdr);
// Copies the colour description and the SEI blocks of `src` into `dst`.
void AL_HDRMetaData_Copy(const AL_THDRMetaData* src, AL_THDRMetaData* dst);
