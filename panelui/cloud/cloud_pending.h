// What the control core needs of the cloud client until the client itself is built: its
// connection flag and the hand-over of received messages to the remote-command channels.
#pragma once

#include <cstddef>
#include <cstdint>

// The MQTT client's connected flag; no client runs yet, so it stays false.
bool zel_mqtt_online_get();
// A received cloud message: its payload is executed as remote command frames (source type 4).
void zel_msg_arrived(const char* topic, const uint8_t* payload, size_t length);
