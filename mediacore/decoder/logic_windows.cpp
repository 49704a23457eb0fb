/*
 * Maps two physical windows from /dev/mem and turns channel and register numbers into loads and
 * stores on them. A successful map_logic_windows must come before any load or store, because those
 * go straight to the shared windows without looking at g_mapped. Mapping runs under a mutex; the
 * mapped flag and the two observer pointers are atomics read without it.
 */
#include "mediacore/decoder/logic_windows.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/phys_mem.h"
#include "platform/vcu/register_journal.h"

namespace logic_windows {
namespace {

std::mutex g_map_mutex;
host::PhysWindow g_mailbox;
host::PhysWindow g_port;
std::atomic<bool> g_mapped{false};
std::string g_mapped_path;  // the /dev/mem the windows belong to
std::atomic<RegisterObserver> g_on_register{nullptr};
std::atomic<Word3Observer> g_on_word3{nullptr};

// Channel 2, word 3 gives 16 + 32 + 12 = 60. Word has to stay within 0 to 3, as word 4 would land
// on word 0 of the next channel.
size_t slot_offset(int channel, int word) {
    return 16 + 16 * static_cast<size_t>(channel) + 4 * static_cast<size_t>(word);
}

}  // namespace

bool map_logic_windows(std::string* reason) {
    std::lock_guard<std::mutex> lock(g_map_mutex);
    const std::string path = host::device_path("/dev/mem");
    host::dev_mem_open_report();
    // Mapped once per process; a new device root (a test's sandbox) maps its own file again.
    if (!g_mapped || g_mapped_path != path) {
        // Cleared first, so that a failed remap leaves mapped() false even if another path was
        // mapped before.
        g_mapped = false;
        const bool ok = g_mailbox.map(host::kMailboxPhys, host::kMailboxSize) &&
                        g_port.map(host::kRegisterPortPhys, 4096);
        if (!ok) {
            // One window may have mapped before the other failed, so both are dropped rather than
            // keeping half a pair.
            g_mailbox.unmap();
            g_port.unmap();
            *reason = "Can't map the logic windows from /dev/mem";
            const std::string way = host::device_path_refusal(path);
            if (!way.empty()) *reason += ": it leaves the device root (" + way + ")";
            return false;
        }
        g_mapped_path = path;
        g_mapped = true;
    }
    std::printf("mmap BRAM to %08x\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_mailbox.data())));
    std::printf("mmap map_BRAMToFPGA to %08x\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_port.data())));
    std::fflush(stdout);
    return true;
}

bool mapped() {
    return g_mapped;
}

uint32_t load_slot_word(int channel, int word) {
    return g_mailbox.load32(slot_offset(channel, word));
}

void store_slot_word(int channel, int word, uint32_t value) {
    g_mailbox.store32(slot_offset(channel, word), value);
    if (word == 3)
        if (Word3Observer observer = g_on_word3.load()) observer(channel, value);
}

void store_register(uint32_t reg, uint32_t value) {
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t store = static_cast<uint64_t>(reg) << 32 | value;
    g_port.store64(0, store);
    if (!host::on_device()) vcu::journal_append(g_port, store);
    // Loaded once into a local, so a concurrent set_observers can't turn the pointer null between
    // the test and the call.
    if (RegisterObserver observer = g_on_register.load()) observer(reg, value);
}

void set_observers(RegisterObserver on_register, Word3Observer on_word3) {
    g_on_register = on_register;
    g_on_word3 = on_word3;
}

}  // namespace logic_windows

void WriteRegisterWord(uint32_t reg, uint32_t value) {
    logic_windows::store_register(reg, value);
}

// Channel 1 uses registers 0xF0000303 and 0xF0000304; 1920 x 1080 packs to 0x07800438.
void WriteDecoderSizeRegisters(int channel, int width, int height, uint32_t value) {
    logic_windows::store_register(0xF0000301u + 2u * static_cast<uint32_t>(channel), value);
    logic_windows::store_register(
        0xF0000302u + 2u * static_cast<uint32_t>(channel),
        static_cast<uint32_t>(height) + static_cast<uint32_t>(width) * 65536u);
}
