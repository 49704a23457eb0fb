// The register journal of the /dev/mem stand-in. The register port of the logic takes one 64-bit
// store at a time (register number in the upper half, value in the lower), and a reader of the
// file sees only the last one. So off the device every store is also appended to a journal in the
// same 4096-byte window, which the logic peer reads to see every store in order.
//
// Layout (little-endian, from the start of the register port window): the store word at 0; the
// journal's count of appended stores at 0x800 (32 bits); entries as 64-bit words at 0x808, entry i
// at 0x808 + 8 * (i % kJournalEntries). The count is written after its entry. Writers of one
// process serialise through `RegisterJournal`; a reader that falls more than kJournalEntries
// behind has lost the oldest entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/phys_mem.h"

namespace vcu {

constexpr size_t kJournalCountOffset = 0x800;
constexpr size_t kJournalEntriesOffset = 0x808;
constexpr uint32_t kJournalEntries = 255;

// Appends one store to the journal of a mapped register port window.
void journal_append(const host::PhysWindow& port, uint64_t store);

// Reads the journal entries after `*seen` (updating it); `visit` gets each store. Returns the
// number of entries lost because the reader fell too far behind.
template <typename Visit>
uint32_t journal_read(const host::PhysWindow& port, uint32_t* seen, Visit visit) {
    const uint32_t count = port.load32(kJournalCountOffset);
    uint32_t lost = 0;
    if (count - *seen > kJournalEntries) {
        lost = count - *seen - kJournalEntries;
        *seen = count - kJournalEntries;
    }
    for (; *seen != count; ++*seen) {
        const size_t at = kJournalEntriesOffset + 8 * (*seen % kJournalEntries);
        const uint64_t low = port.load32(at);
        const uint64_t high = port.load32(at + 4);
        visit(high << 32 | low);
    }
    return lost;
}

}  // namespace vcu
