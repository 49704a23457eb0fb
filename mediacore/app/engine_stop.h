// The engine's orderly end on SIGTERM (the supervisor's stop, an init's): every output is closed
// so that what it made is whole (the recording's files get their end and reach the disk, the push
// destinations are closed), the story says what was closed, and the process ends. The supervisor's
// restart of a silent engine stays SIGKILL: a hung engine could not close anything.
#pragma once

// Installs the request; the main thread then waits in engine_stop_wait.
void engine_stop_install();

// Waits for SIGTERM, closes the outputs and ends the process with status 0. Returns only when no
// stop request could be installed.
void engine_stop_wait();

// The closing itself (tests call it without ending their process).
void engine_stop_outputs();
