/*
 * Turns what the USB storage probe finds into the recorder's disk entries; a refusal goes last as
 * an entry of size 0, which start_record passes over.
 */
#include "mediacore/outputs/record/record_disk_probe.h"

#include "mediacore/runtime/usb_storage.h"

std::vector<RecordDisk> record_probe_usb_disks() {
    std::vector<DiskInfo> found;
    std::string refusal;
    probe_usb_storage(found, &refusal);
    std::vector<RecordDisk> disks;
    disks.reserve(found.size());
    for (const DiskInfo& info : found)
        disks.push_back({info.mount_path, info.total_bytes, info.free_bytes, ""});
    if (!refusal.empty()) disks.push_back({"", 0, 0, refusal});
    return disks;
}
