// A settings record's changed mark that only a successful write clears.
//
// Every change marks the record; a write notes how far the changes had gone when it began and
// clears the mark up to there only when it succeeded. A failed write (a full card, a folder that
// cannot be written, a link refused on the way) leaves the mark for the auto-save's next pass, and
// a change made while a write runs keeps it for the write after. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

class SaveMark {
  public:
    void mark() { changes_.fetch_add(1); }
    bool pending() const { return written_.load() != changes_.load(); }

    // The record's contents must reach its file: marks it, then writes with `write` (true on
    // success). True when written; the mark stays otherwise.
    template <class Write>
    bool save(Write&& write) {
        mark();
        return save_pending(write);
    }

    // Writes with `write` when marked; true when nothing was pending or the write succeeded.
    template <class Write>
    bool save_pending(Write&& write) {
        const uint64_t at = changes_.load();
        if (written_.load() == at) return true;
        if (!write()) return false;
        // Never back: a later write that finished first may have gone further.
        uint64_t before = written_.load();
        while (before < at && !written_.compare_exchange_weak(before, at)) {
        }
        return true;
    }

    // Nothing pending (a record loaded afresh, tests).
    void clear() { written_.store(changes_.load()); }

  private:
    std::atomic<uint64_t> changes_{0};
    std::atomic<uint64_t> written_{0};
};

// A record the program keeps in a settings file: its file name, its mark, and the write of the
// whole record as it is now (1 written, 0 failed), which leaves the mark alone.
struct SavedRecord {
    const char* file;
    SaveMark* mark;
    int (*write)();
};

// Writes `record` when its mark is set; true when nothing was pending or the write succeeded.
inline bool saved_record_save_pending(const SavedRecord& record) {
    return record.mark->save_pending([&] { return record.write() != 0; });
}
