// The control program: start-up, then the main loop until SIGTERM asks it to end (panel_stop). No
// options. A start-up step that fails ends the program with its status.
#include <cstdio>

#include "panelui/app/main_loop.h"
#include "panelui/app/startup.h"

int main() {
    // Console lines reach a pipe or log file as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const StartupStop stop = startup_run();
    if (stop != StartupStop::None) return static_cast<int>(stop);
    main_loop_run();
}
