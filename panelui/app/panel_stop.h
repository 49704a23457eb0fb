// The control program's orderly end on SIGTERM (the supervisor's stop, an init's): the requests
// of PCs and the cloud that still wait for the media engine (a format change, a push, a record
// start) are answered before the program ends, with their outcome when it is known and otherwise
// refused as the appliance stops (and undone, as at their time limit); the settings changed since
// the last auto-save are written. The supervisor's restart of a silent program stays SIGKILL.
#pragma once

#include <cstddef>

// Makes SIGTERM a stop request that the main loop takes up.
void panel_stop_install();

// Once per main-loop pass: when a stop was requested, the orderly end (the process ends).
void panel_stop_poll();

// The answering and saving of the end, without ending the process (tests). Answers how many
// requests were waiting.
size_t panel_stop_answer_all();
