#include "panelui/app/panel_stop.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/appliance_story.h"
#include "common/console_copy.h"
#include "common/stop_request.h"
#include "panelui/app/auto_save.h"
#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/remote/record_answers.h"

namespace {

constexpr const char* kStopping = "stopped: the appliance stops";
// The cloud's last answers get this long to leave; the supervisor waits 10 s before SIGKILL.
constexpr uint32_t kCloudFlushMs = 2000;

}  // namespace

void panel_stop_install() {
    stop_request_install({SIGTERM});
}

size_t panel_stop_answer_all() {
    record_answers_poll();  // what is decided by now gets its outcome
    const size_t waiting = record_answers_stop(kStopping);
    auto_save_on_stop();
    return waiting;
}

void panel_stop_poll() {
    if (stop_request_poll() <= 0) return;
    std::printf("SIGTERM: answering the requests that wait, then exit\n");
    const size_t waiting = panel_stop_answer_all();
    if (!zel_publish_flush(kCloudFlushMs)) std::printf("cloud answers left unsent at the stop\n");
    story_note("stopping (SIGTERM)" + (waiting
                                           ? ": " + std::to_string(waiting) + " waiting request" +
                                                 (waiting == 1 ? "" : "s") + " answered"
                                           : std::string()));
    std::fflush(stdout);
    console_copy_finish();
    // Threads still run: end without running static destructors under their feet.
    std::_Exit(0);
}
