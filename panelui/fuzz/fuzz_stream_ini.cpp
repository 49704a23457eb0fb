// A USB disk's rtmp.ini as the stream address store reads it: any bytes become the file, the store
// takes what it takes and writes the device's copy back.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "panelui/engine/stream_addrs.h"
#include "platform/host_paths.h"

namespace {

bool set_up() {
    char folder[] = "/dev/shm/fuzz_stream_ini_XXXXXX";
    std::string fallback = host::device_path("/tmp") + "/fuzz_stream_ini_XXXXXX";
    const char* root = mkdtemp(folder);
    if (!root) root = mkdtemp(fallback.data());
    if (!root) abort();
    host::set_device_root(root);
    std::filesystem::create_directories(host::device_path("/mnt/udisk"));
    std::filesystem::create_directories(host::device_path("/usr/bin"));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    FILE* f = std::fopen(host::device_path(kStreamIniUsb).c_str(), "wb");
    if (!f) abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    stream_addrs_init();
    const int taken = stream_addrs_sync_file();
    if (taken > 2) abort();
    for (int slot = 0; slot < kStreamUrlSlots; ++slot)
        if (stream_addrs_url_get(0, slot).size() >= kStreamUrlSize) abort();
    stream_addrs_stop();
    return 0;
}
