// The board-status operations that talk to the media engine; the rest of the board status calls
// them, never the other way round.
#include <cstdio>

#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

// The three pointers must be valid. In the custom format only the low 16 bits of each word count:
// 0x00010780 gives a width of 0x780, which is 1920.
void output_stream_size(int32_t* width, int32_t* height, int32_t* rate) {
    const UserSetting* s = settings_get();
    if (s->outputs[0].format_id == kOutputFormatCustom) {
        *width = static_cast<int32_t>(s->custom_format.width & 0xFFFF);
        *height = static_cast<int32_t>(s->custom_format.height & 0xFFFF);
        *rate = static_cast<int32_t>(s->custom_format.rate & 0xFFFF);
    } else {
        *width = settings_output_width();
        *height = settings_output_height();
        *rate = settings_output_rate();
    }
}

// The first argument is 1 for input 5 and 0 for every other value, so callers pass only 4 or 5.
// usb_camera_stop uses the same mapping, which keeps a stop aimed at the camera its start
// addressed.
void usb_camera_start(int input) {
    stream_control_send_cmd_uvc_switch(input == 5 ? 1 : 0, true);
}

void usb_camera_stop(int input) {
    stream_control_send_cmd_uvc_switch(input == 5 ? 1 : 0, false);
}

void stream_video_cfg_send_current() {
    const UserSetting* s = settings_get();
    const int format = s->outputs[0].format_id;
    std::printf("format:%d\n", format);
    int bitrate = s->stream_bitrate_choice;
    // A choice of 6 or more is sent as 3; the stored setting is not altered.
    if (bitrate >= 6) bitrate = 3;
    EngineVideoSize size;
    output_stream_size(&size.width, &size.height, &size.freq);
    engine_video_cfg_send(bitrate, s->stream_display_mode != 0 ? 1 : 0,
                          static_cast<uint8_t>(format), size);
}
