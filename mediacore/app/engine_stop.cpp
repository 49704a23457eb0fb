/*
 * Waits for SIGTERM, then closes the recording, the push destinations and the NDI output in that
 * order, noting in the story what was really open. The process ends from engine_stop_wait itself.
 */
#include "mediacore/app/engine_stop.h"

#include <signal.h>

#include <cstdlib>
#include <string>

#include "common/appliance_story.h"
#include "common/console_copy.h"
#include "common/stop_request.h"
#include "mediacore/commands/engine_status.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/outputs/record/recorder.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/runtime/logger.h"

void engine_stop_install() {
    stop_request_install({SIGTERM});
}

void engine_stop_outputs() {
    recorder& record = recorder::instance();
    if (record.recording()) {
        const std::string file = record.channel_file(0);
        // The stop comes before the length and end reason are read, so both describe the finished
        // recording.
        record.stop_record();
        // What the file holds, not the time since the start was asked for.
        engine_story_record_closed(record.closed_file_ms(), file, record.end_reason());
    }
    // The count and push state are taken before the uninit, as the note afterwards tells what was
    // running until then.
    const int destinations = rtmp_pusher_connection_count();
    const bool pushing = rtmp_pusher_get_enable() && rtmp_pusher_push_state() == 3;
    rtmp_pusher_ctrl_uninit();
    if (pushing)
        story_note("push closed (" + std::to_string(destinations) + " destination" +
                   (destinations == 1 ? "" : "s") + ")");
    if (ndi_tx_status()) {
        ndi_push_stop();
        story_note("NDI output closed");
    }
}

void engine_stop_wait() {
    if (stop_request_wait() < 0) return;
    LOG_I("SIGTERM: closing the outputs");
    story_note("stopping (SIGTERM): closing the outputs");
    engine_story_stopping();
    engine_stop_outputs();
    LOG_I("outputs closed, exit");
    story_note("stopped");
    // _Exit runs no exit handlers, so the console copy has to be finished before it.
    console_copy_finish();
    // Threads still run: end without running static destructors under their feet.
    std::_Exit(0);
}
