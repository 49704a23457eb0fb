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

bool ndi_source_name_shared(const NdiSourceEntry* entries, int count, int index) {
    if (index < 0 || index >= count) return false;
    for (int i = 0; i < count; ++i)
        if (i != index && std::strcmp(entries[i].name, entries[index].name) == 0) return true;
    return false;
}

namespace {

// What the engine's status of an input says of `e` when it is not received, else "". The status
// reads "\"NAME\" (ADDRESS): lost (WHY)" for a source lost mid-stream, "\"NAME\": WHY" for one
// not started; others (looking, connected, receiving, off) say nothing here.
std::string not_received(const NdiSourceEntry& e, const std::string& status) {
    const std::string quoted = std::string("\"") + e.name + "\"";
    if (status.compare(0, quoted.size(), quoted) != 0) return "";
    const std::string rest = status.substr(quoted.size());
    const std::string at = std::string(" (") + e.address + "): lost (";
    if (rest.compare(0, at.size(), at) == 0 && rest.size() > at.size() && rest.back() == ')')
        return " - lost (" + rest.substr(at.size(), rest.size() - at.size() - 1) + ")";
    if (rest.compare(0, 2, ": ") == 0 && rest.size() > 2)
        return " - not received (" + rest.substr(2) + ")";
    return "";
}

}  // namespace

std::string ndi_source_row_text(int index, const NdiSourceEntry* entries, int count,
                                const std::string& status) {
    if (index < 0 || index >= count) return "";
    const NdiSourceEntry& e = entries[index];
    std::string t = "  " + std::to_string(index + 1) + ". " + e.name;
    if (ndi_source_name_shared(entries, count, index)) t += std::string(" (") + e.address + ")";
    return t + not_received(e, status);
}
