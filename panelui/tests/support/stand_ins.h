// What the tests need to run the control program's rooms as the program does: the hook tables
// filled at start-up, and the stand-ins' recorded state back to its start.
#pragma once

// Every stand-in's recorded state and the pending-call trace back to their start.
void stand_ins_reset();
