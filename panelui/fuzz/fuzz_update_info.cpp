// The update service's information answer and the version compare of what it names.
#include <cstddef>
#include <cstdint>

#include "panelui/cloud/firmware_update.h"
#include "panelui/cloud/update_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UpdateInfo info;
    if (update_info_parse(reinterpret_cast<const char*>(data), size, &info)) {
        update_version_compare(info.version_name);
        update_url_acceptable(info.download_url);
    }
    digest_text_read(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
