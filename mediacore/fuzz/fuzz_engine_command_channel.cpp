// The engine's command channel: arbitrary bytes from up to eight senders go through the channels,
// the frame parser, the payload collection and every command handler. Answers are caught before
// the socket, the controllers do nothing, settings are saved below a temporary device root, and
// the clock is set by the input so that payload time-outs and discards are reached.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/time_util.h"
#include "mediacore/commands/command_channels.h"
#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/command_handlers.h"
#include "mediacore/commands/command_replies.h"
#include "mediacore/commands/rs232command.h"
#include "mediacore/runtime/config_ctrl.h"
#include "platform/host_paths.h"

namespace {

uint64_t g_now = 1000000;

CommandControllers quiet_controllers() {
    CommandControllers c;
    c.restart_main_channel = [] {};
    c.restart_layers = [] {};
    c.stop_encode = [] {};
    c.push_urls_change = [](const std::string&, const std::string&, const std::string&,
                            const std::string&) {};
    c.push_connected_mask = [] { return 0u; };
    c.ndi_push_restart = [] {};
    c.ndi_push_stop = [] {};
    c.ndi_tx_status = [] { return 0; };
    c.record_update = [](int, int, int, int, int, int) {};
    c.start_record = [] { return 1011; };
    c.stop_record = [] {};
    c.recording = [] { return false; };
    c.record_time = [] { return int64_t{0}; };
    c.audio_inputs_start = [] {};
    c.audio_inputs_stop = [] {};
    c.uvc_request_set = [](uint8_t, int32_t) {};
    c.uvc_request = [] { return uint8_t{0}; };
    c.uvc_running = [] { return uint8_t{0}; };
    c.uac_request_set = [](uint8_t, int32_t) {};
    c.decode_stop = [](int) {};
    c.ndi_start = [](int, const std::string&) {};
    c.ndi_stop = [](int) {};
    c.ndi_find_sources = [](int) { return std::vector<NdiFoundSource>{}; };
    c.save_settings = [] { return 0; };
    return c;
}

bool set_up() {
    char folder[] = "/tmp/fuzz_engine_cmd_XXXXXX";
    if (!mkdtemp(folder)) abort();
    host::set_device_root(folder);
    std::filesystem::create_directories(std::string(folder) + "/run/media/udisk-mmcblk0p1/config");
    set_test_clock([] { return g_now; });
    set_test_delay([](uint32_t ms) { g_now += ms; });
    reply_header_prepare();
    reply_sink_set([](uint64_t, const uint8_t*, size_t) {});
    command_controllers() = quiet_controllers();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    config_ctrl::instance()->set_defaults();
    command_handlers_reset();
    cmd_channels_reset();
    // Pieces: a header byte (sender in bits 0-2, length in bits 3-7 times 64, plus one), a clock
    // step byte (bit 7: advance by the low bits times 50 ms), then the bytes.
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t header = data[at++];
        const uint8_t step = data[at++];
        const size_t length = std::min<size_t>(size - at, (header >> 3) * 64u + 1u);
        const uint16_t port = static_cast<uint16_t>(50000 + (header & 7));
        IsrReceiveBuffer(kSourceUdp, udp_source_key(0x0100007Fu, port), data + at, length);
        at += length;
        if (step & 0x80) g_now += (step & 0x7Fu) * 50u;
        cmd_frame_parse();
    }
    g_now += 10000;
    cmd_frame_parse();
    return 0;
}
