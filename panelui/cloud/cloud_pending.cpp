#include "panelui/cloud/cloud_pending.h"

#include <cstdio>

#include "panelui/mixer/firmware_versions.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/runtime/pending_calls.h"

namespace {

std::vector<std::vector<uint8_t>> g_fed;
size_t g_fed_count = 0;
std::vector<std::string> g_published;
uint8_t g_update_status = kUpdateNotAvailable;

// Keeps at most `kept` of the latest entries.
template <typename T>
void keep_latest(std::vector<T>& list, size_t kept) {
    if (list.size() > kept) list.erase(list.begin(), list.end() - static_cast<long>(kept));
}

}  // namespace

bool zel_mqtt_online_get() {
    return false;
}

void zel_msg_arrived(const char* topic, const uint8_t* payload, size_t length) {
    std::printf("Message arrived topic: %s len: %zu\n", topic ? topic : "", length);
    IsrReceiveBuffer(kSourceCloud, 0, payload, length);
}

void zel_publish(const uint8_t* message, size_t length) {
    g_published.emplace_back(reinterpret_cast<const char*>(message), length);
    keep_latest(g_published, kPublishedKept);
}

const std::vector<std::string>& zel_published() {
    return g_published;
}

void zel_bind_request() {
    pending_note("zel_bind_request");
}

void zel_reset_request() {
    pending_note("zel_reset_request");
}

void zel_create_addr_request() {
    pending_note("zel_create_addr_request");
}

void process_zel_json_write(const char* /*text*/, size_t /*length*/) {
    pending_note("process_zel_json_write %d/%d", remote_request().d0, remote_request().d1);
}

void zel_json_get_device_info(const char* /*text*/, size_t /*length*/) {
    firmware_versions_refresh();
    pending_note("zel_json_get_device_info %d/%d", remote_request().d0, remote_request().d1);
}

bool mcu_firmware_update() {
    pending_note("mcu_firmware_update");
    return false;
}

void mcu_update_stream_reset() {
    g_fed.clear();
    g_fed_count = 0;
}

void mcu_update_stream_feed(const uint8_t* bytes, size_t length) {
    g_fed.emplace_back(bytes, bytes + length);
    keep_latest(g_fed, kFedKept);
    ++g_fed_count;
}

size_t mcu_update_stream_fed_count() {
    return g_fed_count;
}

uint8_t mcu_update_stream_status() {
    return g_update_status;
}

const std::vector<std::vector<uint8_t>>& mcu_update_stream_fed() {
    return g_fed;
}

void mcu_update_stream_status_force(uint8_t status) {
    g_update_status = status;
}

void cloud_pending_reset() {
    g_fed.clear();
    g_fed_count = 0;
    g_published.clear();
    g_update_status = kUpdateNotAvailable;
}
