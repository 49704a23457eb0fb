// A fake keypad board on a pseudo-terminal: the control program opens the pty's slave as the
// board's serial port (a symlink at <root>/dev/ttyUL1); the board answers every "<T" frame with the
// "<F" echo of its serial, as the board does, keeps the frames it received (with the payload that
// follows an LED frame) and sends key, fader, rocker, encoder and T-bar reports as "<F" frames.
// Tests and the keypad_sim tool use it. One reader thread; the calls may come from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace panel_testing {

// One frame the program sent to the keypad board.
struct BoardFrame {
    uint8_t cmd = 0, d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    std::vector<uint8_t> payload;  // cmd 0xF0 only: the d2 + 256 * d3 bytes that follow
};

class FakeKeypadBoard {
  public:
    FakeKeypadBoard() = default;
    ~FakeKeypadBoard();
    FakeKeypadBoard(const FakeKeypadBoard&) = delete;
    FakeKeypadBoard& operator=(const FakeKeypadBoard&) = delete;

    // Opens a pty and makes `link_path` a symlink to its slave; false (with the reason in
    // `error`) when that fails. The board keeps the link: it holds the lock `link_path`.lock while
    // it lives, and another board's link (its lock held) is left alone, as is anything at the path
    // that is no link; a link whose board is gone is replaced. The board removes the link when it
    // goes, if the link is still the one it made, and the lock file with it.
    bool open(const std::string& link_path, std::string* error = nullptr);
    // What the destructor does, for an end that runs no destructors: the reader stopped, the link
    // (if still the one made) and the lock file removed, the lock given up.
    void release();
    // The reader thread; `on_frame` (optional) sees each received frame on it.
    void start(std::function<void(const BoardFrame&)> on_frame = nullptr);
    void stop();

    // Reports of the board (data bytes of the "<F" frames).
    void key(int code, int board_state, int step = 1);  // board state 1 pressed, 2 released
    void fader(int index, int value);
    void rocker(int flags, int x, int y);
    void encoder(int encoder, int direction, int steps);
    void tbar(int state, int position);
    void frame(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
    // Bytes on the line as they are, in one write (what a PC behind the board sends).
    void raw(const std::string& bytes);

    std::vector<BoardFrame> frames();
    void clear();

  private:
    void write_bytes(const std::string& bytes);
    void read_loop();
    void parse(uint8_t byte);
    bool link_ours() const;
    void link_remove();

    int master_ = -1;
    int slave_ = -1;
    std::string link_;
    std::string link_target_;
    ino_t link_inode_ = 0;
    int lock_ = -1;
    std::string lock_path_;
    std::mutex mutex_;
    std::mutex write_mutex_;
    std::vector<BoardFrame> frames_;
    std::function<void(const BoardFrame&)> on_frame_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    uint8_t serial_ = 0;
    // Parser.
    std::string text_;
    BoardFrame current_;
    size_t payload_left_ = 0;
};

// The {mode, R, G, B} of `slot` in a range LED frame; empty when the slot is outside it.
std::vector<int> range_slot(const BoardFrame& range, int slot);

}  // namespace panel_testing
