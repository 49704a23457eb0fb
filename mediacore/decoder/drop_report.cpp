/*
 * Counts drops and builds the text of the log lines; logging them is left to the caller.
 */
#include "mediacore/decoder/drop_report.h"

std::string DropReport::count(uint64_t now_ms, const char* reason) {
    ++total_;
    ++unreported_;
    if (said_ && now_ms - last_line_ms_ < kPeriodMs) return "";
    std::string line = std::to_string(unreported_) + " " + what_ + " dropped";
    // Whole seconds, rounded down: 12500 ms since the last line reads "12 s".
    if (said_) line += " in the last " + std::to_string((now_ms - last_line_ms_) / 1000) + " s";
    line += " (" + std::string(reason) + "), " + std::to_string(total_) + " in all";
    said_ = true;
    last_line_ms_ = now_ms;
    unreported_ = 0;
    return line;
}

std::string DropReport::summary() const {
    return total_ ? std::to_string(total_) + " " + what_ + " dropped in all" : "";
}
