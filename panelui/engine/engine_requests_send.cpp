/*
 * Hands built requests to the stream-control link and remembers which answers are still open. A
 * send stops with false when its builder gives no request; otherwise engine_request_send picks the
 * link call by the request's kind, so true means handed over, not answered. Two pieces of state
 * tie answers to sends: the frame serial of the last video configuration and the last switch asked
 * of each camera index. Both are noted before the frame goes out and settled when
 * engine_video_cfg_answered or usb_camera_switch_answered is called.
 */
#include "panelui/engine/engine_requests_send.h"

#include <cstdio>
#include <cstring>

#include "common/time_util.h"
#include "panelui/engine/output_refusal_story.h"
#include "panelui/engine/stream_link.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/runtime/log_text.h"

namespace {

bool send_built(const std::optional<EngineRequest>& request) {
    return request && engine_request_send(*request);
}

// The URL request's text for the console, with every stream key masked.
std::string masked_urls_text(const std::array<EngineStreamUrl, 4>& table) {
    // The URLs are masked in a copy before building, because url_mask_key works on a single URL
    // and not on JSON text. The request built from it serves only for its text.
    std::array<EngineStreamUrl, 4> masked = table;
    for (auto& entry : masked)
        entry.url = url_mask_key(entry.url);
    auto request = engine_stream_urls_request(masked);
    // A mask can be longer than the key it replaces, so the masked request may pass the payload
    // limit when the real one fits; the console then shows an empty text.
    return request ? request->text() : std::string();
}

}  // namespace

bool engine_request_send(const EngineRequest& request) {
    switch (request.kind) {
        case EngineRequestKind::Json: {
            // The link call gets a writable pointer and sets the trailer itself, so it works on a
            // copy and the const request stays as built.
            std::vector<uint8_t> payload = request.payload;
            stream_link_send_payload(request.cmd, request.d0, request.d1, request.d2, request.d3,
                                     payload.data(), payload.size());
            return true;
        }
        case EngineRequestKind::FrameThenBytes:
            stream_link_send_frame_bytes(request.cmd, request.d0, request.d1, request.d2,
                                         request.d3, request.payload.data(),
                                         request.payload.size());
            return true;
        case EngineRequestKind::FrameOnly:
            stream_link_send_frame(request.cmd, request.d0, request.d1, request.d2, request.d3);
            return true;
    }
    return false;
}

namespace {
// There is one slot for the open video configuration: a newer send replaces the older one, whose
// answer then no longer matches.
struct VideoCfgAwaited {
    bool awaited = false;
    uint8_t serial = 0;
    uint64_t since_ms = 0;
} g_video_cfg;
}  // namespace

bool engine_video_cfg_send(int bitrate, int display_mode, uint8_t format,
                           const EngineVideoSize& size) {
    // Noted before the send: the link may take the answer while it sends.
    const VideoCfgAwaited before = g_video_cfg;
    // The wait is tied to the serial the next frame is expected to carry, one above the link's
    // current one. The cast makes 255 wrap to 0, as an 8-bit serial does. Another frame sent
    // between this line and the request would break the match.
    g_video_cfg =
        VideoCfgAwaited{true, static_cast<uint8_t>(stream_link().tx_serial + 1), now_ms()};
    if (send_built(engine_video_cfg_request(bitrate, display_mode, format, size))) return true;
    // Nothing was sent, so an earlier configuration that is still unanswered gets its wait back.
    g_video_cfg = before;
    return false;
}

bool engine_video_cfg_awaited() {
    // The wait lapses by time alone; the flag stays set until an answer, a reset or a new send
    // changes it.
    return g_video_cfg.awaited && now_ms() - g_video_cfg.since_ms < kVideoCfgAwaitMs;
}

void engine_video_cfg_answered(uint8_t serial) {
    // An answer to an earlier frame carries another serial and leaves the newer wait open.
    if (g_video_cfg.awaited && g_video_cfg.serial == serial) g_video_cfg.awaited = false;
}

void engine_video_cfg_await_reset() {
    g_video_cfg = VideoCfgAwaited{};
}

bool engine_stream_push_send(bool on) {
    return send_built(engine_stream_push_request(on));
}

bool engine_stream_urls_send(const std::array<EngineStreamUrl, 4>& table) {
    for (size_t i = 0; i < table.size(); ++i)
        std::printf("--stream cmd -- url_list_en[%zu] =%d, status =%d\r\n", i,
                    table[i].in_use ? 1 : 0, static_cast<int>(table[i].status));
    auto request = engine_stream_urls_request(table);
    if (!request) return false;
    std::printf("buffer:%s\r\n", masked_urls_text(table).c_str());
    return engine_request_send(*request);
}

bool engine_stream_url_send(int index, const EngineStreamUrl& entry) {
    auto request = engine_stream_url_request(index, entry);
    if (!request) return false;
    // The request is built a second time with the masked URL, for the console only; the unmasked
    // one is what gets sent.
    EngineStreamUrl masked = entry;
    masked.url = url_mask_key(entry.url);
    auto shown = engine_stream_url_request(index, masked);
    std::printf("buffer:%s\r\n", shown ? shown->text().c_str() : "");
    return engine_request_send(*request);
}

