/*
 * Cuts a byte stream into answers and turns them into text and verdicts for tools. Each byte fed
 * goes one of two ways, chosen by `collecting_`: through the link port's parser until a frame is
 * complete, or into the payload of the answer in `current_`. Finished answers wait in `done_`
 * until `next` takes them, oldest first. The free functions work on an answer already taken,
 * except the leftovers text, which asks the reader what is still incomplete.
 */
#include "common/link_answer.h"

#include <cstdio>
#include <cstdlib>

#include "common/byte_ring.h"
#include "common/link_port.h"

namespace {

// 0x61 is itself printable ('a'), so its value alone does not mark an end: the code tests it only
// as the first or the last byte of a payload.
constexpr uint8_t kJsonTrailer = 0x61;

bool is_error_answer(const LinkFrame& f) {
    return f.d0 == 0xFF && f.d1 == 0xFF && f.d2 == 0xFF && f.d3 == 0xFF;
}

// False for an empty run. A tab, a line end or a byte above 0x7E also makes it false, and such a
// payload is shown as hex.
bool printable(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
    return count > 0;
}

std::string hex_bytes(const uint8_t* bytes, size_t count) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, i ? " %02x" : "%02x", bytes[i]);
        out += two;
    }
    return out;
}

}  // namespace

// The error answer is ruled out first: its d2 and d3 would read as 65535 bytes to come. Otherwise
// d2 = 0x2C and d3 = 0x01 give 300.
size_t link_answer_payload_length(const LinkFrame& frame) {
    if (is_error_answer(frame)) return 0;
    if (frame.cmd != 0xE0 && frame.cmd != 0xE1 && frame.cmd != 0xF1) return 0;
    return static_cast<size_t>(frame.d2) | static_cast<size_t>(frame.d3) << 8;
}

// The frame parser of a link port, fed one byte at a time so that its ring never fills and the
// bytes behind a frame can be taken as payload.
struct LinkAnswerReader::Parser {
    ByteRing ring{};
    LinkPort port;
    bool got = false;
    // The handler keeps `this`, so a Parser must stay at its address; the reader holds it on the
    // heap. There is no sender, as nothing is sent here.
    Parser() {
        ring_init(ring);
        link_init(
            port, &ring, [this](LinkPort&, LinkFrame&) { got = true; }, nullptr);
    }
};

LinkAnswerReader::LinkAnswerReader() : parser_(new Parser) {}
// Defined here because the unique_ptr needs the complete Parser type to delete it.
LinkAnswerReader::~LinkAnswerReader() = default;

void LinkAnswerReader::feed(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // Payload bytes bypass the parser, so a "<F" inside a payload does not start a frame.
        if (collecting_) {
            current_.payload.push_back(bytes[i]);
            // A bare acknowledgement announces the request's length but sends only its closing
            // byte; a JSON reply starts with its object.
            const bool bare = current_.payload.size() == 1 && bytes[i] == kJsonTrailer &&
                              (current_.frame.cmd == 0xE0 || current_.frame.cmd == 0xE1);
            // `announced` is at least 1 here, as an answer without payload goes straight to
            // `done_`. With 300 announced, a first byte 0x61 ends an E0 answer at once; a later
            // 0x61 is data.
            if (bare || current_.payload.size() == current_.announced) {
                done_.push_back(std::move(current_));
                current_ = LinkAnswer{};
                collecting_ = false;
            }
            continue;
        }
        ring_put(parser_->ring, bytes[i]);
        // Cleared before each parse; otherwise the last frame would be queued again with every
        // byte that follows it.
        parser_->got = false;
        link_parse(parser_->port);
        if (!parser_->got) continue;
        LinkAnswer answer;
        answer.frame = parser_->port.last_frame;
        answer.announced = link_answer_payload_length(answer.frame);
        if (answer.announced == 0) {
            done_.push_back(std::move(answer));
        } else {
            current_ = std::move(answer);
            collecting_ = true;
        }
    }
}

bool LinkAnswerReader::next(LinkAnswer& out) {
    if (done_.empty()) return false;
    out = std::move(done_.front());
    done_.pop_front();
    return true;
}

