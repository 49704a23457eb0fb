// The simulated programmable logic of the encode channels.
//
// It maps the mailbox window and the DMA arena from the /dev/mem stand-in (never with the device
// root "/") and watches the encoder slots (0x000, 0x050, 0x060, 0x070). When a slot's state word
// reads 1 with a new posting, the peer fills the posted buffer at once (its layout comes from the
// arena's picture table: an address that is not there is logged and released unwritten) and
// releases the slot by writing 0 at its next clock tick (60 per second by default, or the
// programme's rate as the engine sets it, like the logic's registers on the device). So the
// software can post the next buffer once per tick, as with the real logic. It looks at the slots
// every millisecond and at each tick.
//
// It also watches the decoder slots (0x10, 0x20): a picture posted there (low bits of word 0 at 1)
// is taken at once (read from the arena at the display size of word 3, written to the slot's dump
// file when one is asked for) and the slot is released at the next tick by clearing the low bits
// of word 0. And it follows the register journal of the register port, appending each store to the
// register log as "F0000303=00000046".
//
// One thread does all of it; `start` and `stop` come from one controlling thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace logic_peer {

struct LogicPeerOptions {
    double rate = 60;  // clock ticks per second
    // The clock follows the programme's rate as the engine sets it (programme_rate.h), looked at
    // once a second; `rate` until the settings name one.
    bool follow_programme = false;
    std::vector<uint32_t> slots = {0x000, 0x050, 0x060, 0x070};
    std::string input_file;  // empty: the moving pattern
    int input_width = 0;     // raw NV12 input only
    int input_height = 0;
    bool never_release = false;  // test control: slots stay at 1
    bool write_two = false;      // test control: release with 2
    bool write_ffff = false;     // test control: decoder slots released with 0xFFFF
    std::vector<uint32_t> decoder_slots = {0x10, 0x20};
    std::map<uint32_t, std::string> dump_slots;  // decoder slot -> NV12 file of taken pictures
    std::string register_log;                    // empty: <root>/tmp/logic-registers.log; "-": none
    bool release_at_once = false;  // decoder slots released when taken, not at the next tick
    // Called with every taken picture (display size, NV12 rows), on the peer's thread.
    std::function<void(uint32_t slot, const std::vector<uint8_t>& nv12, int w, int h)> on_take;
    std::map<int, std::string> captures;  // audio capture channel -> WAV file
};

struct SlotCounters {
    uint32_t filled = 0;   // pictures written (also the next sequence number)
    uint32_t unknown = 0;  // postings of an address the arena does not describe
    uint32_t released = 0;
    // Ticks that found the slot free after it had carried pictures: the encoder had not posted the
    // next one in time, so the logic had nowhere to put that picture.
    uint32_t missed = 0;
};

class LogicPeer {
  public:
    LogicPeer();
    ~LogicPeer();
    LogicPeer(const LogicPeer&) = delete;
    LogicPeer& operator=(const LogicPeer&) = delete;

    // False with the reason when the windows or the input cannot be opened.
    bool start(const LogicPeerOptions& options, std::string* reason);
    void stop();

    // Counters of one slot (index into the options' slot list); thread-safe snapshot.
    SlotCounters counters(size_t slot_index) const;
    // Counters of one decoder slot (index into the options' decoder slot list): filled counts the
    // pictures taken.
    SlotCounters decoder_counters(size_t slot_index) const;
    // Picture ticks the peer itself let pass because it ran late by more than a period (a busy
    // machine): pictures the logic would have made, lost to the simulation, not to the encoder.
    uint32_t late_ticks() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace logic_peer
