// Requests of the control program to the media engine.
//
// Each request is a frame (cmd, code, sub, two more data bytes) and, for most, a payload: compact
// JSON text followed by one byte, the sum of the text bytes. Builders produce the request as data
// so that its exact bytes can be checked; the senders hand it to the stream-control link.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panelui/video/video_format.h"

// The engine reads a payload (text and trailer) into a 4096-byte buffer; a longer request would
// be refused or cut there, so it is refused here before anything is sent.
constexpr size_t kEnginePayloadMax = 4096;

// How a request travels on the link.
enum class EngineRequestKind {
    Json,            // frame, then payload with flow control; the link sets the trailer
    FrameThenBytes,  // frame, then the raw payload bytes (trailer already set)
    FrameOnly,       // frame without payload
};

struct EngineRequest {
    EngineRequestKind kind = EngineRequestKind::FrameOnly;
    uint8_t cmd = 0;
    uint8_t d0 = 0;                // code
    uint8_t d1 = 0;                // sub-code (or input / on for the binary requests)
    uint8_t d2 = 0;                // payload length low byte, or data
    uint8_t d3 = 0;                // payload length high byte, or data
    std::vector<uint8_t> payload;  // with its trailer byte as last byte

    // The JSON text of a JSON request (payload without the trailer).
    std::string text() const;
};

// The engine's resolution code for a format id (kFormatCustom for the custom output format).
uint8_t engine_resolution_code(uint8_t format_id);

// One entry of the output page's stream URL table as the URL request needs it.
struct EngineStreamUrl {
    std::string url;
    int32_t status = 0;
    bool in_use = false;
};

// One record channel (0 = programme, 1-6 = video inputs) for the multi configuration.
struct EngineRecordChannel {
    bool enabled = false;
    uint8_t format_id = 0;
    int32_t bitrate = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t freq = 0;
};
constexpr size_t kRecordChannels = 7;

// Size and rate of the output that the video configuration carries.
struct EngineVideoSize {
    int32_t width = 0;
    int32_t height = 0;
    int32_t freq = 0;
};

// Builders. A JSON request that cannot be printed or does not fit the engine's payload limit gives
// no request (with a console message naming the request).
std::optional<EngineRequest> engine_video_cfg_request(int bitrate, int display_mode, uint8_t format,
                                                      const EngineVideoSize& size);
std::optional<EngineRequest> engine_stream_push_request(bool on);
std::optional<EngineRequest> engine_stream_urls_request(
    const std::array<EngineStreamUrl, 4>& table);
// The URL request for one entry of the table: index 1-4 sends that entry alone with its status
// word, any other index an empty list.
std::optional<EngineRequest> engine_stream_url_request(int index, const EngineStreamUrl& entry);
std::optional<EngineRequest> engine_ndi_push_request(bool on);
std::optional<EngineRequest> engine_record_request(bool on);
std::optional<EngineRequest> engine_multi_config_request(
    const std::array<EngineRecordChannel, kRecordChannels>& channels);
std::optional<EngineRequest> engine_query_request(uint8_t code, uint8_t sub);
// The F0 62 payload: the switch byte, the source's name and, when `address` is given, a 0 byte
// and the address (two sources of one name told apart; an engine that reads the name alone stops
// at the 0 byte), then the sum.
std::optional<EngineRequest> engine_ndi_connect_request(uint8_t input, const std::string& name,
                                                        bool on, const std::string& address = "");
EngineRequest engine_ndi_refresh_request();
EngineRequest engine_uvc_switch_request(uint8_t index, bool on);
// Any payload behind a given frame: the `size` bytes are copied and the copy's last byte becomes
// the sum of the bytes before it; d2 and d3 carry the size. Nothing for a size of 0 or above the
// engine's payload limit.
std::optional<EngineRequest> engine_payload_request(uint8_t cmd, uint8_t code, uint8_t sub,
                                                    const uint8_t* bytes, size_t size);

// A push URL fit for a console line: the last path element (the stream key) is masked.
std::string url_mask_key(const std::string& url);
