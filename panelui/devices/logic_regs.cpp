/*
 * Maps the register port and the overlay memory, keeps both in two file-wide pointers, and turns
 * register writes into 64-bit stores. logic_windows_init() fills the pointers. Before that, or
 * after a failed mapping, register commands are dropped and overlay_base() gives nullptr, so
 * callers need no check before writing a register but must check the overlay pointer before
 * drawing.
 */
#include "panelui/devices/logic_regs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/device_refusal.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

std::unique_ptr<MemWindow> g_registers;
std::unique_ptr<MemWindow> g_overlay;

std::unique_ptr<MemWindow> map_window(uint64_t phys, size_t length, const char* open_prefix) {
    auto record = std::make_unique<MemWindow>();
    if (record->window.map(phys, length)) {
        record->phys = phys;
        record->length = length;
        return record;
    }
    // Saved at once: the path and access calls below may overwrite errno before the mmap message
    // is printed.
    int failure = errno;
    // The seam answers only yes or no: tell a device that cannot be opened from a failed mapping.
    std::string path = host::device_path("/dev/mem");
    if (host::device_access(path, R_OK | W_OK) != 0) {
        device_refusal_tell(path, errno);
        std::fprintf(stderr, "%s: %s\n", open_prefix, std::strerror(errno));
    } else {
        std::fprintf(stderr, "mmap: %s\n", std::strerror(failure));
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<MemWindow> mem_window_map(uint64_t phys, size_t length) {
    return map_window(phys, length, "open");
}

std::unique_ptr<MemWindow> mem_window_map_regs(uint64_t phys) {
    return map_window(phys, kRegisterWindowSize, "open /dev/mem");
}

// Takes ownership, so the caller's pointer is empty afterwards; a null window is ignored.
void mem_window_unmap(std::unique_ptr<MemWindow> window) {
    if (window) window->window.unmap();
}

void logic_windows_init() {
    g_registers = mem_window_map_regs(host::kRegisterPortPhys);
    g_overlay = mem_window_map(host::kOverlayPhys, host::kOverlaySize);
    if (g_overlay) {
        // The address's low 32 bits, as the line has always shown it.
        std::printf("init_dp_reg = 0x%x\n",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_overlay->window.data())));
    } else {
        std::printf("init_dp_reg faild\n");
    }
    std::fflush(stdout);
}

MemWindow* logic_register_window() {
    return g_registers.get();
}
MemWindow* logic_overlay_window() {
    return g_overlay.get();
}

volatile uint32_t* overlay_base() {
    if (!g_overlay) return nullptr;
    return reinterpret_cast<volatile uint32_t*>(g_overlay->window.data());
}

bool RegisterPort::block_write(int line, const uint32_t* values, int count) {
    if (line < 0 || line > 0xFFFE || count < 0 || count > kBlockWriteMaxCount) return false;
    write(kRegBlockHeader, block_header_value(line, count));
    for (int i = 0; i < count; ++i)
        write(kRegBlockValue, values[i]);
    return true;
}

void WindowRegisterPort::store(uint64_t word) {
    if (window_ && window_->window.mapped()) window_->window.store64(0, word);
}

RegisterPort& logic_register_port() {
    // Follows the kept window, which start-up (or a test) may replace.
    static struct : RegisterPort {
        // Looks up g_registers on each store, so a reference to this port stays usable after the
        // window is replaced or reset.
        void store(uint64_t word) override { WindowRegisterPort(g_registers.get()).store(word); }
    } port;
    return port;
}

void logic_reg_write(uint32_t reg, uint32_t value) {
    logic_register_port().write(reg, value);
}

void logic_block_write(int line, const uint32_t* values, int count) {
    logic_register_port().block_write(line, values, count);
}

// Destroys the MemWindow held before, so pointers taken earlier from logic_overlay_window() go
// stale.
void logic_overlay_window_set(std::unique_ptr<MemWindow> window) {
    g_overlay = std::move(window);
}

void logic_windows_reset() {
    g_registers.reset();
    g_overlay.reset();
}
