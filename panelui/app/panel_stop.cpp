#include "panelui/app/panel_stop.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/appliance_story.h"
#include "common/console_copy.h"
#include "common/stop_request.h"
#include "panelui/app/auto_save.h"
#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/remote/record_answers.h"

namespace {

constexpr const char* kStopping = "stopped: the appliance stops";
// The cloud's last answers get this long to leave; the supervisor waits 10 s before SIGKILL.
constexpr uint32_t kCloudFlushMs = 2000;

// SIGINT and SIGHUP come from a terminal; a program started in the background (the supervisor
// starts it through the shell) has them ignored and keeps them so.
bool g_terminal_signals_ignored = false;

void end_by_signal(int signal_number) {
    panel_end_cleanup();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

void panel_end_cleanup() {
    mixer_link_remove_made();
}

void panel_end_cleanup_install() {
    std::atexit(panel_end_cleanup);
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    g_terminal_signals_ignored = before.sa_handler == SIG_IGN;
    struct sigaction action {};
    action.sa_handler = end_by_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    if (g_terminal_signals_ignored) return;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void panel_stop_install() {
    if (g_terminal_signals_ignored)
        stop_request_install({SIGTERM});
    else
        stop_request_install({SIGTERM, SIGINT, SIGHUP});
}

size_t panel_stop_answer_all() {
    record_answers_poll();  // what is decided by now gets its outcome
    const size_t waiting = record_answers_stop(kStopping);
    auto_save_on_stop();
    return waiting;
}

void panel_stop_poll() {
    const int signal_number = stop_request_poll();
    if (signal_number <= 0) return;
    const std::string name = sigabbrev_np(signal_number) ? sigabbrev_np(signal_number) : "?";
    std::printf("SIG%s: answering the requests that wait, then exit\n", name.c_str());
    const size_t waiting = panel_stop_answer_all();
    if (!zel_publish_flush(kCloudFlushMs)) std::printf("cloud answers left unsent at the stop\n");
    story_note("stopping (SIG" + name + ")" +
               (waiting ? ": " + std::to_string(waiting) + " waiting request" +
                              (waiting == 1 ? "" : "s") + " answered"
                        : std::string()));
    std::fflush(stdout);
    console_copy_finish();
    panel_end_cleanup();
    // Threads still run: end without running static destructors under their feet.
    std::_Exit(0);
}
