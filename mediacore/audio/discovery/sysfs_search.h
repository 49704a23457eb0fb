// Searching the USB controllers' sysfs trees for video nodes. Paths are device paths below the
// device root; plain functions, any thread.
#pragma once

#include <string>

// Depth-first search below `path` for a directory named `name` (directories only, "." and ".."
// skipped, symbolic links not followed). On success stores the directory holding it and answers
// true.
bool audio_dir_search(const std::string& path, const std::string& name, std::string* holder);

struct UsbVideoNode {
    std::string video_path;  // "/dev/videoN"
    bool found = false;
    bool found_second = false;
    std::string port;  // first path component below the controller's folder
};

// The two controllers the search knows (their device paths, ending in '/').
extern const char* const kUsbControllerFolders[2];

// Looks below controller 0 or 1 for a video node; a node not found leaves the record cleared.
void usb_video_node_lookup(int controller, UsbVideoNode* node);
