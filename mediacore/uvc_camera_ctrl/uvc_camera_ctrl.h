// The USB camera input controller.
#pragma once

class uvc_camera_ctrl {
  public:
    // The one object, created on first use; never deleted.
    static uvc_camera_ctrl* instance();

    // Starts the camera thread; 0.
    int start();
};
