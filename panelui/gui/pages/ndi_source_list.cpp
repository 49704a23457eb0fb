#include "panelui/gui/pages/ndi_source_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "panelui/gui/pages/lang_table.h"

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

// What the engine's status of an input says of `e` when it is not received: its state and reason
// in `row`. The status reads "\"NAME\" (ADDRESS): lost (WHY)" for a source lost mid-stream,
// "\"NAME\": WHY" for one not started; others (looking, connected, receiving, off) say nothing
// here.
void not_received(const NdiSourceEntry& e, const std::string& status, NdiSourceRow* row) {
    const std::string quoted = std::string("\"") + e.name + "\"";
    if (status.compare(0, quoted.size(), quoted) != 0) return;
    const std::string rest = status.substr(quoted.size());
    const std::string at = std::string(" (") + e.address + "): lost (";
    if (rest.compare(0, at.size(), at) == 0 && rest.size() > at.size() && rest.back() == ')') {
        row->state = " - lost";
        row->reason = rest.substr(at.size(), rest.size() - at.size() - 1);
    } else if (rest.compare(0, 2, ": ") == 0 && rest.size() > 2) {
        row->state = " - not received";
        row->reason = rest.substr(2);
    }
}

constexpr const char* kCut = "...";

// The byte lengths of `text`'s leading characters: 0, the first character, the first two, ...
std::vector<size_t> character_ends(const std::string& text) {
    std::vector<size_t> ends{0};
    for (size_t at = 0; at < text.size();) {
        const int n = utf8_char_length(text.c_str() + at);
        at = std::min(text.size(), at + static_cast<size_t>(n > 0 ? n : 1));
        ends.push_back(at);
    }
    return ends;
}

// The longest leading part of `text` for which `compose` of it, ended by "...", fits `width`;
// false when not even none of it does.
bool cut_to_fit(const std::string& text, int width, const NdiTextWidth& measure,
                const std::function<std::string(const std::string&)>& compose, std::string* out) {
    const std::vector<size_t> ends = character_ends(text);
    const auto fits = [&](size_t i) {
        return measure(compose(text.substr(0, ends[i]) + kCut)) <= width;
    };
    if (!fits(0)) return false;
    size_t lo = 0, hi = ends.size() - 1;  // fits(lo); the whole text does not fit
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    *out = compose(text.substr(0, ends[lo]) + kCut);
    return true;
}

}  // namespace

std::string NdiSourceRow::text() const {
    return number + source + address + state + (reason.empty() ? "" : " (" + reason + ")");
}

NdiSourceRow ndi_source_row(int index, const NdiSourceEntry* entries, int count,
                            const std::string& status) {
    NdiSourceRow row;
    if (index < 0 || index >= count) return row;
    const NdiSourceEntry& e = entries[index];
    row.number = "  " + std::to_string(index + 1) + ". ";
    row.source = e.name;
    if (ndi_source_name_shared(entries, count, index))
        row.address = std::string(" (") + e.address + ")";
    not_received(e, status, &row);
    return row;
}

std::string ndi_source_row_text(int index, const NdiSourceEntry* entries, int count,
                                const std::string& status) {
    return ndi_source_row(index, entries, count, status).text();
}

std::string ndi_source_row_fit(const NdiSourceRow& row, int width, const NdiTextWidth& measure) {
    const std::string whole = row.text();
    if (measure(whole) <= width) return whole;
    std::string fitted;
    NdiSourceRow r = row;
    const auto with_source = [&](const std::string& source) {
        r.source = source;
        return r.text();
    };
    if (cut_to_fit(row.source, width, measure, with_source, &fitted)) return fitted;
    r.source = kCut;
    const auto with_reason = [&](const std::string& reason) {
        r.reason = reason;
        return r.text();
    };
    if (!row.reason.empty() && cut_to_fit(row.reason, width, measure, with_reason, &fitted))
        return fitted;
    r.reason.clear();
    return r.text();
}
