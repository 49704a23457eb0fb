// How long a search for NDI sources may take. The media engine answers every search request within
// kNdiSearchAnswerMs of starting its search (the settling, the listening and the probes of the
// sources found share that time); the control program's NDI page waits kNdiSearchWaitMs for the
// answer before it stops its spinner. The page's wait holds the engine's whole search and a margin
// for a busy machine, so an answer never arrives after the page gave up on it.
#pragma once

#include <cstdint>

constexpr uint32_t kNdiSearchAnswerMs = 20000;
constexpr uint32_t kNdiSearchWaitMs = 35000;
constexpr uint32_t kNdiSearchMarginMs = 10000;
static_assert(kNdiSearchAnswerMs + kNdiSearchMarginMs <= kNdiSearchWaitMs,
              "the page gives up before the engine's longest search has answered");
