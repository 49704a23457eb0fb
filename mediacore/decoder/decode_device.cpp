/*
 * Picks a decode device by its reported load and holds the DMA allocator and scheduler opened on
 * it. Configure makes the first choice. When a device turns out to lack resources, the caller
 * reports it with MarkUnavailable and, if that returns true, moves on with TryNextDevice. The
 * attempt number, the tried paths and the set of unavailable paths link these calls. Failures to
 * choose or open a device are thrown as runtime errors.
 */
#include "mediacore/decoder/decode_device.h"

#include <dirent.h>

#include <climits>
#include <cstring>
#include <iostream>

#include "platform/host_paths.h"

namespace DECODER {

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Entries of /dev named like the decode device (its first 14 characters).
int count_device_entries() {
    DIR* dir = ::opendir(host::device_path("/dev").c_str());
    if (!dir) fail("Error: could not open directory");
    const char* prefix = "hwcodecDecodeIP";
    int count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix, 14) == 0) ++count;
    ::closedir(dir);
    return count;
}

}  // namespace

CIpDevice::~CIpDevice() {
    Close();
}

void CIpDevice::Close() {
    // The scheduler goes before this object's share of the allocator; other holders of the shared
    // pointer can keep the allocator alive.
    if (scheduler_) AL_IDecScheduler_Destroy(scheduler_);
    scheduler_ = nullptr;
    allocator_.reset();
}

void CIpDevice::Configure(const CIpDeviceParam& param, const std::set<std::string>& devices) {
    devices_.assign(devices.begin(), devices.end());
    unavailable_.clear();
    attempt_ = 0;
    if (param.schedulerType != 1) fail("No support for this scheduling type");
    device_count_ = count_device_entries();
    lowest_ = param.selectLowestLoad;
    tried_[0] = ChooseDevice();
    Open(AL_GetDefaultAllocator(), false);
}

std::string CIpDevice::ChooseDevice() {
    int64_t best = lowest_ ? INT_MAX : -1;
    std::string chosen;
    int walked = 0;
    for (const std::string& path : devices_) {
        // Skipped devices count as walked too, so only the first device_count_ paths, in the set's
        // sorted order, are ever considered.
        if (walked++ >= device_count_) break;
        if (unavailable_.count(path)) continue;
        AL_TIDecScheduler* probe = AL_SchedulerMcu_Create(AL_GetDefaultAllocator(), path.c_str());
        if (!probe) fail("Can't create MCU Scheduler: " + path);
        int power = 0, memory = 0;
        AL_IDecScheduler_GetResources(probe, &power, &memory);
        AL_IDecScheduler_Destroy(probe);
        // Widened before adding, so two large int readings cannot overflow.
        const int64_t sum = static_cast<int64_t>(power) + memory;
        // Ties go to the later path: sums of 30, 20 and 20 choose the third when the lowest load
        // is wanted, and 30, 20 and 30 choose the third otherwise.
        if (lowest_ ? sum <= best : sum >= best) {
            best = sum;
            chosen = path;
        }
    }
    // Reached with nothing chosen when, for example, the list is empty or each path walked is
    // marked unavailable.
    if (chosen.empty()) fail("Something wrong happened!");
    chosen_ = chosen;
    return chosen;
}

// Opens the path that ChooseDevice last stored in chosen_, so a choice must come first. What was
// open before is closed even if the new device then fails.
void CIpDevice::Open(AL_TAllocator* default_allocator, bool reuse) {
    (void)reuse;
    Close();
    AL_TAllocator* dma = AL_DmaAlloc_Create(chosen_.c_str());
    if (!dma) fail("Can't find dma allocator (trying to use " + chosen_ + ")");
    allocator_ =
        std::shared_ptr<AL_TAllocator>(dma, [](AL_TAllocator* a) { AL_Allocator_Destroy(a); });
    if (!allocator_) fail("Can't open DMA allocator");
    scheduler_ = AL_SchedulerMcu_Create(default_allocator, chosen_.c_str());
    if (!scheduler_) fail("Failed to create MCU scheduler");
}

bool CIpDevice::MarkUnavailable() {
    std::cout << std::endl << "Unavailable Resource on: " << tried_[attempt_] << std::endl;
    unavailable_.insert(tried_[attempt_]);
    // The tried-path list holds kMaxTriedPaths entries: no attempt beyond its end.
    if (attempt_ < device_count_ - 1 && attempt_ + 1 < kMaxTriedPaths) return true;
    std::cout << "All devices failed";
    for (int i = 0; i < device_count_; ++i)
        std::cout << " - DeviceIP" << i;
    std::cout << " have unavailable resources" << std::endl;
    return false;
}

// Call this only after MarkUnavailable returned true: it has checked that the next index fits
// tried_, and has excluded the failed path, which ChooseDevice could otherwise pick again.
void CIpDevice::TryNextDevice() {
    ++attempt_;
    std::cout << "Checking with the next available IpDevice" << std::endl;
    const std::string path = ChooseDevice();
    Open(AL_GetDefaultAllocator(), false);
    tried_[attempt_] = path;
}

}  // namespace DECODER
