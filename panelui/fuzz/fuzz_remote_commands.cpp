// The remote command set with its payloads: arbitrary bytes from up to 31 sources, and from
// senders never seen before, go through the command channels (their backlog when every channel
// owes its source, the parses that follow their sources from channel to channel, and the bounds of
// both), the frame parser and every command, with the time between passes taken from the input so
// that payload time-outs and discards are reached. The
// device root is a temporary folder (commands save settings files and look at disks there); the
// clock is virtual.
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
    std::string made = host::device_path("/tmp") + "/fuzz_remote_XXXXXX";
    char* folder = made.data();
    if (!mkdtemp(folder)) abort();
    host::set_device_root(folder);
    room_hooks_install();
    command_channels_init();
    return true;
}

constexpr uint32_t kSourceTypes[] = {kSourceUdp1000, kSourceUdp2000, kSourceSerial, kSourceCloud};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    static VirtualClock clock;
    settings_defaults();
    command_channels_reset();
    remote_cmd_reset();
    pending_calls_clear();
    // Pieces: a header byte (source in bits 0-2, the piece's length in bits 3-7 times 64), a step
    // byte (a clock step of its low bits times 50 ms when bit 7 is set, no main-loop pass after the
    // piece when bit 6 is, more sources in bits 4-5), then the bytes. Source 31 is a PC on port
    // 1000 never seen before.
    size_t at = 0;
    uint16_t fresh = 0;
    while (at + 2 <= size) {
        const uint8_t header = data[at++];
        const uint8_t step = data[at++];
        const size_t length = std::min<size_t>(size - at, (header >> 3) * 64u + 1u);
        const int source = (header & 7) | (step & 0x30) >> 1;
        const uint32_t type = source == 31 ? kSourceUdp1000 : kSourceTypes[source & 3];
        const uint16_t port =
            static_cast<uint16_t>(source == 31 ? 41000 + fresh++ % 20000 : 40000 + source);
        const uint64_t key = type == kSourceUdp1000 || type == kSourceUdp2000
                                 ? udp_source_key(0x0100007Fu, port)
                                 : 0;
        if (type == kSourceCloud)
            IsrReceiveWhole(type, key, data + at, length);
        else if (type == kSourceSerial)
            IsrReceiveStream(type, key, data + at, length);
        else
            IsrReceiveBuffer(type, key, data + at, length);
        at += length;
        if (step & 0x80) VirtualClock::advance((step & 0x7F) * 50u);
        if (!(step & 0x40)) remote_cmd_poll();
    }
    VirtualClock::advance(10000);
    remote_cmd_poll();
    remote_cmd_poll();
    return 0;
}
