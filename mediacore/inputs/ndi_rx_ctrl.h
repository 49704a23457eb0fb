// NDI reception on the two network inputs and the search for NDI sources.
#pragma once

struct NdiSourceRecord {
    char name[1024];  // at most 1023 characters
    char url[32];     // at most 31 characters
};

constexpr int kNdiSourcesMax = 20;

// Starts receiving the named source on input 0 or 1 (nothing more without a name).
void ndi_start(int index, const char* name);
// Stops the receiver of input 0 or 1.
void ndi_stop(int index);
// Collects the sources seen on the network for `seconds` (at most 10) into `table` (room for
// kNdiSourcesMax records) and their number into `count`.
void ndi_find_source(NdiSourceRecord* table, int* count, int seconds);
// The found source at `index`, nullptr at or past the count.
const NdiSourceRecord* ndi_source_at(int index);
