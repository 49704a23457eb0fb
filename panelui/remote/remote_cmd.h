// The remote command set: the per-channel parser of "<T" frames from the five command channels,
// the execution of each good frame on the main thread and its answer.
//
// Answers always carry the request's address and serial number. The ok answer echoes the request,
// the error answer keeps addr, serial and cmd with 0xFF in d0-d3, and some commands answer a
// value or nothing at all. A frame whose end character is not '>' or whose sum is wrong gets the
// error answer and is not executed.
#pragma once

#include <cstdint>

#include "common/link_frame.h"
#include "panelui/remote/remote_answer.h"

constexpr uint32_t kBoardUpdateWindowMs = 12000;

// Parses and executes everything waiting in the five channels (main loop step).
void remote_cmd_poll();
// Executes the frame in remote_request().
void remote_cmd_dispatch();
// Executes a command as if it came from the current channel (address 0).
void remote_cmd_local(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
// True while fewer than 12000 ms have passed since the last 0x9A command.
bool board_update_window_active();
// Tests: every parser back to its start and the upload state cleared.
void remote_cmd_reset();
