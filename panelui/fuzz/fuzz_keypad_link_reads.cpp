// The keypad link's reads as the command channels take them: arbitrary bytes as one read, cut into
// its frame units, each stored and the frames run. The cut covers the read exactly, each unit is
// one unit again on its own, and nothing of a read is lost to a frame that cannot be run beyond
// that frame's own unit. The device root is a temporary folder; the clock is virtual.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/virtual_clock.h"
#include "panelui/app/module_hooks.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/settings/settings_defaults.h"
#include "platform/host_paths.h"

namespace {

bool set_up() {
    std::string made = host::device_path("/tmp") + "/fuzz_keypad_link_XXXXXX";
    char* folder = made.data();
    if (!mkdtemp(folder)) abort();
    host::set_device_root(folder);
    room_hooks_install();
    command_channels_init();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    static VirtualClock clock;
    settings_defaults();
    command_channels_reset();
    remote_cmd_reset();
    pending_calls_clear();
    size_t at = 0;
    while (at < size) {
        const size_t unit = stream_unit_length(data + at, size - at);
        if (unit == 0 || unit > size - at) abort();
        if (stream_unit_length(data + at, unit) != unit) abort();
        at += unit;
    }
    // The first byte splits the input into two reads, as the line may.
    const size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    IsrReceiveStream(kSourceSerial, 0, data, cut);
    remote_cmd_poll();
    IsrReceiveStream(kSourceSerial, 0, data + cut, size - cut);
    VirtualClock::advance(10000);
    remote_cmd_poll();
    remote_cmd_poll();
    return 0;
}
