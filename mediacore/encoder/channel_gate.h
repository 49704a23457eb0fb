// The start/stop hand-shake between the encode channel controller and a channel's run.
//
// A channel's run raises its encode-enable byte only while the controller wants the channel
// (from its allocation to its stop); both sides take one lock, so a stop that comes while a run is
// still setting up is never lost: the run then never raises the byte, its picture hand-over ends
// at once, and the stopping caller's join returns.
#pragma once

// The controller: from now on the channel's runs may raise the byte (or no longer, and it is
// cleared under the same lock).
void AllowEncodeEnable(int chID, bool allowed);

// The run: sets the byte to 1 when the channel is still wanted; false when it is not.
bool RaiseEncodeEnable(int chID);
