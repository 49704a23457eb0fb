/*
 * Starts the engine by running a set of replaceable steps in a fixed order. engine_startup_default
 * fills the set with calls to the real controllers and connects the inputs to their consumers:
 * microphone sound to playback and the recorder, camera video to the decoder.
 * vaskolt_pemo_dax_init then runs the steps on the calling thread; requests to the command port
 * are held from before it opens until the last step.
 */
#include "mediacore/app/engine_startup.h"

#include <pthread.h>

#include "mediacore/app/engine_outputs.h"
#include "mediacore/app/heartbeat.h"
#include "mediacore/app/ndi_address_watch.h"
#include "mediacore/audio/logic/audio_play_ctrl.h"
#include "mediacore/audio/logic/fpga_audio_ctrl.h"
#include "mediacore/audio/logic/fpga_audio_regs.h"
#include "mediacore/commands/vaskolt_sdk_ui.h"
#include "mediacore/decoder/decoder_ctrl.h"
#include "mediacore/encoder/encoder_ctrl.h"
#include "mediacore/inputs/uac/uac_audio_ctrl.h"
#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/outputs/record/recorder.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"
#include "platform/thread_start.h"

namespace {

// pthread_create passes its thread function a single void pointer, so the body's own address
// travels as that argument and is cast back here; nothing is allocated that would need an owner.
void* run_body(void* body) {
    reinterpret_cast<ThreadBody>(body)();
    return nullptr;
}

}  // namespace

int spawn_detached(ThreadBody body) {
    pthread_t thread;
    int error = host::thread_create(&thread, nullptr, run_body, reinterpret_cast<void*>(body));
    if (error != 0) return error;
    // Nobody joins these threads; detaching lets the system release each one's resources when it
    // ends.
    pthread_detach(thread);
    return 0;
}

EngineStartup engine_startup_default() {
    // The lambdas look up their controllers only when a step runs, so building this set starts
    // nothing, and a test can replace single members before running it.
    EngineStartup s;
    s.spawn = spawn_detached;
    s.fpga_regs_map = [] { fpga_regs_map(); };
    s.rtmp_pusher_ctrl_init = [] { rtmp_pusher_ctrl_init(); };
    s.rtmp_pusher_enable = [] { rtmp_pusher_set_enable(1); };
    s.sdk_ui_init = [] {
        // The hold must come before the init that opens the port, or a request could be served
        // while later steps are still to run.
        command_serving_hold();
        vaskolt_sdk_ui_init();
    };
    s.serve_commands = command_serving_release;
    s.outputs_install = engine_outputs_install;
    s.fpga_audio_start = [] { fpga_audio_ctrl::instance()->start_program_channel(); };
    s.record_init = [] {
        // The programme's recording follows the common settings until the panel sends its own.
        const cfg_common_t& c = config_ctrl::instance()->cfg_common;
        const RecordChannelSettings main{1, c.wight, c.height, c.fps, c.BitRate};
        LOG_I("record update chn:%d, enable:%d, width:%d, height:%d, fps:%d, bitrate:%d", 0,
              main.enable, main.width, main.height, main.fps, main.bitrate);
        // Channel 0 is the programme's; the update comes before encoder_start, so its settings are
        // in place when the main channel starts.
        channel_plan::instance().update(0, main);
    };
    s.encoder_start = [] { EncoderCtrl::instance()->StartMainChannel(); };
    s.decoder_start = [] { DecoderCtrl::instance()->StartQueues(); };
    s.uac_audio_start = [] {
        // A microphone's sound goes to its input's playback into the logic and, as AAC, to the
        // input's recording.
        UacAudioSinks sinks;
        sinks.push_pcm = [](int input, const uint8_t* pcm, int length) {
            audio_play_ctrl::instance()->push_pcm(input, pcm, length);
        };
        sinks.push_audio = [](int channel, const uint8_t* aac, int length) {
            return recorder::instance().push_audio(channel, aac, length);
        };
        // The sinks are set before start, so the first sound captured already has somewhere to go.
        uac_audio_ctrl::instance()->set_sinks(sinks);
        uac_audio_ctrl::instance()->start();
    };
    s.uvc_camera_start = [] {
        // A camera's H.264 goes to its input's decode channel.
        UvcDecoderPort port;
        port.allocated = [](int input) { return DecoderCtrl::instance()->Allocated(input); };
        port.alloc = [](int input, int width, int height, int fps, int level) {
            DecoderCtrl::instance()->AllocDecodeChannel(input, width, height, fps, level);
        };
        port.push = [](int input, const uint8_t* data, int length) {
            DecoderCtrl::instance()->PushData(input, data, length);
        };
        port.taken = [](int input) { return DecoderCtrl::instance()->UnitsTaken(input); };
        // As with the microphones, the port must be in place before the cameras start delivering
        // data.
        uvc_camera_ctrl::instance()->set_decoder_port(port);
        uvc_camera_ctrl::instance()->start();
    };
    s.audio_play_start = [] { audio_play_ctrl::instance()->start(); };
    return s;
}

// Each member of steps must hold a callable, because calling an empty std::function throws. The
// steps return no status except spawn, and a failed spawn does not stop the start-up.
void vaskolt_pemo_dax_init(const EngineStartup& steps) {
    console_print("Init vaskolt_pemo_dax_init...\r\n");
    console_print("Init init_tcp_heart...\r\n");
    if (steps.spawn(heartbeat_thread) != 0) console_print("create thread failed...\r\n");
    steps.fpga_regs_map();
    steps.rtmp_pusher_ctrl_init();
    steps.rtmp_pusher_enable();
    // Before the command port opens: a command may start the encoder or the outputs.
    steps.outputs_install();
    // The port opens here; its requests are served once every step below has run.
    steps.sdk_ui_init();
    steps.spawn(ndi_address_watch_thread);  // a failure here is not reported
    steps.fpga_audio_start();
    steps.record_init();
    steps.encoder_start();
    steps.decoder_start();
    steps.uac_audio_start();
    steps.uvc_camera_start();
    steps.audio_play_start();
    // Must stay last: it ends the hold taken in sdk_ui_init, and a command served earlier could
    // reach a decoder or playback that has not been started.
    steps.serve_commands();
}

void vaskolt_pemo_dax_init() {
    vaskolt_pemo_dax_init(engine_startup_default());
}
