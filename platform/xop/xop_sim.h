// Looking at what the RTSP server stand-in (xop.h) was given, for tests and tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xop_sim {

struct PushedFrame {
    std::string suffix;
    int channel = 0;
    uint8_t type = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> data;  // kept for the newest frames only (see set_kept_frames)
    uint32_t size = 0;
};

void reset();
// Copies of the newest `count` frames are kept (default 1024).
void set_kept_frames(size_t count);
std::vector<PushedFrame> pushed();
uint64_t pushed_count(int channel);
// While held, PushFrame waits inside the call (a stalled client); `held_pushes` counts waiters.
void set_hold(bool held);
int held_pushes();
// Folder of a session's dump (below the current device root).
std::string dump_folder(const std::string& suffix);

}  // namespace xop_sim
