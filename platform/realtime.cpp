/*
 * Takes the maximum from the scheduler itself, so no priority number is fixed here.
 */
#include "platform/realtime.h"

#include <sched.h>

namespace host {

bool realtime_priority_request() {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace host
