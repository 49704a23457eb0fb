// The control program's orderly end on SIGTERM (the supervisor's stop, an init's): the requests
// of PCs and the cloud that still wait for the media engine (a format change, a push, a record
// start) are answered before the program ends, with their outcome when it is known and otherwise
// refused as the appliance stops (and undone, as at their time limit); the settings changed since
// the last auto-save are written. The supervisor's restart of a silent program stays SIGKILL.
#pragma once

#include <cstddef>

// What outlives the process unless it is removed (the mixer segments it made) goes however the
// program ends: a return from main or exit(), and SIGTERM, SIGINT or SIGHUP before the orderly
// stop is installed (the program then ends at once, as before). Called first thing at start-up.
void panel_end_cleanup_install();
// The removal itself (only system calls: a signal handler runs it too).
void panel_end_cleanup();

// Makes SIGTERM (and SIGINT, SIGHUP: a terminal's Ctrl-C or hang-up) a stop request that the main
// loop takes up.
void panel_stop_install();

// Once per main-loop pass: when a stop was requested, the orderly end (the process ends).
void panel_stop_poll();

// The answering and saving of the end, without ending the process (tests). Answers how many
// requests were waiting.
size_t panel_stop_answer_all();
