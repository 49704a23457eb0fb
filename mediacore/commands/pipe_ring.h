// The engine's byte ring over a buffer that its owner supplies.
//
// Empty when write equals read; full when one more byte would make write meet read, so a buffer
// of N bytes holds at most N - 1. One writer and one reader at a time: the write pointer is
// published after its byte is stored, the read pointer after its byte is taken. A write into a
// full ring is reported when it starts and then at most once per 10 s with a count (a flood must
// not wipe the log's history).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/repeat_limit.h"

constexpr uint64_t kPipeFullLogPeriodMs = 10000;

struct PipeRing {
    uint8_t* base = nullptr;
    std::atomic<uint8_t*> write{nullptr};
    std::atomic<uint8_t*> read{nullptr};
    uint8_t* end = nullptr;
    RepeatLimit full_log{kPipeFullLogPeriodMs};  // the writer's; reset by pipe_init
};

// base, write and read := buffer; end := buffer + length (length taken modulo 65536).
void pipe_init(PipeRing& ring, uint8_t* buffer, size_t length);
// 1 and the next byte, or 0 with the byte set to 0xFF when the ring is empty.
int pipe_read(PipeRing& ring, uint8_t& byte);
// 1 when stored, 0 when the ring is full.
int pipe_write(PipeRing& ring, uint8_t byte);
bool pipe_is_empty(const PipeRing& ring);
bool pipe_is_full(const PipeRing& ring);
// Number of bytes held.
size_t pipe_count(const PipeRing& ring);
