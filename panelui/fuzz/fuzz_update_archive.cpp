// Update archives (tar, plain or compressed) from a download or a USB disk: the member check that
// decides whether anything of them is unpacked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "panelui/cloud/update_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    archive_members_check(data, size, &why);
    return 0;
}
