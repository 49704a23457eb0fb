// The control program: start-up, then the main loop for ever. No options, no signal handlers.
#include <cstdio>

#include "panelui/app/main_loop.h"
#include "panelui/app/startup.h"

int main() {
    // Console lines reach a pipe or log file as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    startup_run();
    main_loop_run();
}
