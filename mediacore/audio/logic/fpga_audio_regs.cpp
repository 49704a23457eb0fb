/*
 * Gives the audio code free functions that reach the logic's 64-bit registers through one current
 * AudioRegisterPort. fpga_regs_map builds the port, direct memory access on the device or rings
 * elsewhere, and publishes it in g_port; the accessors turn an index or channel into a register
 * number and pass it to load or store, which check port and range. g_map_lock guards the owning
 * pointer g_mapped, but the accessors take no lock, so the threads using them must have ended
 * before fpga_regs_unmap.
 */
#include "mediacore/audio/logic/fpga_audio_regs.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/host_paths.h"
#include "platform/logic_audio_fifo.h"
#include "platform/phys_mem.h"

namespace {

constexpr int kRegisterCount = static_cast<int>(host::kAudioFifoSize / 8);

// The device: every register is one 64-bit location of the window.
class WindowPort : public AudioRegisterPort {
  public:
    explicit WindowPort(host::PhysWindow window) : window_(std::move(window)) {}
    uint64_t load(int reg) override {
        // volatile makes every poll of a register a real read that cannot be merged with an
        // earlier one; register 10 lies at byte 80.
        return *reinterpret_cast<volatile uint64_t*>(window_.data() + 8 * reg);
    }
    void store(int reg, uint64_t value) override { window_.store64(8 * reg, value); }

  private:
    host::PhysWindow window_;
};

// Off the device: the FIFOs are rings in the /dev/mem stand-in.
class RingPort : public AudioRegisterPort {
  public:
    explicit RingPort(host::PhysWindow window)
        : window_(std::move(window)), rings_(window_.data()) {}
    uint64_t load(int reg) override { return rings_.load_register(reg); }
    void store(int reg, uint64_t value) override { rings_.store_register(reg, value); }

  private:
    // Declared before rings_ because members are built in this order and rings_ is constructed
    // from window_.data().
    host::PhysWindow window_;
    logic_audio::LogicAudioRings rings_;
};

std::atomic<AudioRegisterPort*> g_port{nullptr};
AudioRegisterPort* g_mapped = nullptr;  // owned; only start-up and tests change it
std::mutex g_map_lock;

uint64_t load(int reg) {
    AudioRegisterPort* port = g_port.load(std::memory_order_acquire);
    return port && reg >= 0 && reg < kRegisterCount ? port->load(reg) : 0;
}

void store(int reg, uint64_t value) {
    AudioRegisterPort* port = g_port.load(std::memory_order_acquire);
    if (port && reg >= 0 && reg < kRegisterCount) port->store(reg, value);
}

}  // namespace

bool fpga_regs_map() {
    std::lock_guard<std::mutex> lock(g_map_lock);
    if (g_mapped) return true;
    host::PhysWindow window;
    if (!window.map(host::kAudioFifoPhys, host::kAudioFifoSize)) {
        std::perror("mmap");
        return false;
    }
    if (host::on_device())
        g_mapped = new WindowPort(std::move(window));
    else
        g_mapped = new RingPort(std::move(window));
    g_port.store(g_mapped, std::memory_order_release);
    return true;
}

void fpga_regs_unmap() {
    std::lock_guard<std::mutex> lock(g_map_lock);
    // A port set by fpga_regs_use_port stays in place; the mapped one is withdrawn before it is
    // deleted.
    if (g_port.load() == g_mapped) g_port.store(nullptr);
    delete g_mapped;
    g_mapped = nullptr;
}

bool fpga_regs_mapped() {
    return g_port.load(std::memory_order_acquire) != nullptr;
}

// A mapped window stays owned by g_mapped meanwhile. Going back to it takes fpga_regs_unmap and
// then fpga_regs_map, which returns early while g_mapped is set.
void fpga_regs_use_port(AudioRegisterPort* port) {
    g_port.store(port, std::memory_order_release);
}

void fpga_play_fifo_write(int index, uint64_t word) {
    const int reg = logic_audio::playback_data_register(index);
    if (reg >= 0) store(reg, word);
}

uint64_t fpga_play_fifo_level(int index) {
    const int reg = logic_audio::playback_level_register(index);
    return reg >= 0 ? load(reg) : 0;
}

void fpga_play_start(int index) {
    const int reg = logic_audio::playback_start_register(index);
    if (reg >= 0) store(reg, 1);
}

void fpga_capture_start(int channel) {
    if (channel >= 0 && channel < logic_audio::kCaptureChannels)
        store(logic_audio::capture_start_register(channel), 1);
}

uint64_t fpga_capture_data(int channel) {
    // The range check keeps channels off the playback registers: by the header's 10+3c, channel -1
    // would name register 7, which belongs to playback index 1.
    if (channel < 0 || channel >= logic_audio::kCaptureChannels) return 0;
    return load(logic_audio::capture_data_register(channel));
}

uint64_t fpga_capture_level(int channel) {
    if (channel < 0 || channel >= logic_audio::kCaptureChannels) return 0;
    return load(logic_audio::capture_level_register(channel));
}

uint64_t fpga_reg_read(int reg) {
    return load(reg);
}

void fpga_reg_write(int reg, uint64_t value) {
    store(reg, value);
}
