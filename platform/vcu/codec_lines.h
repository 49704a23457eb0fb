// The console lines of the codec libraries (libavcodec, libavformat and the libx264 and libx265
// inside them), rate-limited: a line that repeats with other numbers ("VBV underflow (frame 812,
// -40312 bits)", once a picture while a channel cannot hold its rate) is printed when it starts
// and then at most once per period, the printed line saying how many it stands for. Lines go to
// standard error, as the libraries' own printer sends them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/repeat_limit.h"

namespace vcu {

constexpr uint64_t kCodecLinePeriodMs = 10000;

// The kind of a line: the text with each number (a run of digits, a 0x address) as '#', so the
// same message about another picture is the same kind.
std::string codec_line_kind(const std::string& line);

// Which lines are printed. Thread-safe: the codecs log from their own threads.
class CodecLines {
  public:
    explicit CodecLines(uint64_t period_ms = kCodecLinePeriodMs) : period_ms_(period_ms) {}

    // What to print for `line` (ending in its line feed) seen at `now_ms`: the line itself, with
    // " (<n> lines like it since the last line)" before its line feed when it stands for more
    // than one; empty while the kind is held back.
    std::string pass(const std::string& line, uint64_t now_ms);

    // The lines of the kinds with held-back repeats, each the last such line with its count, in
    // one text; empty when none is held. Called when a codec closes, so that a count is never lost.
    std::string flush();

  private:
    struct Kind {
        RepeatLimit limit;
        std::string last;  // the last line held back
    };
    // Distinct kinds kept; past it the table starts again (a library printing endless distinct
    // texts then prints them all, as it would without the limit).
    static constexpr size_t kKindsMax = 256;

    std::mutex mutex_;
    uint64_t period_ms_;
    std::map<std::string, Kind> kinds_;
};

// Routes the libraries' printer through one process-wide CodecLines, keeping the libraries'
// level (av_log_set_level). Idempotent; the codecs call it when they open.
void codec_lines_install();

// Prints what the process-wide CodecLines holds back (see CodecLines::flush).
void codec_lines_flush();

}  // namespace vcu
