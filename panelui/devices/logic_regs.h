// The control program's windows onto the programmable logic: the register port and the overlay
// memory that the GUI draws into, both mapped from /dev/mem at start-up.
//
// A register command is one 64-bit store at the first word of the register port: the register
// address in the upper 32 bits, the value in the lower 32. A block write sends a run of 32-bit
// values into one line of a picture: a header command, then one command per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/phys_mem.h"

constexpr size_t kRegisterWindowSize = 65536;
constexpr int kOverlayWidth = 1920;
constexpr int kOverlayHeight = 1080;

constexpr uint32_t kRegBlockHeader = 0xF0000005;
constexpr uint32_t kRegBlockValue = 0xF0000006;
// A block header carries the value count in its upper 16 bits.
constexpr int kBlockWriteMaxCount = 0xFFFF;

struct MemWindow {
    host::PhysWindow window;
    uint64_t phys = 0;
    size_t length = 0;
};

// Maps `length` bytes at physical address `phys`; none (with the reason printed) on failure.
std::unique_ptr<MemWindow> mem_window_map(uint64_t phys, size_t length);
// The register port: kRegisterWindowSize bytes.
std::unique_ptr<MemWindow> mem_window_map_regs(uint64_t phys);
void mem_window_unmap(std::unique_ptr<MemWindow> window);

// Start-up: maps the register port, then the overlay memory, and keeps both; a window that cannot
// be mapped is reported and stays absent, and start-up goes on.
void logic_windows_init();
inline void init_dp_reg() {
    logic_windows_init();
}

// The kept windows; nullptr when absent.
MemWindow* logic_register_window();
MemWindow* logic_overlay_window();
// The GUI's draw target: the overlay memory, 1920 x 1080 words of 32 bits, pixel (x, y) at word
// y * 1920 + x; nullptr when the overlay is not mapped.
volatile uint32_t* overlay_base();

constexpr uint64_t register_command(uint32_t reg, uint32_t value) {
    return (static_cast<uint64_t>(reg) << 32) | value;
}
// Header value of a block write: the count in the upper 16 bits, the 1-based line in the lower.
constexpr uint32_t block_header_value(int line, int count) {
    return (static_cast<uint32_t>(count) << 16) + static_cast<uint32_t>(line) + 1;
}

// Where register commands go.
class RegisterPort {
  public:
    virtual ~RegisterPort() = default;
    virtual void store(uint64_t word) = 0;

    void write(uint32_t reg, uint32_t value) { store(register_command(reg, value)); }
    // Header, then one command per value. A count outside 0-65535 (which the header cannot carry)
    // or a negative line sends nothing; answers whether it was sent.
    bool block_write(int line, const uint32_t* values, int count);
};

// The register port of a mapped window (a port without a window drops every command).
class WindowRegisterPort : public RegisterPort {
  public:
    explicit WindowRegisterPort(const MemWindow* window) : window_(window) {}
    void store(uint64_t word) override;

  private:
    const MemWindow* window_;
};

// The program's register port (the kept register window).
RegisterPort& logic_register_port();

// One register command through the program's register port.
void logic_reg_write(uint32_t reg, uint32_t value);
// One block write through the program's register port.
void logic_block_write(int line, const uint32_t* values, int count);

// Keeps a separately mapped overlay window as the draw target.
void logic_overlay_window_set(std::unique_ptr<MemWindow> window);

// Forgets both windows (tests).
void logic_windows_reset();
