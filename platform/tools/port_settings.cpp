// port_settings: judges the port settings of its environment by the programs' own rule
// (platform/port_settings.h) and prints the port that stands for each documented one, so that
// scripts/run.sh takes and refuses exactly what the programs and tools do.
//
//   port_settings [--name NAME]
//
// Prints one line "DOCUMENTED ACTUAL" per port of the table, in its order, and exits 0; for a bad
// setting prints "NAME: <setting>=<text> is not a port ..." on standard error for each (NAME is
// port_settings unless given) and exits 2.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host_paths.h"
#include "platform/port_settings.h"
#include "platform/port_table.h"

int main(int argc, char** argv) {
    std::string name = "port_settings";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: port_settings [--name NAME]\n"
                         "Prints \"DOCUMENTED ACTUAL\" for each port of the table as the port "
                         "settings (PEMO_PORT_BASE,\nPEMO_PORT_<n>) move it; exits 2 after naming "
                         "each bad setting.\n");
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    if (!host::port_settings_usable(name.c_str())) return 2;
    for (int documented : host::kPortTable)
        std::printf("%d %d\n", documented, host::port(documented));
    return 0;
}
