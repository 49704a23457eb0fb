/*
 * Runs the system-wide sync on the device and nothing elsewhere.
 */
#include "mediacore/runtime/storage_sync.h"

#include <unistd.h>

#include "platform/host_paths.h"

void storage_sync() {
    if (host::on_device()) ::sync();
}
