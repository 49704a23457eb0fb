#include "panelui/gui/pages/ndi_source_list.h"

#include <cstring>

namespace {
constexpr size_t kHeaderBytes = 2;
}

int ndi_source_list_parse(const uint8_t* payload, size_t length, NdiSourceEntry* entries) {
    for (int i = 0; i < kNdiSourcesMax; ++i)
        std::memset(&entries[i], 0, sizeof entries[i]);
    if (!payload || length <= kHeaderBytes) return 0;
    int count = 0;
    bool in_address = false;
    size_t used = 0;
    for (size_t i = kHeaderBytes; i < length && count < kNdiSourcesMax; ++i) {
        NdiSourceEntry& e = entries[count];
        const char c = static_cast<char>(payload[i]);
        if (c == ';') {
            if (in_address) ++count;
            in_address = !in_address;
            used = 0;
            continue;
        }
        char* field = in_address ? e.address : e.name;
        const size_t room = (in_address ? kNdiAddressSize : kNdiNameSize) - 1;
        if (used < room) field[used++] = c;
    }
    // An unfinished pair leaves text in the entry after the last counted one.
    if (count < kNdiSourcesMax) std::memset(&entries[count], 0, sizeof entries[count]);
    return count;
}
