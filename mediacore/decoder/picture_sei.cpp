/*
 * Moves SEI records from stream buffers into a map keyed by the picture pointer, then dumps and
 * destroys them. Collect takes a record over by detaching it; Release ends its life, or the
 * destructor does for pictures that were never released.
 */
#include "mediacore/decoder/picture_sei.h"

#include <stdexcept>

#include "mediacore/decoder/frame_checks.h"

namespace DECODER {

PictureSeiList::~PictureSeiList() {
    for (auto& entry : list_)
        for (AL_TSeiMetaData* record : entry.second)
            AL_MetaData_Destroy(&record->tMeta);
}

void PictureSeiList::Collect(AL_TBuffer* picture, int parsing_id) {
    auto* handles =
        reinterpret_cast<AL_THandleMetaData*>(AL_Buffer_GetMetaData(picture, AL_META_TYPE_HANDLE));
    if (!handles) return;
    // An id equal to the count would already read past the sections.
    if (parsing_id < 0 || parsing_id >= handles->numHandles)
        throw std::runtime_error("ParsingId is out of bounds");
    const AL_TDecMetaHandle& section = handles->pHandles[parsing_id];
    // A processed section is passed over quietly; of the other states only PROCESSING may go on.
    if (section.eState == AL_DEC_HANDLE_STATE_PROCESSED) return;
    if (section.eState != AL_DEC_HANDLE_STATE_PROCESSING)
        throw std::runtime_error("Input parsing error");
    if (!section.pHandle) throw std::runtime_error("pStream is not allocated");
    AL_TMetaData* sei = AL_Buffer_GetMetaData(section.pHandle, AL_META_TYPE_SEI);
    if (!sei) return;
    // Detached before it is listed, so the record has one owner and isn't destroyed along with the
    // stream buffer's metadata.
    AL_Buffer_RemoveMetaData(section.pHandle, sei);
    std::lock_guard<std::mutex> lock(mutex_);
    list_[picture].push_back(reinterpret_cast<AL_TSeiMetaData*>(sei));
}

void PictureSeiList::Release(AL_TBuffer* picture, std::ostream* companion, int picture_number) {
    std::vector<AL_TSeiMetaData*> records;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = list_.find(picture);
        if (found != list_.end()) {
            // Moving the records out and erasing the entry keeps file output outside the lock, and
            // a later use of the same buffer starts with an empty list.
            records = std::move(found->second);
            list_.erase(found);
        }
    }
    for (AL_TSeiMetaData* record : records) {
        if (companion && companion->good())
            for (int i = 0; i < record->numPayload; ++i) {
                const AL_TSeiMessage& m = record->payload[i];
                DumpSei(m.bPrefix, static_cast<int>(m.type), m.pData, static_cast<int>(m.size),
                        *companion, picture_number);
            }
        // Runs with or without a usable companion, so records don't pile up when nothing is
        // written.
        AL_MetaData_Destroy(&record->tMeta);
    }
}

size_t PictureSeiList::pictures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.size();
}

}  // namespace DECODER
