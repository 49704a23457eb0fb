// The NDI source list as the media engine reports it (the 0xF1 0x69 answer without its sum byte):
// two header bytes (the engine's NDI output status and its count of sources), then per source its
// name, ";", its address, ";". Pure parsing, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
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
// The text of the row of entry `index`: "  <index + 1>. <name>", the address in brackets behind
// the name when another entry has that name, and for the chosen source what the engine's
// `status` of its input says when the source is not received: " - lost (<why>)" for one lost
// mid-stream, " - not received (<why>)" for one the engine could not start.
std::string ndi_source_row_text(int index, const NdiSourceEntry* entries, int count,
                                const std::string& status);
