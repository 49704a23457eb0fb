// Windows onto the programmable logic's physical memory through /dev/mem.
//
// The path is resolved below the device root. Off the device /dev/mem is a sparse file there: it is
// created and grown as needed, so the same open and mmap at the physical offsets work unchanged and
// a test or a person can read the registers and the overlay from the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Well-known windows of the logic.
constexpr uint64_t kRegisterPortPhys = 0xB0000000;
constexpr uint64_t kAudioFifoPhys = 0xB0004000;
constexpr size_t kAudioFifoSize = 64 * 1024;
constexpr uint64_t kMailboxPhys = 0xFFE22000;
constexpr size_t kMailboxSize = 4096;
constexpr uint64_t kOverlayPhys = 0x60800000;
constexpr size_t kOverlaySize = 8 * 1024 * 1024;

// The open that the logic's drivers announce at each start: opens /dev/mem, prints "Success to
// open /dev/mem fd=%08x" or "Fail to open /dev/mem fd=%08x" with the descriptor (-1 shows as
// ffffffff) and closes it again, since each window is mapped once for the process. True when it
// opened.
bool dev_mem_open_report();

class PhysWindow {
  public:
    PhysWindow() = default;
    ~PhysWindow();
    PhysWindow(PhysWindow&& other) noexcept;
    PhysWindow& operator=(PhysWindow&& other) noexcept;
    PhysWindow(const PhysWindow&) = delete;
    PhysWindow& operator=(const PhysWindow&) = delete;

    // Maps `size` bytes at physical address `phys` (page aligned), read-write and shared. Returns
    // false (and leaves the window empty) when /dev/mem cannot be opened or mapped.
    bool map(uint64_t phys, size_t size);
    void unmap();

    bool mapped() const { return base_ != nullptr; }
    volatile uint8_t* data() const { return static_cast<volatile uint8_t*>(base_); }
    size_t size() const { return size_; }

    // One 64-bit store at a byte offset of the window.
    void store64(size_t offset, uint64_t value) const;
    void store32(size_t offset, uint32_t value) const;
    uint32_t load32(size_t offset) const;

  private:
    void* base_ = nullptr;
    size_t size_ = 0;
};

}  // namespace host
