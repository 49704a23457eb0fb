// The logic's audio register window (64 KiB at 0xB0004000): three playback FIFOs the engine
// fills and five capture FIFOs it drains, one 64-bit register access per call.
//
// `fpga_regs_map` runs once at start-up, before any audio thread. On the device the accessors
// are plain 64-bit loads and stores on the mapped window; off the device they go through the
// FIFO rings kept in the /dev/mem stand-in (platform/logic_audio_fifo.h), which the logic peer
// serves. While nothing is mapped every accessor does nothing and reads 0, so no audio path
// touches an absent window. Each playback loop and capture thread uses only its own registers.
#pragma once

#include <cstdint>

// The register file behind the accessors.
class AudioRegisterPort {
  public:
    virtual ~AudioRegisterPort() = default;
    virtual uint64_t load(int reg) = 0;
    virtual void store(int reg, uint64_t value) = 0;
};

// Maps the window; false (with the system error printed) when /dev/mem cannot be opened or
// mapped, and the accessors then do nothing.
bool fpga_regs_map();
void fpga_regs_unmap();
bool fpga_regs_mapped();
// Puts `port` (not owned, may be null) behind the accessors in place of a mapped window (tests).
void fpga_regs_use_port(AudioRegisterPort* port);

// Playback index 0-2 (registers 1/2, 7/8, 4/5).
void fpga_play_fifo_write(int index, uint64_t word);
uint64_t fpga_play_fifo_level(int index);
void fpga_play_start(int index);  // no caller in the engine
// Capture channel 0-4 (registers 9+3c, 10+3c, 11+3c).
void fpga_capture_start(int channel);
uint64_t fpga_capture_data(int channel);
uint64_t fpga_capture_level(int channel);
// Any register of the window by number (no caller in the engine).
uint64_t fpga_reg_read(int reg);
void fpga_reg_write(int reg, uint64_t value);
