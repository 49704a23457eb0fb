/*
 * Notes each call of the two JSON handlers in the pending-call trace with the request's d0 and d1;
 * their text arguments are not read.
 */
#include "panelui/cloud/cloud_pending.h"

#include <cstdio>

#include "panelui/mixer/firmware_versions.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/runtime/pending_calls.h"

void process_zel_json_write(const char* /*text*/, size_t /*length*/) {
    pending_note("process_zel_json_write %d/%d", remote_request().d0, remote_request().d1);
}

void zel_json_get_device_info(const char* /*text*/, size_t /*length*/) {
    firmware_versions_refresh();
    pending_note("zel_json_get_device_info %d/%d", remote_request().d0, remote_request().d1);
}

