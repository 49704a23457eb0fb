// The reader of "df -h" lines over any text.
#include <cstddef>
#include <cstdint>

#include "panelui/devices/usb_disk_df.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DiskScanRecord records[kDfLinesMax];
    df_lines_parse(reinterpret_cast<const char*>(data), size, records, kDfLinesMax);
    return 0;
}
