#include <cstdio>

#include "platform/device_root.h"
#include "platform/port_settings.h"
#include "wardend/supervisor.h"

int main() {
    // A port setting that is not one is refused by its name: the port it would fall back to may be
    // another appliance's.
    if (!host::port_settings_usable("wardend")) return 2;
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("wardend")) return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return supervisor_main();
}
