// The route table reader over any file contents at <root>/proc/net/route.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "panelui/network/net_state.h"
#include "platform/host_paths.h"

namespace {

// A device root of this run's own (left for the system's temporary-folder cleaning).
std::string route_file() {
    std::string made = host::device_path("/tmp") + "/fuzz-route-XXXXXX";
    char* folder = made.data();
    if (!mkdtemp(folder)) std::abort();
    host::set_device_root(folder);
    const std::string root = folder;
    mkdir((root + "/proc").c_str(), 0755);
    mkdir((root + "/proc/net").c_str(), 0755);
    return root + "/proc/net/route";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = route_file();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    char text[16] = {};
    uint32_t word = 0;
    net_gateway_get("eth0", text);
    net_gateway_addr_get("eth0", &word);
    return 0;
}
