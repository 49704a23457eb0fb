/*
 * Builds, copies and frees the decode engine's three record types and reads HDR values out of SEI
 * payloads. Each Create function stores a clone and a destroy function in the record's tMeta, so
 * code holding only an AL_TMetaData pointer can duplicate or free the whole record. Those
 * functions cast the pointer back to the full type, which relies on tMeta being the first member.
 * The Add functions fill a record within the capacity fixed at its creation.
 */
#include "platform/vcu/dec_meta.h"

#include <cstring>

#include "platform/vcu/nal_sei.h"

namespace {

// Adds the messages again one by one instead of copying the struct, because each pData must point
// into the copy's own byte store. The copy has the same capacities, so everything fits.
AL_TMetaData* clone_sei(AL_TMetaData* self) {
    auto* src = reinterpret_cast<AL_TSeiMetaData*>(self);
    AL_TSeiMetaData* copy = AL_SeiMetaData_Create(src->maxPayload, src->bufSize);
    for (int i = 0; i < src->numPayload; ++i) {
        const AL_TSeiMessage& m = src->payload[i];
        AL_SeiMetaData_AddPayload(copy, m.bPrefix, m.type, m.pData, m.size);
    }
    return &copy->tMeta;
}

bool destroy_sei(AL_TMetaData* self) {
    auto* m = reinterpret_cast<AL_TSeiMetaData*>(self);
    delete[] m->payload;
    delete[] m->pBuf;
    delete m;
    return true;
}

// Copies the pointers only: afterwards both records name the same stream buffers.
AL_TMetaData* clone_handles(AL_TMetaData* self) {
    auto* src = reinterpret_cast<AL_THandleMetaData*>(self);
    AL_THandleMetaData* copy = AL_HandleMetaData_Create(src->maxHandles);
    for (int i = 0; i < src->numHandles; ++i)
        AL_HandleMetaData_AddHandle(copy, src->pHandles[i].eState, src->pHandles[i].pHandle);
    return &copy->tMeta;
}

bool destroy_handles(AL_TMetaData* self) {
    auto* m = reinterpret_cast<AL_THandleMetaData*>(self);
    delete[] m->pHandles;
    delete m;
    return true;
}

AL_TMetaData* clone_hdr(AL_TMetaData* self) {
    // The copy constructor carries over tMeta with its clone and destroy pointers, so the copy
    // needs no further setup.
    auto* copy = new AL_THDRMetaData(*reinterpret_cast<AL_THDRMetaData*>(self));
    return &copy->tMeta;
}

bool destroy_hdr(AL_TMetaData* self) {
    delete reinterpret_cast<AL_THDRMetaData*>(self);
    return true;
}

}  // namespace

AL_TSeiMetaData* AL_SeiMetaData_Create(uint8_t max_messages, uint32_t max_bytes) {
    auto* m = new AL_TSeiMetaData();
    m->tMeta = {AL_META_TYPE_SEI, clone_sei, destroy_sei};
    // A capacity of 0 still allocates one element, but maxPayload stays 0, so no message can be
    // added.
    m->payload = new AL_TSeiMessage[max_messages ? max_messages : 1]();
    m->maxPayload = max_messages;
    m->pBuf = new uint8_t[max_bytes ? max_bytes : 1]();
    m->bufSize = max_bytes;
    return m;
}

bool AL_SeiMetaData_AddPayload(AL_TSeiMetaData* m, bool prefix, uint32_t type, const uint8_t* data,
                               uint32_t size) {
    // bufUsed never exceeds bufSize, so the subtraction cannot wrap, while a sum with a huge size
    // could. With 90 of 100 bytes used, a message of 10 fits and one of 11 is refused.
    if (!m || m->numPayload >= m->maxPayload || size > m->bufSize - m->bufUsed) return false;
    uint8_t* at = m->pBuf + m->bufUsed;
    if (size) std::memcpy(at, data, size);
    m->bufUsed += size;
    // pData points at the stored copy, so the caller's bytes need not outlive the call.
    m->payload[m->numPayload++] = {prefix, type, at, size};
    return true;
}

