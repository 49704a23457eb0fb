// The media engine: sets up its log and settings, starts every thread and controller, then idles
// until SIGTERM asks it to close its outputs and end; all work is done by threads.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/appliance_story.h"
#include "common/console_copy.h"
#include "common/instance_lock.h"
#include "common/story_across_starts.h"
#include "common/time_util.h"
#include "mediacore/app/build_time.h"
#include "mediacore/app/engine_startup.h"
#include "mediacore/app/engine_stop.h"
#include "mediacore/commands/command_port.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/helpers.h"
#include "mediacore/runtime/logger.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"
#include "platform/port_settings.h"

int main() {
    // A port setting that is not one is refused by its name: the port it would fall back to may be
    // another appliance's.
    if (!host::port_settings_usable("mediacore")) return 2;
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("mediacore")) return 2;
    // The command port before anything is made below the device root: a start refused for it
    // leaves the root as it found it. Held by an engine on this root, it is told as that.
    if (command_port_take() == CommandPortOpen::Taken) {
        if (instance_lock_explain_if_held("mediacore")) return 1;
        std::fprintf(stderr, "mediacore: command port %d is taken (another engine runs?)\n",
                     host::port(kCommandPort));
        return 1;
    }
    host::ensure_device_folder("/tmp");  // off the device: the log's folder below the root
    // A second engine on this device root would take half of the logic's pictures: it ends here.
    if (!instance_lock_or_explain("mediacore")) return 1;
    console_copy_start("mediacore");
    // A program started again and again (it cannot keep running) says so once a minute, not
    // at every start.
    story_limited_across_starts("running (pid " + std::to_string(getpid()) + ")", "running");
    Logger& logger = logger_instance();
    logger.set_path(host::device_path("/tmp/vaskolt.log"));
    logger_set_level(1);
    logger_set_max_bytes(logger_max_bytes_setting());
    logger_console_on();

    LOG_I("main run time:%u buildtime:%s", static_cast<unsigned>(uptime_seconds()),
          build_time_text());

    // SIGTERM closes the outputs before the engine ends; its note reaches the main thread only.
    engine_stop_install();
    config_ctrl::instance()->init();
    vaskolt_pemo_dax_init();

    LOG_I("main wait");
    engine_stop_wait();
    for (;;)
        delay_ms(1000);
}
