// The settings files as found on the SD card: the user settings, the preferences and the device
// record are cut from the input, loaded, and read back through the accessors that index tables
// with their fields.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "panelui/mixer/board_status_link.h"
#include "panelui/runtime/settings_records.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_files.h"
#include "panelui/settings/settings_store.h"
#include "panelui/video/video_format.h"
#include "platform/host_paths.h"

namespace {

bool set_up() {
    // In memory where there is such a folder: every load that finds a foreign file writes the
    // defaults back with a sync.
    char folder[] = "/dev/shm/fuzz_settings_XXXXXX";
    std::string fallback = host::device_path("/tmp") + "/fuzz_settings_XXXXXX";
    const char* root = mkdtemp(folder);
    if (!root) root = mkdtemp(fallback.data());
    if (!root) abort();
    host::set_device_root(root);
    std::filesystem::create_directories(
        std::filesystem::path(settings_file_path("save0.sav")).parent_path());
    return true;
}

void put(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(settings_file_path(name).c_str(), "wb");
    if (!f) abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    // Three files from three thirds of the input; a valid record's marker words make it through.
    const size_t third = size / 3;
    put("UserPref.sav", data, third);
    put("devInfo_0.sav", data + third, third);
    put("save0.sav", data + 2 * third, size - 2 * third);
    settings_load_all();
    for (int input = 0; input < kVideoInputs; ++input)
        (void)input_format_text(input);
    (void)video_format_name(settings_get()->outputs[0].format_id);
    return 0;
}
