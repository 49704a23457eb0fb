// Update archives (tar) from a download or a USB disk: the member check that runs before tar.
#include <cstddef>
#include <cstdint>
#include <string>

#include "panelui/cloud/update_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    tar_members_safe(data, size, &why);
    return 0;
}
