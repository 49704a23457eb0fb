/*
 * Creates, copies and destroys the meta-data records that travel with buffers. Each record starts
 * with an AL_TMetaData header holding its type and two function pointers, so a holder can clone or
 * destroy it without knowing its real type. Records without storage of their own share the plain
 * templates, while the stream record has its own pair because it owns a section array.
 */
#include "platform/vcu/kit_meta.h"

#include <cstring>
#include <new>

namespace {

// Plain records: clone copies the bytes, destroy frees them.
template <typename T>
AL_TMetaData* clone_plain(AL_TMetaData* self) {
    // The cast relies on tMeta being the first member of T. The copy is shallow: a pointer such as
    // pMVBuf ends up shared by both records.
    T* copy = new T(*reinterpret_cast<T*>(self));
    return &copy->tMeta;
}

template <typename T>
bool destroy_plain(AL_TMetaData* self) {
    // Deleting through T matters, as the header alone has neither the size nor the type that was
    // allocated.
    delete reinterpret_cast<T*>(self);
    return true;
}

template <typename T>
T* create_plain(AL_EMetaType type) {
    // The parentheses zero every field, so a creator sets only those whose start value is not
    // zero.
    T* m = new T();
    m->tMeta = {type, clone_plain<T>, destroy_plain<T>};
    return m;
}

// The copy gets its own section array with the same capacity, so either record can be destroyed or
// extended without touching the other.
AL_TMetaData* clone_stream(AL_TMetaData* self) {
    auto* src = reinterpret_cast<AL_TStreamMetaData*>(self);
    AL_TStreamMetaData* copy = AL_StreamMetaData_Create(src->uMaxNumSection);
    std::memcpy(copy->pSections, src->pSections, sizeof(AL_TStreamSection) * src->uNumSection);
    copy->uNumSection = src->uNumSection;
    copy->uTemporalID = src->uTemporalID;
    return &copy->tMeta;
}

bool destroy_stream(AL_TMetaData* self) {
    auto* m = reinterpret_cast<AL_TStreamMetaData*>(self);
    delete[] m->pSections;
    delete m;
    return true;
}

}  // namespace

AL_TStreamMetaData* AL_StreamMetaData_Create(uint16_t max_sections) {
    auto* m = new AL_TStreamMetaData();
    m->tMeta = {AL_META_TYPE_STREAM, clone_stream, destroy_stream};
    // A capacity of 0 still allocates one element, but uMaxNumSection stays 0, so AddSection
    // refuses every section.
    m->pSections = new AL_TStreamSection[max_sections ? max_sections : 1]();
    m->uMaxNumSection = max_sections;
    return m;
}

int AL_StreamMetaData_AddSection(AL_TStreamMetaData* m, uint32_t offset, uint32_t length,
                                 uint32_t flags) {
    if (!m || m->uNumSection >= m->uMaxNumSection) return -1;
    m->pSections[m->uNumSection] = {offset, length, flags};
    // Returns the count before the increment, which is the index just filled: 0 for the first
    // section.
    return m->uNumSection++;
}

// Only the count is reset; the array and its capacity stay for reuse.
void AL_StreamMetaData_ClearAllSections(AL_TStreamMetaData* m) {
    if (m) m->uNumSection = 0;
}

AL_TPictureMetaData* AL_PictureMetaData_Create() {
    auto* m = create_plain<AL_TPictureMetaData>(AL_META_TYPE_PICTURE);
    // The zeroed value would mean a B slice.
    m->eType = AL_SLICE_TYPE_I;
    return m;
}

AL_TPixMapMetaData* AL_PixMapMetaData_Create(AL_TDimension dim, TFourCC fourcc) {
    auto* m = create_plain<AL_TPixMapMetaData>(AL_META_TYPE_PIXMAP);
    m->tDim = dim;
    m->tFourCC = fourcc;
    // Absence needs -1 because 0 is a valid chunk index.
    for (AL_TPlane& p : m->tPlanes)
        p = {-1, 0, 0};
    return m;
}

AL_TLookAheadMetaData* AL_LookAheadMetaData_Create() {
    auto* m = create_plain<AL_TLookAheadMetaData>(AL_META_TYPE_LOOKAHEAD);
    AL_LookAheadMetaData_Reset(m);
    return m;
}

void AL_LookAheadMetaData_Reset(AL_TLookAheadMetaData* m) {
    if (!m) return;
    m->iPictureSize = -1;
    for (int8_t& p : m->iPercentIntra)
        p = -1;
    m->iSceneChange = 0;
    // Ratios are in 1000ths, so 1000 is the neutral 1.0.
    m->iIPRatio = 1000;
    m->iComplexity = 1000;
    m->iTargetLevel = -1;
}

// The arguments are ignored: the record has a fixed size and starts with no mode flag set.
AL_TRateCtrlMetaData* AL_RateCtrlMetaData_Create(AL_TDimension, int, bool) {
    return create_plain<AL_TRateCtrlMetaData>(AL_META_TYPE_RATECTRL);
}

AL_TQpTableMetaData* AL_QpTableMetaData_Create() {
    auto* m = create_plain<AL_TQpTableMetaData>(AL_META_TYPE_QPTABLE);
    for (AL_TQpTableEntry& e : m->tEntries)
        e = {0, 0};
    return m;
}
