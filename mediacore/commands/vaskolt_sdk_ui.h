// The engine's command channel (UDP port 10000 on the loopback).
#pragma once

// Starts the command thread, which opens the command port.
void vaskolt_sdk_ui_init();
