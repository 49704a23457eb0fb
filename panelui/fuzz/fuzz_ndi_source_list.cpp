// The media engine's NDI source list (an 0xF1 0x69 payload) as the NDI decoder page parses it:
// any bytes; every entry read must be terminated and within its size, the count within 20, and
// every row's text (with the bytes as the engine's status of the input) made without harm, and
// fitted to a row (each byte as wide as its value, the width from the first byte) within it
// whenever the number, "...", the address and the state fit, its address and state always whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "panelui/gui/pages/ndi_source_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<NdiSourceEntry[]> entries(new NdiSourceEntry[kNdiSourcesMax]);
    const int count = ndi_source_list_parse(data, size, entries.get());
    if (count < 0 || count > kNdiSourcesMax) abort();
    for (int i = 0; i < kNdiSourcesMax; ++i) {
        if (strnlen(entries[i].name, kNdiNameSize) >= kNdiNameSize) abort();
        if (strnlen(entries[i].address, kNdiAddressSize) >= kNdiAddressSize) abort();
        if (i >= count && (entries[i].name[0] != '\0' || entries[i].address[0] != '\0')) abort();
    }
    const std::string status(reinterpret_cast<const char*>(data), size);
    const NdiTextWidth width_of = [](const std::string& t) {
        int w = 0;
        for (unsigned char c : t)
            w += c;
        return w;
    };
    const int width = size > 0 ? data[0] * 16 : 0;
    for (int i = 0; i < count; ++i) {
        const NdiSourceRow row = ndi_source_row(i, entries.get(), count, status);
        if (row.text().empty() ||
            row.text() != ndi_source_row_text(i, entries.get(), count, status))
            abort();
        const std::string fitted = ndi_source_row_fit(row, width, width_of);
        if (fitted.find(row.number) != 0 ||
            fitted.find(row.address + row.state) == std::string::npos)
            abort();
        if (width_of(row.number + "..." + row.address + row.state) <= width &&
            width_of(fitted) > width)
            abort();
    }
    return 0;
}
