// The engine's settings files on arbitrary contents: "common.json" and "rtmp.json" read by the
// common settings, and the private records (user settings slot 0, device information, user
// preferences) read at start-up. The first byte picks the file; everything stays below a private
// device root.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mediacore/fuzz/fuzz_sandbox.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/engine_settings.h"

namespace {

void make_folders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
}

void write(const std::string& path, const uint8_t* data, size_t size) {
    make_folders(path);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string& root = fuzz_device_root();
    (void)root;
    if (size == 0) return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 5) {
        case 0: {
            write(common_json_path(), body, length);
            config_ctrl settings;
            load_common(settings);
            break;
        }
        case 1: {
            write(rtmp_json_path(), body, length);
            config_ctrl settings;
            load_rtmp(settings);
            break;
        }
        default: {
            static const char* const kNames[] = {"/tmp/commonsnsave0.sav",
                                                 "/tmp/commonsnDevInfo.sav",
                                                 "/tmp/commonsn/tmp/UserPref.sav"};
            write(host::device_path(kNames[data[0] % 5 - 2]), body, length);
            engine_settings_discard();
            engine_settings_load_all();
            break;
        }
    }
    return 0;
}
