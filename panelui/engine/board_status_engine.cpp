// The board-status operations that talk to the media engine.
#include <cstdio>

#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/runtime/user_setting.h"

void usb_camera_start(int input) {
    stream_control_send_cmd_uvc_switch(input == 5 ? 1 : 0, true);
}

void stream_video_cfg_send_current() {
    const UserSetting* s = settings_get();
    const int format = s->outputs[0].format_id;
    std::printf("format:%d\n", format);
    int bitrate = s->stream_bitrate_choice;
    if (bitrate >= 6) bitrate = 3;
    EngineVideoSize size;
    output_stream_size(&size.width, &size.height, &size.freq);
    engine_video_cfg_send(bitrate, s->stream_display_mode != 0 ? 1 : 0,
                          static_cast<uint8_t>(format), size);
}
