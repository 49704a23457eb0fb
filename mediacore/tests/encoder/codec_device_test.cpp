// The codec device: scheduler type, missing device, and a working device whose scheduler runs the
// status thread.
#include "mediacore/encoder/codec_device.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/sandbox.h"
#include "platform/testing/thread_names.h"

namespace {

// Gives the message of the runtime_error, or an empty string if Configure succeeds, so a check for
// a message also fails when nothing is thrown.
std::string configure_error(const CIpDeviceParam& param) {
    try {
        CIpDevice device;
        device.Configure(param);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

size_t status_threads() {
    return static_cast<size_t>(testing_support::threads_named("enc-status-it"));
}

TEST(CodecDevice, SchedulerTypeZeroIsRefusedBeforeTheDeviceIsTouched) {
    testing_support::SandboxRoot root;  // no device: touching it would give the allocator message
    CIpDeviceParam param;
    param.schedulerType = 0;
    EXPECT_EQ(configure_error(param), "No support for this scheduling type");
}

TEST(CodecDevice, AbsentDeviceNamesTheDefaultPath) {
    testing_support::SandboxRoot root;
    EXPECT_EQ(configure_error(CIpDeviceParam{}),
              "Can't find dma allocator (trying to use /dev/hwcodecIP)");
    CIpDeviceParam other;
    // The message must name the path from the parameter's list, not the default one.
    other.devices = {"/dev/hwcodecOther"};
    EXPECT_EQ(configure_error(other), "Can't find dma allocator (trying to use /dev/hwcodecOther)");
}

TEST(CodecDevice, PresentDeviceGivesAnAllocatorAndAStatusThreadForItsLife) {
    testing_support::SandboxRoot root;
    // An empty file under the sandbox root is enough for the device to count as present.
    root.write("/dev/hwcodecIP", "");
    // The checks compare with this count, so status threads that already exist don't matter.
    const size_t before = status_threads();
    {
        // The inner scope ends the device's life before the last check: by the time its destructor
        // returns, the status thread must be gone.
        CIpDevice device;
        device.Configure(CIpDeviceParam{});
        ASSERT_NE(device.GetScheduler(), nullptr);
        ASSERT_NE(device.GetAllocator(), nullptr);
        AL_HANDLE h = AL_Allocator_Alloc(device.GetAllocator(), 4096);
        EXPECT_NE(AL_Allocator_GetPhysicalAddr(device.GetAllocator(), h), 0u);
        AL_Allocator_Free(device.GetAllocator(), h);
        EXPECT_EQ(status_threads(), before + 1);
    }
    EXPECT_EQ(status_threads(), before);
}

}  // namespace
