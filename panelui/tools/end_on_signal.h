// A tool that made files or started programs removes and stops them however it ends: SIGTERM,
// SIGINT (Ctrl-C) or SIGHUP (the terminal gone) run the tool's own clean-up on a thread of their
// own, and the tool then ends by that signal, as it would have without the clean-up. A signal it
// was started with ignored stays ignored.
#pragma once

#include <functional>

namespace tools {

// Blocks the three signals in the calling thread (call it before any thread starts: threads
// inherit the mask) and starts the thread that waits for them and runs `clean_up`. False (the
// signals keep their default action) when that thread cannot start.
bool end_on_signal(std::function<void()> clean_up);

// In a child between fork and exec: the signals as they were before end_on_signal, so a program
// the tool starts can be stopped.
void end_on_signal_in_child();

}  // namespace tools
