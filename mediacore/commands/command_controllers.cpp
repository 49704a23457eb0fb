// Wiring of the handlers to the engine's controllers. Operations that a controller does not offer
// yet do the least their caller needs and say so in the log.
#include "mediacore/commands/command_controllers.h"

#include "mediacore/audio/logic/fpga_audio_ctrl.h"
#include "mediacore/decoder/decoder_ctrl.h"
#include "mediacore/encoder/encoder_ctrl.h"
#include "mediacore/inputs/ndi/ndi_rx_ctrl.h"
#include "mediacore/inputs/uac/uac_audio_ctrl.h"
#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/outputs/record/recorder.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/logger.h"

// Fills every member of the table, including those the header allows to be absent, so the
// handlers' checks for an empty function matter only for tables built elsewhere. The lambdas
// capture nothing and look their controller up on each call, so building the table runs no
// controller code.
CommandControllers command_controllers_default() {
    CommandControllers c;
    c.restart_main_channel = [] { return EncoderCtrl::instance()->RestartMainChannel(); };
    c.main_channel_running = [] { return EncoderCtrl::instance()->MainChannelRunning(); };
    c.main_channel_starting = [] { return EncoderCtrl::instance()->MainChannelStarting(); };
    c.restart_layers = [] { return EncoderCtrl::instance()->RestartLayers(); };
    c.stop_encode = [] { EncoderCtrl::instance()->StopEncode(); };
    c.encode_no_thread = [](int channel) { return EncoderCtrl::instance()->NoThread(channel); };
    c.main_channel_without_thread = [] {
        return EncoderCtrl::instance()->MainChannelWithoutThread();
    };
    c.main_channel_try_again = [] { return EncoderCtrl::instance()->TryMainChannelAgain(); };
    c.push_urls_change = [](const std::string& url1, const std::string& url2,
                            const std::string& url3, const std::string& url4) {
        // The pointers stay valid only while the caller's strings live, which is certain just for
        // the length of this call. An unused slot arrives as an empty text, not as null; switching
        // the push off passes four of them.
        rtmp_pusher_all_url_config_change(url1.c_str(), url2.c_str(), url3.c_str(), url4.c_str());
    };
    c.push_connected_mask = [] { return static_cast<uint32_t>(rtmp_pusher_connected_mask()); };
    // cmd_push_set calls this on each request that turns the push on, a running one included, so
    // the init has to bear being repeated. Any answer but 0 refuses the request.
    c.push_thread_ready = [] { return rtmp_pusher_ctrl_init(); };
    c.ndi_push_restart = [] { ndi_push_restart(); };
    c.ndi_push_stop = [] { ndi_push_stop(); };
    c.ndi_tx_status = [] { return ndi_tx_status(); };
    // ndi_restart_failure polls this beside the status, so a start error ends its wait at once
    // instead of after the full second.
    c.ndi_no_thread = [] { return ndi_hx_start_error() != 0; };
    c.record_update = [](int channel, int enable, int width, int height, int fps, int bitrate) {
        LOG_I("record update chn:%d, enable:%d, width:%d, height:%d, fps:%d, bitrate:%d", channel,
              enable, width, height, fps, bitrate);
        // The cast keeps only the low eight bits of `enable`: 1 stays 1, but 256 would become 0
        // and switch the channel off. The handlers pass 0 or 1, or a value read back through
        // record_channel.
        channel_plan::instance().update(
            channel,
            RecordChannelSettings{static_cast<uint8_t>(enable), width, height, fps, bitrate});
    };
    c.record_channel = [](int channel) {
        // Undo keeps these five values and hands them back to record_update, so both lambdas must
        // carry the same fields in the same order.
        const RecordChannelSettings p = channel_plan::instance().get(channel);
        return RecordChannel{p.enable, p.width, p.height, p.fps, p.bitrate};
    };
    c.start_record = [] { return start_record(); };
    // Describes the latest start, so it is read after start_record; the handlers ask for it only
    // when that answered LeavesRoot.
    c.record_start_refusal = [] { return recorder::instance().start_refusal(); };
    c.stop_record = [] { stop_record(); };
    c.recording = [] { return recorder::instance().recording(); };
    c.record_time = [] { return recorder::instance().record_time(); };
    c.record_end_reason = [] { return recorder::instance().end_reason(); };
    c.record_file = [] { return recorder::instance().channel_file(0); };
    c.push_destinations = [] { return rtmp_pusher_destinations(); };
    c.audio_inputs_start = [] { fpga_audio_ctrl::instance()->start_input_channels(); };
    c.audio_inputs_stop = [] { fpga_audio_ctrl::instance()->stop_input_channels(); };
    c.uvc_request_set = [](uint8_t request, int32_t index) {
        uvc_camera_ctrl::instance()->enabled = request;
        uvc_camera_ctrl::instance()->input_index = index;
    };
    c.uvc_request = [] { return uvc_camera_ctrl::instance()->enabled.load(); };
    c.uvc_input = [] { return uvc_camera_ctrl::instance()->input_index.load(); };
    c.uvc_running = [] { return uvc_camera_ctrl::instance()->streaming.load(); };
    c.uac_request_set = [](uint8_t request, int32_t index) {
        uac_audio_ctrl::instance()->enabled = request;
        uac_audio_ctrl::instance()->input_index = index;
    };
    c.decode_stop = [](int index) { DecoderCtrl::instance()->DecodeStop(index); };
    c.ndi_start = [](int index, const std::string& name, const std::string& address) {
        ndi_start(index, name.c_str(), address.c_str());
    };
    c.ndi_stop = [](int index) { ndi_stop(index); };
    c.ndi_input_status = [](int index) { return ndi_input_status_text(index); };
    c.ndi_find_sources = [](int seconds) {
        // A negative time counts as 0; cast directly, -1 would become 4294967295 seconds.
        const uint32_t count = ndi_find_source(static_cast<uint32_t>(seconds < 0 ? 0 : seconds));
        std::vector<NdiFoundSource> found;
        ndi_found_source record;
        // Ends at the first index that cannot be read, even below `count`: with 3 found and index
        // 1 failing, only source 0 is returned. `record` is reused each round, which works because
        // push_back copies its texts into strings.
        for (uint32_t i = 0; i < count && ndi_source_at(i, &record); ++i)
            found.push_back({record.name, record.address});
        return found;
    };
    c.save_settings = [] { return save_common(); };
    return c;
}

// The table is built on the first call and shared from then on. Callers get a reference, so
// replacing a member, as a test does with its doubles, changes it for every handler; do that only
// while no handler runs.
CommandControllers& command_controllers() {
    static CommandControllers table = command_controllers_default();
    return table;
}
