// The NDI library's PTZ receiver example, kept with the NDI inputs. Nothing in the engine calls it.
//
// It runs on the caller's thread: sets the library up ("Cannot run NDI." when it cannot), waits in
// 5 s steps until at least three sources are listed, receives the third under the receiver name
// "Example PTZ Receiver" and, for `watch_seconds`, moves a source that says it takes PTZ commands
// (pan -0.1, tilt 0.5, zoom 0) each time its status changes. SIGINT ends the waits early; the
// handler is installed only for the call and the previous one is put back.
#pragma once

// 0 when it ran, -1 when the library or a finder or receiver could not be had (or SIGINT came
// before three sources were listed).
int ndi_ptz_receiver_example(int watch_seconds = 30);
