// What the tests need to run the control program's rooms as the program does: the hook tables
// filled at start-up, and the stand-ins' recorded state back to its start.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the answer builder handed to the cloud publish: the tests replace the publish hook with a
// recorder that keeps the latest kPublishedKept messages, online or not.
constexpr size_t kPublishedKept = 64;
const std::vector<std::string>& zel_published();

// Every stand-in's recorded state and the pending-call trace back to their start.
void stand_ins_reset();
