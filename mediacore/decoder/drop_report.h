// A repeating drop (access units or pictures a decode channel lets go): said when it starts and
// then at most once per period with the count since the last line, so a long stall gives a few
// lines, not thousands.
#pragma once

#include <cstdint>
#include <string>

class DropReport {
  public:
    static constexpr uint64_t kPeriodMs = 10000;

    // `what` names the dropped things in the lines ("access unit(s)").
    explicit DropReport(std::string what) : what_(std::move(what)) {}

    // Counts one drop at `now_ms`; the line to log, or "" when none is due.
    std::string count(uint64_t now_ms, const char* reason);
    uint64_t total() const { return total_; }
    // For the end of a run: "" when nothing was dropped, else the total.
    std::string summary() const;

  private:
    std::string what_;
    uint64_t total_ = 0;
    uint64_t unreported_ = 0;
    uint64_t last_line_ms_ = 0;
    bool said_ = false;
};
