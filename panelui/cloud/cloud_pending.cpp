#include "panelui/cloud/cloud_pending.h"

#include <cstdio>

#include "panelui/remote/command_channel.h"

bool zel_mqtt_online_get() {
    return false;
}

void zel_msg_arrived(const char* topic, const uint8_t* payload, size_t length) {
    std::printf("Message arrived topic: %s len: %zu\n", topic ? topic : "", length);
    IsrReceiveBuffer(kSourceCloud, 0, payload, length);
}
