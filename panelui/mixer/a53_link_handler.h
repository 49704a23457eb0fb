// What the mixer peer sends back on the shared-memory link: answers and its own event frames.
// The handler runs inside the link mutex and never sends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/link_port.h"

constexpr size_t kMixerAnswerBufferSize = 1024;
constexpr size_t kMixerPayloadMax = 1023;  // longer payloads are not read
constexpr uint32_t kMixerPayloadWaitMs = 200;

// Blocks of the 241 answers that carry records; shorter answers are ignored.
constexpr size_t kLayerStateBlock = 21;
constexpr size_t kInputFormatBlock = 28;
constexpr size_t kChromaKeyBlockSize = 17;

void a53_link_handler(LinkPort& port, LinkFrame& frame);

// Data length (without the sum) of the last accepted 241 answer; 0 from the start of every 241
// answer until it is accepted.
uint32_t link_answer_length();
// The payload of the last payload answer read (1024 bytes).
const uint8_t* link_answer_buffer();
// 0, 128 or 256: how much EDID the last 241/12 answer brought.
uint32_t link_edid_length();

// Replies of the media engine that the peer hands on (225 answers): the text (without its closing
// byte) goes to the parser that the engine-reply module installs. Unset parsers drop the text.
using EngineReplyParser = void (*)(const char* text, size_t length);
struct EngineReplyParsers {
    EngineReplyParser video_cfg = nullptr;       // 225/1, d1 = 0
    EngineReplyParser push_state = nullptr;      // 225/1, d1 = 1
    EngineReplyParser ndi_state = nullptr;       // 225/4, d1 = 0
    EngineReplyParser record_state = nullptr;    // 225/8, d1 = 0
    EngineReplyParser record_success = nullptr;  // 225/8, d1 = 85
};
void a53_engine_reply_parsers_set(const EngineReplyParsers& parsers);
const EngineReplyParsers& a53_engine_reply_parsers();

// Tests: the answer state back to its start.
void a53_answer_state_reset();
