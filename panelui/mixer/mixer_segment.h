// How the mixer link's segments are made, by the control program and by the fake mixer peer alike.
#pragma once

#include <sys/types.h>

#include <cstddef>

// A new segment of `size` under `key`, made by this process: the maker removes it when it ends. A
// segment already there is taken over (removed and made again) only when it is left over: nothing
// attached and the process that made it gone (a killed program). -1 otherwise, with errno EEXIST
// when a live one is there.
int mixer_segment_make(key_t key, size_t size);
