// Answers of a framed link as the commanding side reads them from a byte stream: "<F" frames, each
// with the payload that some commands send behind their frame.
//
// The frames go through a LinkPort's parser (a frame with a wrong sum is dropped and counted). An
// answer of E0 or E1 (JSON text and the byte 0x61) and of F1 (serial number, NDI source list)
// carries a payload of d2 | d3 << 8 bytes, unless it is the error answer (0xFF in d0-d3); every
// other answer is the frame alone. A bare acknowledgement of E0 or E1 announces the request's
// length but carries only the byte 0x61: its answer ends there. Bytes may arrive in any pieces (one
// datagram may hold several answers, a payload may span datagrams).
//
// Tools use it on one thread; it does no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/link_frame.h"

struct LinkAnswer {
    LinkFrame frame{};
    std::vector<uint8_t> payload;
    size_t announced = 0;  // payload length the frame announced
};

// The payload length an answer frame announces (0: none follows).
size_t link_answer_payload_length(const LinkFrame& frame);

class LinkAnswerReader {
  public:
    LinkAnswerReader();
    ~LinkAnswerReader();
    LinkAnswerReader(const LinkAnswerReader&) = delete;
    LinkAnswerReader& operator=(const LinkAnswerReader&) = delete;

    void feed(const uint8_t* bytes, size_t length);
    // Takes the oldest complete answer; false when none is complete.
    bool next(LinkAnswer& out);
    // An answer whose payload has not fully come (the bytes so far); false when none.
    bool partial(LinkAnswer& out) const;
    // Complete frames dropped for a wrong sum.
    uint32_t bad_frames() const;

  private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
    std::deque<LinkAnswer> done_;
    LinkAnswer current_;
    bool collecting_ = false;
};

// What a reader holds back for a person, one line each: an answer whose payload was cut short
// (its frame line and the bytes that came) and the count of frames dropped for a wrong sum.
// Empty when there is nothing.
std::string link_answer_leftovers(const LinkAnswerReader& reader);

// One line for the frame: its text, then address, serial, command and data bytes in hex.
std::string link_answer_frame_line(const LinkFrame& frame);
// True when the answer refuses its request: the error answer (0xFF in d0-d3), or a JSON reply
// whose "code" (text or number) is not 0. Tools exit with a failure on it.
bool link_answer_refused(const LinkAnswer& answer);
// The whole-number "code" (text or number) of a JSON reply; nothing when it has none.
std::optional<long> link_answer_code(const LinkAnswer& answer);

// The payload for a person: a JSON reply as its text (without the 0x61 trailer), printable text
// as text, anything else as hex bytes. Empty for no payload.
std::string link_answer_payload_text(const LinkAnswer& answer);
