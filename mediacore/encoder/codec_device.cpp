/*
 * Creates a DMA allocator on the codec device and then an encoder scheduler that works through it;
 * each step needs the result of the one before.
 */
#include "mediacore/encoder/codec_device.h"

#include <stdexcept>

CIpDevice::~CIpDevice() {
    // The scheduler was given the allocator's raw pointer, so it has to go while the allocator
    // still exists.
    AL_IEncScheduler_Destroy(scheduler_);
    scheduler_ = nullptr;
    allocator_.reset();
}

void CIpDevice::Configure(const CIpDeviceParam& param) {
    // Refused before anything of the device is touched.
    if (param.schedulerType != 1) throw std::runtime_error("No support for this scheduling type");
    const std::string device = param.devices.empty() ? kDefaultCodecDevice : param.devices.front();
    AL_TAllocator* dma = AL_DmaAlloc_Create(device.c_str());
    if (!dma) throw std::runtime_error("Can't find dma allocator (trying to use " + device + ")");
    AL_TAllocator* tracked = AL_DmaAllocUsage_Track(dma, param.trackDma);
    // Copies handed out by GetSharedAllocator() keep the allocator alive until the last one is
    // gone.
    allocator_.reset(tracked, [](AL_TAllocator* a) { AL_Allocator_Destroy(a); });
    if (!allocator_) throw std::runtime_error("Can't open DMA allocator");
    scheduler_ = AL_SchedulerEnc_Create(AL_GetHardwareDriver(), allocator_.get(), device.c_str());
    if (!scheduler_) throw std::runtime_error("Failed to create MCU scheduler");
}
