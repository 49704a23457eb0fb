// The decoder application's windows onto the logic: the mailbox window (decode channel n owns the
// 16 bytes at 0x10 + 0x10 * n) and the register port (one 64-bit store: register << 32 | value).
//
// The windows are mapped once per process by the first `map_logic_windows` that succeeds and stay
// mapped for the process's life, so every run and channel uses the same addresses and repeated
// runs add no descriptors or mappings. Off the device each register store is also appended to the
// register journal so the logic peer sees every store. Thread-safe; stores are plain ordered
// 32/64-bit accesses.
#pragma once

#include <cstdint>
#include <string>

namespace logic_windows {

// Prints the open and map lines; false with the reason when /dev/mem or a window is missing.
bool map_logic_windows(std::string* reason);
bool mapped();

// Slot word w (0 to 3) of decode channel n.
uint32_t load_slot_word(int channel, int word);
void store_slot_word(int channel, int word, uint32_t value);
void store_register(uint32_t reg, uint32_t value);

// Observers for tools: every register store and every slot word 3 store, as made. Null: none.
using RegisterObserver = void (*)(uint32_t reg, uint32_t value);
using Word3Observer = void (*)(int channel, uint32_t value);
void set_observers(RegisterObserver on_register, Word3Observer on_word3);

}  // namespace logic_windows

// One 64-bit store into the register port (register << 32 | value).
void WriteRegisterWord(uint32_t reg, uint32_t value);
// The frame-rate register of channel n, then its size register (height | width << 16).
void WriteDecoderSizeRegisters(int channel, int width, int height, uint32_t value);
