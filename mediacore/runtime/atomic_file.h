// Whole-file replacement that a power cut cannot leave half written.
#pragma once

#include <string>

// Writes the bytes to a temporary file beside `path`, flushes and syncs it, renames it over
// `path` and syncs the folder. False (and `path` untouched) when any step fails.
bool write_file_atomically(const std::string& path, const std::string& bytes);

// Flushes every file system to its medium, as the device does after a settings save. Off the
// device the host's disks are not ours to flush, so nothing happens there.
void storage_sync();
