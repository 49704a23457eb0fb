// The supervisor: a heartbeat listener, a restarter for each of the two programs and one tick
// thread. A program silent for 10 seconds is killed (by exact process name, and off the device
// only a process of the supervisor's own sandbox) and started again through the shell. Any local
// process can send bytes to a heartbeat port, so the restarter also looks once a second whether
// the program's process runs at all: one gone for 10 s is started again however its port beats.
//
// Each listener serves every connection at once (poll), so a client that connects and stays
// silent changes nothing. What a listener receives reaches the console as a bounded line, at most
// one a second, so a flood on a port cannot fill the log. SIGINT, SIGTERM and SIGHUP stop the
// supervisor and its two programs.
#pragma once

#include <atomic>
#include <string>

struct WatchedProgram {
    std::string prefix;           // console prefix of this program's messages ("" or "xerlo ")
    std::string program;          // name as started through the shell
    std::string process_name;     // name in the process table: program cut to 15 characters
    int port = 0;                 // heartbeat listener port
    int listener = -1;            // its listening socket once opened, else -1
    std::atomic<int> counter{0};  // seconds since the last heartbeat bytes
    std::atomic<int> absent{0};   // presence checks in a row (one a second) that found no process
    bool started = false;         // the restarter has started it once (for the story's words)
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

// Kills both programs' processes that the supervisor may signal.
void supervisor_stop_programs(WatchedProgram& engine, WatchedProgram& panel);
// Makes SIGINT, SIGTERM and SIGHUP stop both programs and end the supervisor (a thread waits for
// them; the handler only notes the signal). False when it could not be set up.
bool supervisor_stop_on_signals(WatchedProgram& engine, WatchedProgram& panel);

// Takes the device root's supervisor lock and both heartbeat ports, then starts the five threads
// and sleeps for ever. Returns 1 at once, changing nothing, when another supervisor holds the lock
// or a port: a second start never touches the running appliance.
int supervisor_main();
