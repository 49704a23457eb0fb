// FLV tag bodies and AMF0 values that the RTMP push sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum RtmpPacketType : int { kRtmpAudio = 8, kRtmpVideo = 9, kRtmpData = 18 };

// Parameters for the metadata and the sequence headers.
struct rtmp_pusher_stream_info {
    uint32_t width = 0;
    uint32_t height = 0;
    double framerate = 0;      // pictures per second of the channel
    std::vector<uint8_t> sps;  // header byte included, start code excluded
    std::vector<uint8_t> pps;
    uint32_t audio_sample_rate = 48000;
    uint32_t audio_sample_size = 16;
    uint32_t audio_codec_id = 10;
    uint32_t stereo = 1;
};

// Byte writers: each returns the position behind what it wrote.
uint8_t* flv_put_byte(uint8_t* p, uint8_t v);
uint8_t* flv_put_be16(uint8_t* p, uint32_t v);
uint8_t* flv_put_be24(uint8_t* p, uint32_t v);
uint8_t* flv_put_be32(uint8_t* p, uint32_t v);
uint8_t* flv_put_be64(uint8_t* p, uint64_t v);
uint8_t* flv_put_amf_string(uint8_t* p, const char* text);  // 16-bit length, bytes
uint8_t* flv_put_amf_double(uint8_t* p, double v);          // marker 0, IEEE double

// "@setDataFrame" "onMetaData" object with the stream's properties (222 bytes).
std::vector<uint8_t> flv_metadata_body(const rtmp_pusher_stream_info& info);
// AVC sequence header (AVCDecoderConfigurationRecord behind 17 00 00 00 00).
std::vector<uint8_t> flv_avc_header_body(const uint8_t* sps, size_t sps_len, const uint8_t* pps,
                                         size_t pps_len);
// AAC sequence header: AF 00 11 90 (AAC-LC, 48000 Hz, stereo).
std::vector<uint8_t> flv_aac_header_body();
// Video tag body: 17/27 01 00 00 00, then the payload as given (already length-prefixed).
std::vector<uint8_t> flv_video_body(bool key, const uint8_t* payload, size_t size);
// Audio tag body: AF 01 and the raw AAC frame.
std::vector<uint8_t> flv_aac_body(const uint8_t* frame, size_t size);
