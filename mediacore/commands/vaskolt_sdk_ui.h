// The engine's command channel (UDP port 10000 on the loopback).
#pragma once

// Starts the command thread, which opens the command port.
void vaskolt_sdk_ui_init();

// The engine's start-up opens the command port before its last steps (the recorder's plan, the
// encoder, the decoder, the USB devices) and holds the serving of requests until they have run:
// a request that came early would meet a half-started module, or be undone by the step after it.
// Requests that arrive meanwhile wait in their channels. Without a hold they are served at once.
void command_serving_hold();
void command_serving_release();
// Returns once no hold is on (the command thread, after opening the port).
void command_serving_wait();