bool engine_ndi_push_send(bool on) {
    return send_built(engine_ndi_push_request(on));
}

bool engine_record_send(bool on) {
    return send_built(engine_record_request(on));
}

bool engine_multi_config_send(const std::array<EngineRecordChannel, kRecordChannels>& channels) {
    // The mixer's table of which inputs feed encode channels 1-3 goes first, so that the
    // recording starts on the record channels as they are now, not as the last output-format
    // change left them.
    record_formats_send();
    // The request is built before the wait is noted, so a refusal leaves an earlier wait untouched
    // and needs no restoring as in engine_video_cfg_send.
    auto request = engine_multi_config_request(channels);
    if (!request) return false;
    std::printf("multi config = %s\r\n", request->text().c_str());
    // The programme's channel 0 is among them: awaited as a video configuration.
    g_video_cfg =
        VideoCfgAwaited{true, static_cast<uint8_t>(stream_link().tx_serial + 1), now_ms()};
    return engine_request_send(*request);
}

bool engine_video_cfg_query() {
    // A query's true says only that it was handed to the link; the reply arrives separately and
    // goes through the parser for the same code and sub-code.
    return send_built(engine_query_request(0x01, 0x00));
}
bool engine_push_status_query() {
    return send_built(engine_query_request(0x01, 0x01));
}
bool engine_ndi_status_query() {
    return send_built(engine_query_request(0x04, 0x00));
}
bool engine_status_query() {
    return send_built(engine_query_request(0x7F, 0x00));
}
bool engine_record_status_query() {
    return send_built(engine_query_request(0x08, 0x00));
}
bool engine_record_success_query() {
    return send_built(engine_query_request(0x08, 0x55));
}

void engine_state_queries_send() {
    // The four results are dropped, so a query that cannot be built does not hold back the others.
    engine_record_status_query();
    engine_record_success_query();
    engine_ndi_status_query();
    engine_push_status_query();
}

bool stream_control_send_cmd_connect_ndi_hx(uint8_t input, const std::string& name, bool on,
                                            const std::string& address) {
    auto request = engine_ndi_connect_request(input, name, on, address);
    if (!request) return false;
    // The payload as text: up to its first zero byte (an off switch shows nothing), in the
    // console form, since the source name comes from the network.
    const auto& p = request->payload;
    // Without an address no 0 byte ends the name, so strnlen is bounded by the payload size and
    // the text can run into the sum byte. When switching on, it begins with the switch byte 1.
    const char* text = reinterpret_cast<const char*>(p.data());
    std::printf("--%s,%d,buf:%s --\n", __func__, __LINE__,
                log_text(text, strnlen(text, p.size())).c_str());
    return engine_request_send(*request);
}

bool stream_control_send_cmd_set_ndi_hx_refresh() {
    return engine_request_send(engine_ndi_refresh_request());
}

namespace {
// The last switch sent for each camera index (1 IN 5, 0 IN 6), until the engine answers it.
enum class CameraAsked { None, Off, On };
CameraAsked g_camera_asked[2] = {CameraAsked::None, CameraAsked::None};
}  // namespace

bool stream_control_send_cmd_uvc_switch(uint8_t index, bool on) {
    // The wish is noted before the send, so that an answer taken during it finds the wish. An
    // index of 2 or more is sent as well but not tracked.
    if (index < 2) g_camera_asked[index] = on ? CameraAsked::On : CameraAsked::Off;
    return engine_request_send(engine_uvc_switch_request(index, on));
}

bool usb_camera_switch_answered(uint8_t index, bool on) {
    if (index >= 2) return true;
    const CameraAsked asked = g_camera_asked[index];
    // Each wish is judged once: it is cleared before the comparison, and a repeated answer then
    // finds None and passes.
    g_camera_asked[index] = CameraAsked::None;
    // A report that nobody asked for is no refusal. With Off asked for index 1 and on reported,
    // the comparison fails and the story reads "the media engine runs the USB camera of IN 5 on,
    // not off as asked".
    if (asked == CameraAsked::None || (asked == CameraAsked::On) == on) return true;
    const std::string why = std::string("the media engine runs the USB camera of IN ") +
                            (index == 1 ? "5" : "6") + (on ? " on" : " off") + ", not" +
                            (on ? " off" : " on") + " as asked";
    std::printf("USB camera switch: %s\n", why.c_str());
    output_refusal_story("USB camera switch", why);
    return false;
}

bool ndi_source_refresh_request(uint8_t flag) {
    // A flag of 0 sends nothing and returns false, so false does not by itself mean a failed send.
    return flag != 0 && stream_control_send_cmd_set_ndi_hx_refresh();
}

bool engine_payload_send(uint8_t cmd, uint8_t code, uint8_t sub, const uint8_t* bytes,
                         size_t size) {
    return send_built(engine_payload_request(cmd, code, sub, bytes, size));
}
