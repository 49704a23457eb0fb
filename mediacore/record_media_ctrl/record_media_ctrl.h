// The recording controller.
#pragma once

class record_media_ctrl {
  public:
    // The one object, created on first use; never deleted.
    static record_media_ctrl* instance();

    // Enables recorder channel 0 (the programme) with the common settings' size, rate and bit
    // rate; 0.
    int init_from_config();
};
