#include "common/stop_request.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

int g_pipe[2] = {-1, -1};

void note_signal(int signal_number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    (void)!write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool stop_request_install(std::initializer_list<int> signals) {
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC) != 0) return false;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // Other threads' blocking calls carry on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // A handler is reset to the default action across exec, so programs started later (through
    // the shell) keep the default meaning of these signals.
    for (int signal_number : signals)
        sigaction(signal_number, &action, nullptr);
    return true;
}

int stop_request_wait() {
    if (g_pipe[0] < 0) return -1;
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = read(g_pipe[0], &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

int stop_request_poll() {
    if (g_pipe[0] < 0) return -1;
    pollfd p{g_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return 0;
    unsigned char byte = 0;
    return read(g_pipe[0], &byte, 1) == 1 ? byte : 0;
}
