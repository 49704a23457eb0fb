// The scaling-list file reader on arbitrary file contents, for an AVC and an HEVC profile (the
// first byte chooses), and the fix-up step that falls back to the default lists.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "mediacore/encoder/config/cfg_scaling_list.h"
#include "mediacore/encoder/config/config_file.h"
#include "platform/host_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        host::device_path("/tmp") + "/fuzz_cfg_scaling_list_" + std::to_string(getpid());
    if (size == 0) return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    ConfigFile cfg;
    SetEncoderConfigDefaults(cfg);
    if (data[0] & 1) cfg.settings.chan.profile = AL_PROFILE_AVC_HIGH;
    if (data[0] & 2)
        cfg.settings.chan.pic_format =
            AL_SetChromaMode(cfg.settings.chan.pic_format, AL_CHROMA_4_4_4);
    cfg.settings.scaling_list = AL_SCL_CUSTOM;
    CfgParser state;
    state.scaling_list_file = path;
    std::ostringstream messages;
    apply_scaling_list_file(state, cfg, messages);
    return 0;
}
