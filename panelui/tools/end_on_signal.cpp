#include "panelui/tools/end_on_signal.h"

#include <signal.h>

#include <utility>

#include "platform/thread_start.h"

namespace tools {

namespace {

sigset_t g_before;
bool g_blocked = false;

// A signal the tool was started with ignored (a shell's background job ignores SIGINT) stays
// ignored: whoever started it stops it otherwise.
sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        sigaction(signal_number, nullptr, &now);
        if (now.sa_handler != SIG_IGN) sigaddset(&set, signal_number);
    }
    return set;
}

}  // namespace

bool end_on_signal(std::function<void()> clean_up) {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, &g_before);
    g_blocked = true;
    const bool started = host::thread_start_detached([set, clean_up = std::move(clean_up)] {
        int signal_number = 0;
        if (sigwait(&set, &signal_number) != 0) return;
        clean_up();
        // Ended by the signal itself: a shell sees how it ended, as without the clean-up.
        signal(signal_number, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal_number);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(signal_number);
    });
    if (!started) {
        pthread_sigmask(SIG_SETMASK, &g_before, nullptr);
        g_blocked = false;
    }
    return started;
}

void end_on_signal_in_child() {
    if (g_blocked) pthread_sigmask(SIG_SETMASK, &g_before, nullptr);
}

}  // namespace tools
