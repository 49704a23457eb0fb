// An audio-effect board on the master side of a pseudo-terminal whose slave stands in the device
// root as /dev/ttyPS1, so the control program talks to it through its real serial port.
//
// The board parses the "<T" frames it receives, takes the payload that follows an 0xF0 frame
// (length in data bytes 2-3) or a firmware block frame (0x9A with 0xA0 or 0xA2: 1025 bytes),
// records both, and answers every frame with the "<F" frame of the
// same serial number: 0x68/1 with the version in data byte 3, 0x69/4 with the register value in
// data byte 3, 0xF1 (read back) with an 0xF1 frame and the payload marker 0xFF, the block and its
// sum; any other frame is echoed (so a firmware block is answered with its block number). A silent
// board records and answers nothing.
//
// The board runs its own thread; all members may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/link_frame.h"

namespace testing_support {

struct BoardFrame {
    LinkFrame frame;
    std::vector<uint8_t> payload;  // after an 0xF0 or firmware block frame, sum byte included
};

class FakeAudioBoard {
  public:
    // Makes the pty and links `<root>/dev/ttyPS1` to it (the folder is created).
    explicit FakeAudioBoard(const std::string& root);
    ~FakeAudioBoard();
    FakeAudioBoard(const FakeAudioBoard&) = delete;
    FakeAudioBoard& operator=(const FakeAudioBoard&) = delete;

    bool ok() const { return master_ >= 0; }

    void set_silent(bool silent) { silent_.store(silent); }
    void set_version(uint8_t version) { version_.store(version); }
    void set_register_value(uint8_t value) { register_value_.store(value); }
    // Bytes added to (or, negative, taken from) the read-back block, to send a wrong length.
    void set_readback_length_error(int delta) { readback_delta_.store(delta); }

    std::vector<BoardFrame> frames() const;
    // Frames with this command (and sub-code d0, when given).
    std::vector<BoardFrame> frames(uint8_t cmd, int d0 = -1) const;
    void clear();
    bool wait_frames(size_t count, int timeout_ms = 30000) const;
    // Waits for a frame with this command (and sub-code).
    bool wait_for(uint8_t cmd, int d0 = -1, int timeout_ms = 30000) const;

  private:
    void run();
    void answer(const LinkFrame& request);
    void write_all(const uint8_t* bytes, size_t length);
    bool read_exact(uint8_t* bytes, size_t length);

    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<uint8_t> version_{1};
    std::atomic<uint8_t> register_value_{0x5A};
    std::atomic<int> readback_delta_{0};
    mutable std::mutex lock_;
    std::vector<BoardFrame> frames_;
    std::thread thread_;
};

}  // namespace testing_support
