// The fuzz targets of one folder, linked into one replay program of the test build: each target's
// libFuzzer entry points under names of their own (see appliance_fuzz_targets).
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzReplayTarget {
    const char* name;
    int (*one)(const uint8_t* data, size_t size);
    int (*init)(int* argc, char*** argv);  // null where the target has no LLVMFuzzerInitialize
};

// Ends with an entry whose name is null; generated for each replay program.
extern const FuzzReplayTarget kFuzzReplayTargets[];
