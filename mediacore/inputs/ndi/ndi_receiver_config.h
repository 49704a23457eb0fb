// The settings every NDI receiver of the engine is created with.
#pragma once

#include "platform/ndi/ndi_lib.h"

// 303: H.264 and HEVC sources arrive as the compressed access units they send.
constexpr int kNdiColorFormatCompressed = 303;
// 100: the format of sources whose video was not probed as H.264 or HEVC.
constexpr int kNdiColorFormatPlain = 100;

// The configuration text (JSON) handed to every receiver creation.
extern const char* const kNdiReceiverConfig;

inline NDIlib_recv_create_v3_t ndi_receiver_settings(int color_format) {
    NDIlib_recv_create_v3_t settings;
    settings.color_format = color_format;
    settings.bandwidth = 100;
    settings.allow_video_fields = true;
    settings.p_ndi_recv_name = nullptr;
    return settings;
}
