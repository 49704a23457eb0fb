// The control program: start-up, then the main loop until SIGTERM asks it to end (panel_stop). No
// options. A start-up step that fails ends the program with its status.
#include <cstdio>

#include "panelui/app/main_loop.h"
#include "panelui/app/panel_stop.h"
#include "panelui/app/startup.h"
#include "platform/device_root.h"
#include "platform/port_settings.h"

int main() {
    // A port setting that is not one is refused by its name: the port it would fall back to may be
    // another appliance's.
    if (!host::port_settings_usable("panelui")) return 2;
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("panelui")) return 2;
    // Console lines reach a pipe or log file as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The mixer segments it makes go with it, whatever ends it.
    panel_end_cleanup_install();
    const StartupStop stop = startup_run();
    if (stop != StartupStop::None) return static_cast<int>(stop);
    main_loop_run();
}
