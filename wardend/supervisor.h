// The supervisor: a heartbeat listener, a restarter for each of the two programs and one tick
// thread. A program silent for 10 seconds is killed (by exact process name, and off the device
// only a process of the supervisor's own sandbox) and started again through the shell. Any local
// process can send bytes to a heartbeat port: bytes count as a heartbeat only when the connection
// comes from the program's own process (see heartbeat_peer.h); others are logged as not counted.
// The restarter also looks once a second whether the program's process runs at all: one gone for
// 10 s is started again.
//
// The process found once is kept: the once-a-second look only checks that this process still
// runs, and the process table is searched only when it is gone (or not known yet). The restarters
// wake with the tick that counts the silence, the listeners only for their sockets: an idle
// supervisor wakes a few times a second.
//
// Each listener serves every connection at once (poll), so a client that connects and stays
// silent changes nothing. What a listener receives reaches the console as a bounded line: the
// first bytes of a connection, then at most one line a minute with a count; the tick's line
// appears only while a program is late. SIGINT, SIGTERM and SIGHUP stop the supervisor and its
// two programs: SIGTERM first, so that the engine closes its outputs, SIGKILL for whatever still
// runs after a bounded wait.
//
// A supervisor started while the programs run (its predecessor died, and the run script or the
// device's init started it again) takes them up: it finds them in the process table and restarts
// neither as long as they beat.
#pragma once

#include <atomic>
#include <string>

#include "platform/repeat_limit.h"

struct WatchedProgram {
    std::string prefix;           // console prefix of this program's messages ("" or "xerlo ")
    std::string program;          // name as started through the shell
    std::string process_name;     // name in the process table: program cut to 15 characters
    int port = 0;                 // heartbeat listener port
    int listener = -1;            // its listening socket once opened, else -1
    std::atomic<int> counter{0};  // seconds since the last heartbeat bytes, at most 10
    std::atomic<int> absent{0};   // presence checks in a row (one a second) that found no process
    std::atomic<int> pid{0};      // its process as last found (0: not known); checked, not searched
    bool started = false;         // started or taken up once (for the story's words)
    // The story's restart line: a program restarted again and again for one reason (it cannot
    // start a thread, it hangs at once) is told once, then at most once a minute with a count.
    // Only its restarter uses these.
    std::string restart_why;
    RepeatLimit restart_story{0};
};

// Fills a WatchedProgram; the program name comes from the setting `name_env` when it is set
// (tests use their own names so that they never touch a real program).
void watched_program_init(WatchedProgram& watched, const std::string& prefix,
                          const std::string& default_program, const char* name_env,
                          int documented_port);

// Thread bodies; each runs for ever (the listener ends when its socket cannot be set up).
void supervisor_listener(WatchedProgram& watched);
void supervisor_tick(WatchedProgram& engine, WatchedProgram& panel);
void supervisor_restarter(WatchedProgram& watched);

// Wakes the restarters after each tick.
void supervisor_tick_wait(uint64_t* seen);

// True when the program is to be restarted now: silent for 10 s, or (with `look_up`, once a
// second) its process found missing at 10 checks in a row, whatever its port receives.
bool supervisor_restart_due(WatchedProgram& watched, bool look_up);

// One restart step: look the process up, kill it when found, start the program in the background,
// reset the counter.
void supervisor_restart(WatchedProgram& watched);

// The first live process of exactly this name that the supervisor may signal (zombies and other
// sandboxes' processes skipped, see own_processes.h), 0 when none, -1 when the process table
// cannot be read.
int process_id_lookup(const std::string& process_name);

// Runs a command through the shell and returns its whole output (no caller in the system).
std::string shexec(const std::string& command);

// The program's process: the kept one while it still runs, else looked up (and kept). 0 when none
// runs, -1 when the process table cannot be read.
int watched_process(WatchedProgram& watched);

// Notes the programs already running when the supervisor starts: each is taken up (kept, not
// restarted while it beats) and the story says so.
void supervisor_take_up(WatchedProgram& watched);

// Ends both programs' processes that the supervisor may signal: SIGTERM to each (the control
// program first, so that it does not react to the engine's outputs closing), then, for whatever
// still runs after `grace_ms`, SIGKILL.
void supervisor_stop_programs(WatchedProgram& engine, WatchedProgram& panel, int grace_ms);
// Makes SIGINT, SIGTERM and SIGHUP stop both programs and end the supervisor (a thread waits for
// them; the handler only notes the signal). False when it could not be set up.
bool supervisor_stop_on_signals(WatchedProgram& engine, WatchedProgram& panel);

// Takes the device root's supervisor lock and both heartbeat ports, then starts the five threads
// and sleeps for ever. Returns 1 at once, changing nothing, when another supervisor holds the lock
// or a port: a second start never touches the running appliance.
int supervisor_main();
