// The update service's information answer, the version compare of what it names and the version
// parser on any text.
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    digest_text_read(text);
    uint8_t major = 0, minor = 0;
    update_version_parse(text, &major, &minor);
    return 0;
}
