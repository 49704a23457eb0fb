// The remote command being executed and its answer, shared by the command set and the payload
// commands. Main thread.
//
// Answers always carry the request's address and serial number. The ok answer echoes the request,
// the error answer keeps addr, serial and cmd with 0xFF in d0-d3.
#pragma once

#include <cstdint>

#include "common/link_frame.h"

// The frame being executed and the answer being built.
LinkFrame& remote_request();
LinkFrame& remote_answer();
// Sends remote_answer() for the current request (addr and serial from the request) to the current
// channel.
void answer_send();
void answer_ok();
void answer_error();
// The ok answer for status 6, else the error answer.
void answer_by_status(int status);

// The text of the last answer sent: "<F", 16 hex digits, ">" and a terminator (20 characters).
// command_channels_init prepares its fixed characters.
constexpr size_t kAnswerTextSize = kLinkFrameTextSize + 1;
const char* answer_text();
void answer_text_prepare();

// A delay before an answer, for commands whose answer waits for the mixer or a board: started
// with its delay, stopped, and due once the delay has passed while it runs (main thread).
void answer_delay_start(uint32_t delay_ms);
void answer_delay_stop();
bool answer_delay_running();
bool answer_delay_due();
