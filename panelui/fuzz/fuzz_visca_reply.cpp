// Camera replies as the VISCA receive thread gets them: any datagram is split into messages and
// read back in wait modes 1 and 2 and as an inquiry answer.
#include <cstddef>
#include <cstdint>

#include "panelui/network/camera_channels.h"
#include "panelui/network/visca.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    camera_channel_set(0);
    for (int mode : {kViscaWaitReply, kViscaWaitCompletion}) {
        camera_slot_clear(0);
        visca_split_datagram(
            data, size,
            [](const uint8_t* message, size_t length, void*) {
                camera_slot_put(0, CameraReply(message, message + length));
            },
            nullptr);
        ViscaContext ctx;
        ctx.wait_mode = mode;
        ctx.reply_timeout_ms = 0;
        while (visca_get_reply(ctx) == kViscaOk && ctx.reply_length <= kViscaReplyMax) {
        }
    }
    camera_slot_clear(0);
    return 0;
}
