// The protocol check: which enabled cameras answer, and in which framing.
#include <cstdio>
#include <mutex>

#include "panelui/network/camera_control.h"
#include "panelui/network/icmp_ping.h"
#include "panelui/network/visca.h"

namespace {

// The focus-mode inquiry (tried once more when it fails); true when the camera answered 2 or 3.
bool camera_answers(int channel, int round) {
    uint32_t value = 0;
    uint8_t result = kViscaFail;
    for (int attempt = 0; attempt < 2 && result != kViscaOk; ++attempt) {
        ViscaContext ctx;
        ctx.wait_mode = kViscaWaitReply;
        camera_slot_clear(channel);
        result = visca_focus_mode_inquiry(ctx, camera_channel_net(channel).visca_address, &value);
        std::printf("--check ch=%d,value =%d,result=%d\r\n", channel, static_cast<int>(value),
                    result);
    }
    const bool answered = result == kViscaOk && (value == 2 || value == 3);
    std::printf("-----------%s,%sresult[%d]:%d ---\n", "CameraCheckProtocolType_process",
                round == 1 ? "111111" : "2222222", channel, answered ? 1 : 0);
    return answered;
}

void check_channel(int channel) {
    const CameraChannelNet net = camera_channel_net(channel);
    const uint8_t* ip = net.ip;
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    if (icmp_ping(text) <= 0) return;

    // This thread's commands go to the camera checked; the active channel of the others stays.
    CameraChannelScope scope(channel);
    bool answered = camera_answers(channel, 1);
    if (!answered) answered = camera_answers(channel, 2);
    if (answered) {
        camera_valid_set(channel, 1);
        camera_found_set(channel, 1);
        camera_check_failures_set(channel, 0);
        std::printf("Set ch=%d,_camera_checkValid = %d,protocol=%d\r\n", channel, 1,
                    camera_protocol_get(channel));
    } else {
        // Try the other framing next time; after two failed passes the channel is settled as not
        // found, so a missing camera costs nothing until its settings change.
        const int failures = camera_check_failures_get(channel) + 1;
        camera_protocol_set(channel, !camera_protocol_get(channel));
        camera_check_failures_set(channel, failures);
        if (failures > 1) {
            camera_check_failures_set(channel, 0);
            camera_valid_set(channel, 1);
            camera_found_set(channel, 0);
            camera_protocol_set(channel, 1);
            std::printf("Set ch=%d,_camera_checkValid = %d,protocol=%d\r\n", channel, 1, 1);
            std::printf("camera ch=%d,no connect\r\n", channel);
        }
    }
}

}  // namespace

void camera_check_channels() {
    for (int channel = 0; channel < kCameraSlots; ++channel)
        if (camera_state_get()->enable[channel] && !camera_valid_get(channel))
            check_channel(channel);
}
