// What the rest of the program needs of the cloud client and the firmware update until they are
// built: the connection flag, the hand-over of received messages to the remote-command channels,
// the requests to the cloud service, the JSON handlers of E0 and E1 frames and the board firmware
// upload. Calls without an effect of their own are noted in the pending-call trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The MQTT client's connected flag; no client runs yet, so it stays false.
bool zel_mqtt_online_get();
// A received cloud message: its payload is executed as remote command frames (source type 4).
void zel_msg_arrived(const char* topic, const uint8_t* payload, size_t length);

void zel_publish(const uint8_t* message, size_t length);
void zel_bind_request();
void zel_reset_request();
void zel_create_addr_request();
// The cloud and PC JSON handlers of E0 and E1 frames; until the cloud commands exist every code is
// answered with a bare success reply.
void process_zel_json_write(const char* text, size_t length);
void zel_json_get_device_info(const char* text, size_t length);

// Board firmware upload over the serial links.
void mcu_firmware_update();
void mcu_update_stream_reset();
void mcu_update_stream_feed(const uint8_t* bytes, size_t length);
uint8_t mcu_update_stream_status();

// Tests: what was published and fed to the upload (each feed is one entry), a status to report,
// and all of it back to its start.
const std::vector<std::string>& zel_published();
const std::vector<std::vector<uint8_t>>& mcu_update_stream_fed();
void mcu_update_stream_status_force(uint8_t status);
void cloud_pending_reset();