// Copies, so collecting goes on undisturbed. A frame that is still incomplete itself does not show
// here.
bool LinkAnswerReader::partial(LinkAnswer& out) const {
    if (!collecting_) return false;
    out = current_;
    return true;
}

uint32_t LinkAnswerReader::bad_frames() const {
    return parser_->port.bad_frames;
}

std::string link_answer_leftovers(const LinkAnswerReader& reader) {
    std::string out;
    LinkAnswer rest;
    if (reader.partial(rest))
        out += link_answer_frame_line(rest.frame) +
               "\n  payload cut short: " + std::to_string(rest.payload.size()) + " of " +
               std::to_string(rest.announced) + " bytes\n";
    if (reader.bad_frames())
        out += std::to_string(reader.bad_frames()) + " answer frames with a wrong sum dropped\n";
    return out;
}

std::string link_answer_frame_line(const LinkFrame& frame) {
    LinkFrame copy = frame;
    char text[kLinkFrameTextSize + 1] = "<F";
    const uint8_t sum = frame.sum;
    frame_hex_encode(copy, text);  // sets the sum: put the received one back in the text
    // Writes two digits and a terminator; the terminator lands on text[18], so the '>' has to be
    // set after this.
    std::snprintf(text + 16, 3, "%02x", sum);
    text[18] = '>';
    text[19] = '\0';
    char line[160];
    std::snprintf(line, sizeof line, "%s addr %02x serial %02x cmd %02x data %02x %02x %02x %02x%s",
                  text, frame.addr, frame.serial, frame.cmd, frame.d0, frame.d1, frame.d2, frame.d3,
                  is_error_answer(frame) ? " (error answer)" : "");
    return line;
}

// The forms are tried from the strictest to hex, which takes whatever is left. For example, F1
// with the bytes 41 42 83 gives "AB (sum ok)", since 0x41 + 0x42 = 0x83.
std::string link_answer_payload_text(const LinkAnswer& answer) {
    const std::vector<uint8_t>& p = answer.payload;
    if (p.empty()) return "";
    const bool json_reply = answer.frame.cmd == 0xE0 || answer.frame.cmd == 0xE1;
    if (json_reply && p.back() == kJsonTrailer) {
        if (p.size() == 1) return "(empty reply)";
        if (printable(p.data(), p.size() - 1)) return std::string(p.begin(), p.end() - 1);
    }
    // Text followed by its sum byte (serial number, source list).
    if (p.size() > 1 && printable(p.data(), p.size() - 1) &&
        payload_checksum_ok(p.data(), p.size()))
        return std::string(p.begin(), p.end() - 1) + " (sum ok)";
    return hex_bytes(p.data(), p.size());
}

// Searches the payload as plain text, without parsing JSON, and judges the first "code": it finds.
// A value of 404 refuses at its first 4; "0.0" runs to the closing quote without a digit from 1 to
// 9.
bool link_answer_refused(const LinkAnswer& answer) {
    if (is_error_answer(answer.frame)) return true;
    const std::string text(answer.payload.begin(), answer.payload.end());
    std::string::size_type at = text.find("\"code\":");
    if (at == std::string::npos) return false;
    at += 7;
    if (at < text.size() && text[at] == '"') ++at;
    // "0", 0 or "0.0" are no refusal; any other digit before the value ends is.
    for (; at < text.size() && text[at] != '"' && text[at] != ',' && text[at] != '}'; ++at)
        if (text[at] >= '1' && text[at] <= '9') return true;
    return false;
}

std::optional<long> link_answer_code(const LinkAnswer& answer) {
    const std::string text(answer.payload.begin(), answer.payload.end());
    std::string::size_type at = text.find("\"code\":");
    if (at == std::string::npos) return std::nullopt;
    at += 7;
    if (at < text.size() && text[at] == '"') ++at;
    const char* begin = text.c_str() + at;
    char* end = nullptr;
    // Stops at the first character that is no digit, so "0.5" gives 0 here although
    // link_answer_refused counts it as a refusal.
    const long code = std::strtol(begin, &end, 10);
    if (end == begin) return std::nullopt;
    return code;
}
