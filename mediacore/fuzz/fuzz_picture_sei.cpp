// An arbitrary access unit's SEI messages as the decode engine collects them for a picture (HDR
// blocks read from them), then
// the per-picture list's numbered dump: every message found is in the record (up to its room)
// with its bytes inside the unit's size, and the dump and release run clean.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "mediacore/decoder/picture_sei.h"
#include "platform/vcu/dec_meta.h"
#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/nal_sei.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool hevc = data[0] & 1;
    size_t found = 0;
    AL_TSeiMetaData* sei =
        AL_SeiMetaData_FromUnit(data + 1, size - 1, hevc, [&found](const SeiMessage&) { ++found; });
    if ((found == 0) != (sei == nullptr)) abort();
    AL_TBuffer* stream = AL_Buffer_Create(AL_GetDefaultAllocator(), nullptr);
    AL_TBuffer* picture = AL_Buffer_Create(AL_GetDefaultAllocator(), nullptr);
    if (sei) {
        if (sei->numPayload != (found < sei->maxPayload ? found : sei->maxPayload)) abort();
        if (sei->bufUsed > size) abort();
        AL_Buffer_AddMetaData(stream, &sei->tMeta);
    }
    AL_THandleMetaData* handles = AL_HandleMetaData_Create(1);
    AL_HandleMetaData_AddHandle(handles, AL_DEC_HANDLE_STATE_PROCESSING, stream);
    AL_Buffer_AddMetaData(picture, &handles->tMeta);
    {
        DECODER::PictureSeiList list;
        list.Collect(picture, 0);
        std::ostringstream companion;
        list.Release(picture, &companion, 0);
    }
    AL_Buffer_Destroy(picture);
    AL_Buffer_Destroy(stream);
    return 0;
}
