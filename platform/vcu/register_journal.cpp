/*
 * Appends a store to the journal ring, one thread of this process at a time.
 */
#include "platform/vcu/register_journal.h"

#include <atomic>
#include <mutex>

namespace vcu {

void journal_append(const host::PhysWindow& port, uint64_t store) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const uint32_t count = port.load32(kJournalCountOffset);
    port.store64(kJournalEntriesOffset + 8 * (count % kJournalEntries), store);
    // Keeps the entry ahead of the count that announces it.
    std::atomic_thread_fence(std::memory_order_release);
    port.store32(kJournalCountOffset, count + 1);
}

}  // namespace vcu
