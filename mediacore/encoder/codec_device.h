// The encoder application's handle on the codec: the DMA allocator on the codec device and the
// kit's encoder scheduler (whose status thread "enc-status-it" delivers the encoders' results).
//
// `RunEncoderApp` creates one `CIpDevice` per run, configures it on its own thread before any
// channel starts and owns it through a shared pointer; the channels borrow the scheduler and the
// allocator. Off the device the codec device "/dev/hwcodecIP" resolves below the device root and
// is the software codec; it is present when that file exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/kit_encoder.h"

struct ConfigFile;

constexpr const char* kDefaultCodecDevice = "/dev/hwcodecIP";

struct CIpDeviceParam {
    int32_t deviceType = 1;     // 1: the hardware codec
    int32_t schedulerType = 1;  // 1: the codec's MCU scheduler, the only one supported
    const ConfigFile* pCfgFile = nullptr;
    // The first channel's device list; its first entry names the codec device. Empty means the
    // default device.
    std::vector<std::string> devices;
    int32_t trackDma = 0;
};

class CIpDevice {
  public:
    CIpDevice() = default;
    ~CIpDevice();  // the scheduler first, then the allocator
    CIpDevice(const CIpDevice&) = delete;
    CIpDevice& operator=(const CIpDevice&) = delete;

    // Opens the device and starts the scheduler; std::runtime_error on failure (what was made is
    // released by the destructor).
    void Configure(const CIpDeviceParam& param);

    AL_TIEncScheduler* GetScheduler() const { return scheduler_; }
    AL_TAllocator* GetAllocator() const { return allocator_.get(); }
    std::shared_ptr<AL_TAllocator> GetSharedAllocator() const { return allocator_; }

  private:
    AL_TIEncScheduler* scheduler_ = nullptr;
    std::shared_ptr<AL_TAllocator> allocator_;
};
