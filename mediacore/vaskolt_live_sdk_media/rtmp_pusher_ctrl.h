// The RTMP push module.
#pragma once

#include <cstdint>

// Sets up the module's queues and locks and starts the push thread; 0.
int rtmp_pusher_ctrl_init();
// While set, encoded frames are queued for the push thread.
void rtmp_pusher_set_enable(uint8_t flag);
