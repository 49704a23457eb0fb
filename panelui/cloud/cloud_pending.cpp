#include "panelui/cloud/cloud_pending.h"

#include <cstdio>

#include "panelui/mixer/firmware_versions.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/runtime/pending_calls.h"

namespace {

std::vector<std::vector<uint8_t>> g_fed;
size_t g_fed_count = 0;
uint8_t g_update_status = kUpdateNotAvailable;

// Keeps at most `kept` of the latest entries.
template <typename T>
void keep_latest(std::vector<T>& list, size_t kept) {
    if (list.size() > kept) list.erase(list.begin(), list.end() - static_cast<long>(kept));
}

}  // namespace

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
    g_update_status = kUpdateNotAvailable;
}
