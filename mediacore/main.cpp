// The media engine: sets up its log, starts its threads and then idles; all work is done by
// threads.
#include "common/time_util.h"
#include "mediacore/core/heartbeat.h"
#include "mediacore/core/logger.h"
#include "platform/host_paths.h"

int main() {
    Logger& logger = logger_instance();
    logger.set_path(host::device_path("/tmp/vaskolt.log"));
    logger_set_level(1);
    logger_console_on();

    heartbeat_start();

    LOG_I("main wait");
    for (;;) delay_ms(1000);
}
