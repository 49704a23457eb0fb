/*
 * Creates the folders for settings and temporary files, reporting each failure and still trying
 * the next one.
 */
#include "panelui/app/device_folders.h"

#include <cstdio>
#include <string>

#include "panelui/settings/settings_files.h"
#include "platform/host_paths.h"

void device_folders_make() {
    const std::string prefix = kSettingsFilePrefix;
    // Keeps what stands before the prefix's last slash; the rest begins the file names.
    const std::string settings_folder = prefix.substr(0, prefix.rfind('/'));
    for (const std::string& folder : {settings_folder, std::string("/tmp")}) {
        std::string error;
        if (!host::ensure_device_folder(folder, &error))
            std::printf("device folder %s: %s\n", folder.c_str(), error.c_str());
    }
    std::fflush(stdout);
}
