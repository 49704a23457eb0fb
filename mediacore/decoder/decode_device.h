// The decoder application's handle on the decode device: the device path chosen from the path set
// (by the probes' free resources), its DMA allocator and its scheduler, and the move to another
// device after a run that found no resources.
//
// Made by the application's caller thread before the channels start; shared by the channel runs.
// `MarkUnavailable` and `TryNextDevice` run under one channel's lock only. Errors are
// std::runtime_error with the texts the application prints.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/kit_decoder.h"

namespace DECODER {

// A kit error as an exception: its text and its code.
class codec_error : public std::runtime_error {
  public:
    explicit codec_error(uint32_t code)
        : std::runtime_error(AL_Decoder_ErrorToString(code)), code_(code) {}
    uint32_t code() const { return code_; }

  private:
    uint32_t code_;
};

struct CIpDeviceParam {
    int32_t deviceType = 1;
    int32_t schedulerType = 1;  // 1: the MCU scheduler, the only one supported
    bool selectLowestLoad = false;
};

class I_IpDevice {
  public:
    virtual ~I_IpDevice() = default;
    virtual AL_TAllocator* GetAllocator() const = 0;
};

class CIpDevice : public I_IpDevice {
  public:
    static constexpr int kMaxTriedPaths = 4;

    CIpDevice() = default;
    ~CIpDevice() override;
    CIpDevice(const CIpDevice&) = delete;
    CIpDevice& operator=(const CIpDevice&) = delete;

    void Configure(const CIpDeviceParam& param, const std::set<std::string>& devices);
    std::string ChooseDevice();
    void Open(AL_TAllocator* default_allocator, bool reuse);
    // True when another device may be tried.
    bool MarkUnavailable();
    void TryNextDevice();

    AL_TIDecScheduler* GetScheduler() const { return scheduler_; }
    AL_TAllocator* GetAllocator() const override { return allocator_.get(); }
    int DeviceCount() const { return device_count_; }
    const std::string& CurrentPath() const { return tried_[attempt_]; }

  private:
    void Close();

    std::vector<std::string> devices_;
    std::set<std::string> unavailable_;
    int device_count_ = 0;
    bool lowest_ = false;
    int attempt_ = 0;
    std::string tried_[kMaxTriedPaths];
    std::string chosen_;
    std::shared_ptr<AL_TAllocator> allocator_;
    AL_TIDecScheduler* scheduler_ = nullptr;
};

}  // namespace DECODER
