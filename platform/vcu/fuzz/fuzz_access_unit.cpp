// Cuts arbitrary encoder output into an access unit and writes it into a circular stream buffer:
// the delimiter comes first with its own length, no section has that length again, and the
// sections read back in order give exactly the unit's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/vcu/access_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool hevc = data[0] & 1;
    const int slice_type = data[1] % 3;
    const size_t buffer_size = 16 + data[2] * 8;
    static vcu::ParamSetCache cache;
    const vcu::AccessUnit au = vcu::build_access_unit(hevc, data + 3, size - 3, slice_type, cache);
    const uint32_t delimiter = hevc ? vcu::kHevcDelimiterSize : vcu::kAvcDelimiterSize;
    size_t total = 0;
    for (size_t i = 0; i < au.sections.size(); ++i) {
        if ((i == 0) != (au.sections[i].length == delimiter)) abort();
        total += au.sections[i].length;
    }
    if (total != au.bytes.size()) abort();

    std::vector<uint8_t> buffer(buffer_size);
    AL_TStreamMetaData* meta = AL_StreamMetaData_Create(64);
    if (vcu::write_access_unit(au, buffer.data(), buffer.size(), data[1], meta)) {
        std::vector<uint8_t> back;
        for (int i = 0; i < meta->uNumSection; ++i)
            for (uint32_t k = 0; k < meta->pSections[i].uLength; ++k)
                back.push_back(buffer[(meta->pSections[i].uOffset + k) % buffer.size()]);
        if (back != au.bytes) abort();
    }
    AL_MetaData_Destroy(&meta->tMeta);
    return 0;
}