AL_TSeiMetaData* AL_SeiMetaData_FromUnit(const uint8_t* data, size_t size, bool hevc,
                                         const std::function<void(const SeiMessage&)>& each) {
    constexpr uint8_t kMaxMessages = 64;
    AL_TSeiMetaData* record = nullptr;
    // The record is created at the first message, so a unit without messages allocates nothing.
    // The caller owns the result.
    for_each_sei(data, size, hevc, [&](const SeiMessage& message) {
        if (each) each(message);
        // Payloads are never longer than the unit that carries them.
        if (!record) record = AL_SeiMetaData_Create(kMaxMessages, static_cast<uint32_t>(size));
        AL_SeiMetaData_AddPayload(record, message.prefix,
                                  static_cast<uint32_t>(message.payload_type), message.payload,
                                  static_cast<uint32_t>(message.payload_size));
    });
    return record;
}

AL_THandleMetaData* AL_HandleMetaData_Create(uint16_t max_handles) {
    auto* m = new AL_THandleMetaData();
    m->tMeta = {AL_META_TYPE_HANDLE, clone_handles, destroy_handles};
    m->pHandles = new AL_TDecMetaHandle[max_handles ? max_handles : 1]();
    m->maxHandles = max_handles;
    return m;
}

int AL_HandleMetaData_AddHandle(AL_THandleMetaData* m, int state, AL_TBuffer* stream) {
    if (!m || m->numHandles >= m->maxHandles) return -1;
    m->pHandles[m->numHandles] = {state, stream};
    return m->numHandles++;
}

AL_THDRMetaData* AL_HDRMetaData_Create() {
    auto* m = new AL_THDRMetaData();
    m->tMeta = {AL_META_TYPE_HDR, clone_hdr, destroy_hdr};
    // The record starts zeroed, so the three codes are set to 2, unspecified, explicitly.
    m->eColourDescription = 2;
    m->eTransferCharacteristics = 2;
    m->eColourMatrixCoeffs = 2;
    return m;
}

namespace {

uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t be32(const uint8_t* p) {
    // The bytes are widened before shifting: as an int, a first byte of 0x80 or more would
    // overflow at 24 bits.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

bool AL_HDRSEIs_Read(uint32_t payload_type, const uint8_t* payload, uint32_t size,
                     AL_THDRSEIs* hdr) {
    if (!hdr || !payload) return false;
    if (payload_type == 137 && size >= 24) {
        AL_TMasteringDisplayColourVolume& m = hdr->tMDCV;
        for (int c = 0; c < 3; ++c) {
            // Each primary takes four bytes, x then y, so the third sits at 8 and 10 and the white
            // point follows at 12. The bytes 0x33 0xC2 read as 13250.
            m.display_primaries_x[c] = be16(payload + 4 * c);
            m.display_primaries_y[c] = be16(payload + 4 * c + 2);
        }
        m.white_point_x = be16(payload + 12);
        m.white_point_y = be16(payload + 14);
        m.max_display_mastering_luminance = be32(payload + 16);
        m.min_display_mastering_luminance = be32(payload + 20);
        hdr->bHasMDCV = true;
        return true;
    }
    if (payload_type == 144 && size >= 4) {
        hdr->tCLL.max_content_light_level = be16(payload);
        hdr->tCLL.max_pic_average_light_level = be16(payload + 2);
        hdr->bHasCLL = true;
        return true;
    }
    return false;
}

// Copies field by field and leaves out tMeta, so `dst` keeps its own record header.
void AL_HDRMetaData_Copy(const AL_THDRMetaData* src, AL_THDRMetaData* dst) {
    if (!src || !dst) return;
    dst->eColourDescription = src->eColourDescription;
    dst->eTransferCharacteristics = src->eTransferCharacteristics;
    dst->eColourMatrixCoeffs = src->eColourMatrixCoeffs;
    dst->tHDRSEIs = src->tHDRSEIs;
}
