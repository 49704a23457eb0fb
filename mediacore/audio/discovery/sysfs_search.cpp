/*
 * Finds a controller's video node by walking its directory tree for "video4linux" and then probing
 * numbered entries there. The recursive search reports the directory that holds the match, not the
 * match itself, because the lookup needs that path twice: to cut the port out of it and to build
 * the candidate names.
 */
#include "mediacore/audio/discovery/sysfs_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/device_open.h"
#include "platform/host_paths.h"

const char* const kUsbControllerFolders[2] = {
    "/sys/devices/platform/usbdrd3_0/fc000000.usb/",
    "/sys/devices/platform/axi/ff9d0000.usb/fe200000.usb/",
};

namespace {

constexpr size_t kHolderMax = 1023;
constexpr int kMaxDepth = 32;  // sysfs trees are shallow; this bounds a looping tree

std::string join(const std::string& path, const char* name) {
    const bool slash = !path.empty() && path.back() == '/';
    return path + (slash ? "" : "/") + name;
}

bool search(const std::string& path, const std::string& name, std::string* holder, int depth) {
    if (depth > kMaxDepth) return false;
    DIR* dir = host::device_opendir(path, true);
    if (!dir) return false;
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(dir);
        if (!entry) break;
        // A symbolic link has a type of its own and is passed over here; following links could
        // lead back up the tree.
        if (entry->d_type != DT_DIR) continue;
        const std::string entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        if (entry_name == name) {
            // A holder path longer than 1023 characters is not reported, and the search goes on
            // with the next entry.
            if (path.size() <= kHolderMax) *holder = path;
            found = path.size() <= kHolderMax;
        } else {
            found = search(join(path, entry->d_name), name, holder, depth + 1);
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

bool audio_dir_search(const std::string& path, const std::string& name, std::string* holder) {
    return holder && search(path, name, holder, 0);
}

void usb_video_node_lookup(int controller, UsbVideoNode* node) {
    *node = UsbVideoNode();
    if (controller < 0 || controller > 1) return;
    const std::string prefix = host::device_path(kUsbControllerFolders[controller]);
    std::string holder;
    if (!audio_dir_search(prefix, "video4linux", &holder)) return;
    // With a prefix ending in '/', a holder of prefix + "usb1/1-1" leaves "usb1/1-1" and the port
    // "usb1"; a match directly below the prefix leaves the port empty.
    const std::string below = holder.size() > prefix.size() ? holder.substr(prefix.size()) : "";
    node->port = below.substr(0, below.find('/'));
    if (controller == 0) node->found = true;
    node->found_second = true;
    // The lowest number wins: with video3 and video5 present the path is "/dev/video3".
    for (int n = 0; n < 20; ++n) {
        struct stat st {};
        const std::string candidate = holder + "/video4linux/video" + std::to_string(n);
        if (host::device_stat(candidate, &st, true) == 0) {
            node->video_path = "/dev/video" + std::to_string(n);
            break;
        }
    }
}
