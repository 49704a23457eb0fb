// A list of the USB cameras present, with their makers and modes, kept up to date every 500 ms by
// a thread of its own. Nothing in the engine starts it. Start and stop from one thread; the getter
// from any (it answers a copy).
#pragma once

#include <string>
#include <vector>

#include "mediacore/inputs/uvc/uvc_camera_types.h"

struct UvcCameraRecord {
    int number = -1;  // N of /dev/videoN
    std::string card;
    std::string manufacturer;
    std::vector<uvc_video_mode> modes;
};

// -1 when the list thread already runs, else 0.
int uvc_camera_list_start();
void uvc_camera_list_stop();
std::vector<UvcCameraRecord> uvc_camera_list();
// One scan and probe of every camera (the thread's pass).
std::vector<UvcCameraRecord> uvc_camera_list_scan();
// Always -1: a place-holder the engine keeps.
int uvc_camera_stub();
