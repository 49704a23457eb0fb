// The NDI source list as the media engine reports it (the 0xF1 0x69 answer without its sum byte):
// two header bytes (the engine's NDI output status and its count of sources), then per source its
// name, ";", its address, ";". Pure parsing, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr int kNdiSourcesMax = 20;
constexpr size_t kNdiNameSize = 1024;   // 1023 characters and the terminator
constexpr size_t kNdiAddressSize = 32;  // 31 characters and the terminator

struct NdiSourceEntry {
    char name[kNdiNameSize];
    char address[kNdiAddressSize];
};

// Fills up to kNdiSourcesMax entries (each cleared first) and answers how many were read. An
// entry counts once its address is closed by ";"; an unfinished pair at the end is dropped;
// longer names and addresses are cut. A payload of two bytes or fewer gives 0.
int ndi_source_list_parse(const uint8_t* payload, size_t length, NdiSourceEntry* entries);

// True when another of the `count` entries has the name of entry `index`.
bool ndi_source_name_shared(const NdiSourceEntry* entries, int count, int index);
// The text of the row of entry `index` in its parts: the number ("  <index + 1>. "), the source's
// name, its address in brackets (" (ADDRESS)") when another entry has that name and, for the
// chosen source, what the engine's `status` of its input says when the source is not received:
// the state (" - lost" for one lost mid-stream, " - not received" for one the engine could not
// start) and its reason (the engine's why).
struct NdiSourceRow {
    std::string number, source, state, reason;
    std::string address;  // what tells two sources of one name apart: never cut
    // "<number><source><address><state> (<reason>)", the bracket left out without a reason.
    std::string text() const;
};
NdiSourceRow ndi_source_row(int index, const NdiSourceEntry* entries, int count,
                            const std::string& status);
// ndi_source_row(...).text(); "" past the list.
std::string ndi_source_row_text(int index, const NdiSourceEntry* entries, int count,
                                const std::string& status);

// Width in pixels of a text as the row's label draws it.
using NdiTextWidth = std::function<int(const std::string&)>;
// The row's text within `width` pixels: whole when it fits; else the name cut at a character and
// ended by "...", the number, the address and the state whole (two sources of one long name stay
// apart); when even no name beside them and the whole reason fits, the reason is cut the same way,
// never the address or the state. (A width that not even the number, "...", the address and the
// state fit gives that text.)
std::string ndi_source_row_fit(const NdiSourceRow& row, int width, const NdiTextWidth& measure);
