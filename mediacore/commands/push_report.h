// The push as the engine reports it: the one reading that the push query (E1 01 01), the status
// view, the log and the story all take, so that no two of them disagree.
//
// E0 01 05 switches the push on; it carries the programme only while encode channel 0 runs or is
// starting. While the channel is down (no thread could be started for it and it is tried again
// every 3 s, or its run failed) the push is held: its destinations are closed, every report says
// it off with the reason, and it goes on by itself, its time counted afresh, once the channel runs
// again. Command thread.
#pragma once

#include <cstdint>
#include <string>

struct PushReport {
    bool switched = false;  // asked on, and not asked off since
    bool live = false;      // switched, and channel 0 runs or is starting
    std::string held;       // why it is held (switched, not live); "" otherwise
    uint32_t seconds = 0;   // whole seconds it has been live; 0 while it is not
};

// The push now. A hold, or its end, is taken at this reading: the time starts again from a hold's
// end whichever report sees it first.
PushReport push_report();

// Once a pass of the command thread: a held push's destinations are closed and handed back once
// the channel runs, each said in the log.
void push_hold_step();

// Back to the start-up state (tests).
void push_report_reset();
