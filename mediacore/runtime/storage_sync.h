// The flush that follows a settings save.
#pragma once

// Flushes every file system to its medium, as the device does after a settings save. Off the
// device the host's disks are not ours to flush, so nothing happens there.
void storage_sync();
