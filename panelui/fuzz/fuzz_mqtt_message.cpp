// Cloud messages as the MQTT callback gets them: topic and payload of any bytes reach the logged
// form and the command channel.
#include <cstddef>
#include <cstdint>

#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/remote/command_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    command_channels_init();
    const size_t split = size ? data[0] % (size + 1) : 0;
    cloud_message_take(reinterpret_cast<const char*>(data), split, data + split, size - split);
    // Drain what arrived so the rings do not fill up across runs.
    for (int i = 0; i < kCommandChannelCount; ++i) {
        command_channel_handover_take(i);
        uint8_t byte;
        while (command_channel_get(i, byte) > 0) {
        }
    }
    return 0;
}
