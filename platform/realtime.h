// Real-time scheduling for receive threads.
#pragma once

#include <pthread.h>

namespace host {

// Asks for SCHED_FIFO at the highest priority for the calling thread. When the system refuses, the
// thread keeps its normal priority and false is returned; the caller runs on either way.
bool realtime_priority_request();

}  // namespace host
