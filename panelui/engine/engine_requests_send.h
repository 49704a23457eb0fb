// Sending the media-engine requests over the stream-control link. None waits for its reply; the
// replies arrive later through the link's frame handler. Each returns false when nothing was sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "panelui/engine/engine_requests.h"

// Hands a built request to the link (frame, then payload as its kind says).
bool engine_request_send(const EngineRequest& request);

bool engine_video_cfg_send(int bitrate, int display_mode, uint8_t format,
                           const EngineVideoSize& size);
// The last video configuration or record channel configuration sent (both set the programme's
// video), whoever sent it, awaits the engine's answer (for at most kVideoCfgAwaitMs): until it
// came, the engine's reports of what it runs may predate it.
constexpr uint32_t kVideoCfgAwaitMs = 30000;
bool engine_video_cfg_awaited();
// The engine answered the video configuration of this serial.
void engine_video_cfg_answered(uint8_t serial);
// Tests: nothing awaited.
void engine_video_cfg_await_reset();
bool engine_stream_push_send(bool on);
bool engine_stream_urls_send(const std::array<EngineStreamUrl, 4>& table);
// One entry of the URL table (index 1-4; any other index sends an empty list).
bool engine_stream_url_send(int index, const EngineStreamUrl& entry);
bool engine_ndi_push_send(bool on);
bool engine_record_send(bool on);
// Sends the record formats to the mixer (240/179) first, then the seven channels to the engine.
bool engine_multi_config_send(const std::array<EngineRecordChannel, kRecordChannels>& channels);
bool engine_video_cfg_query();
bool engine_push_status_query();
bool engine_ndi_status_query();
bool engine_record_status_query();
bool engine_record_success_query();
// The once-per-second poll: record state, record success, NDI state, push state.
void engine_state_queries_send();

// `address` (may be empty) tells the source apart from another of its name.
bool stream_control_send_cmd_connect_ndi_hx(uint8_t input, const std::string& name, bool on,
                                            const std::string& address = "");
// The engine's status (E1 7F 00): what each NDI input receives, among the rest.
bool engine_status_query();
bool stream_control_send_cmd_set_ndi_hx_refresh();
bool stream_control_send_cmd_uvc_switch(uint8_t index, bool on);
// The engine's answer to the last switch of camera `index` (C1 E1): `on` is what it runs. One that
// is not what was asked is told in the story and on the console; the answer returns whether the
// engine runs what was asked (also when nothing was asked).
bool usb_camera_switch_answered(uint8_t index, bool on);
// Asks the engine to search its NDI sources again when `flag` is not 0; 0 sends nothing.
bool ndi_source_refresh_request(uint8_t flag);
// Any payload behind a frame (see engine_payload_request).
bool engine_payload_send(uint8_t cmd, uint8_t code, uint8_t sub, const uint8_t* bytes, size_t size);
