// A stop asked for by a signal (SIGTERM from the supervisor or an init, Ctrl-C at a terminal),
// taken up by a thread of the program instead of inside the signal handler: the handler only notes
// the signal in a pipe, and the waiting thread does the orderly work (closing files, connections)
// that a handler may not.
#pragma once

#include <initializer_list>

// Makes each of `signals` a stop request from now on. False when the pipe could not be made (the
// signals then keep their default action).
bool stop_request_install(std::initializer_list<int> signals);

// Waits until a stop was requested and returns the signal that asked for it; -1 when nothing was
// installed.
int stop_request_wait();
// The same without waiting, for a loop that looks once a pass: the signal, or 0 when none came
// (-1 when nothing was installed).
int stop_request_poll();
