// Live MPEG-TS muxer: producers push H.264 access units and ADTS AAC frames with 90 kHz
// timestamps into two elementary-stream rings; the builder thread (TsBuilder) takes them in
// timestamp order, makes PES and 188-byte transport packets (PAT and PMT before every video
// frame) and puts them into the output ring, which a consumer empties with PopTsData.
//
// One muxer per process. Each elementary-stream ring has one producer (PushVideoEs /
// PushAudioEs, no lock) and the builder as consumer; the output ring is shared by the builder and
// the consumer under the muxer's mutex. TsMuxStart allocates the rings before the thread runs;
// TsMuxStop joins the thread before freeing them, so pushes must have stopped by then.
#pragma once

#include <cstdint>

#include "mediacore/outputs/ts/ts_packets.h"

constexpr uint32_t kTsAudioRingSize = 1u << 20;
constexpr uint32_t kTsVideoRingSize = 20u << 20;
constexpr uint32_t kTsOutputRingSize = 21u << 20;
// 5 s at 90 kHz: the widest gap the builder lets between audio and video.
constexpr int64_t kTsAvSyncWindow = 450000;

int TsMuxStart();  // 1, or 0 when the rings or the thread cannot be had
int TsMuxStop();   // 0
void TsMuxFreeBuffers();

int PushVideoEs(const uint8_t* data, uint32_t length, int64_t timestamp);  // 1, or 0 no room
int PushAudioEs(const uint8_t* data, uint32_t length, int64_t timestamp);
int PushTsData(const uint8_t* data, uint32_t length);
// 1 with one output entry (the packets of one table or frame) copied and consumed; 0 when empty
// or the entry is larger than `capacity`.
int PopTsData(uint8_t* buffer, uint32_t capacity, uint32_t* length);
// Oldest entry of an elementary-stream ring, not consumed.
int PopVideoEs(uint8_t* buffer, uint32_t capacity, int64_t* timestamp, uint32_t* length);
int PopAudioEs(uint8_t* buffer, uint32_t capacity, int64_t* timestamp, uint32_t* length);

// Frame rate, sample rate and samples per frame (defaults 60, 48000, 1024).
void SetTsMuxParams(uint32_t frame_rate, uint32_t sample_rate, uint32_t samples_per_frame);

// Converters run by the builder: 1 when the frame was accepted.
int VidEsToTs(const uint8_t* data, uint32_t length, int64_t timestamp);
int AudEsToTs(const uint8_t* data, uint32_t length, int64_t timestamp);
// Lower level: bytes of packets put out, or 0.
uint32_t h264_frame_to_ts(const TsEsFrame& frame);
uint32_t aac_frame_to_ts(const TsEsFrame& frame);

// Placeholders kept for callers of the old interface: they do nothing.
int TsMuxPlaceholderOpen();   // -1
int TsMuxPlaceholderClose();  // 0
