#include "panelui/tests/support/fake_keypad_board.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/link_frame.h"

namespace panel_testing {

namespace {
constexpr size_t kFrameText = 19;  // "<T" + 16 hex digits + ">"
}  // namespace

FakeKeypadBoard::~FakeKeypadBoard() {
    release();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

void FakeKeypadBoard::release() {
    stop();
    link_remove();
    if (lock_ < 0) return;
    // Removed while still held: a board that opened the file meanwhile finds it is no longer the
    // one at the path (see open) and does not count its lock.
    unlink(lock_path_.c_str());
    close(lock_);
    lock_ = -1;
}

bool FakeKeypadBoard::open(const std::string& link_path, std::string* error) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        if (error) *error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    char name[128];
    if (ttyname_r(slave_, name, sizeof name) != 0) {
        if (error) *error = "ttyname_r failed";
        return false;
    }
    // The board that keeps the link holds its lock for its whole life (the kernel drops it with
    // the process): another board's link is left alone. A link whose board is gone is replaced;
    // anything else at the path (a file, a device) is not ours to take.
    const std::string lock_path = link_path + ".lock";
    // The lock counts only on the file that is at the path: the board that held it removes the
    // file before it lets go, and one opened just before that is tried again.
    for (int attempt = 0;; ++attempt) {
        lock_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (lock_ < 0) {
            if (error) *error = lock_path + ": " + std::strerror(errno);
            return false;
        }
        if (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            char holder[32] = {};
            const ssize_t n = pread(lock_, holder, sizeof holder - 1, 0);
            const long pid = n > 0 ? std::strtol(holder, nullptr, 10) : 0;
            if (error)
                *error = link_path + " is kept by another keypad board (a gui_drive or keypad_sim" +
                         (pid > 0 ? ", pid " + std::to_string(pid) : std::string()) +
                         ", which a running program may use): left alone";
            close(lock_);
            lock_ = -1;
            return false;
        }
        struct stat held {
        }, at_path{};
        if (fstat(lock_, &held) == 0 && lstat(lock_path.c_str(), &at_path) == 0 &&
            held.st_ino == at_path.st_ino && held.st_dev == at_path.st_dev)
            break;
        close(lock_);
        lock_ = -1;
        if (attempt == 100) {
            if (error) *error = lock_path + ": it keeps changing";
            return false;
        }
    }
    lock_path_ = lock_path;
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(lock_, 0) != 0 || pwrite(lock_, pid.data(), pid.size(), 0) < 0) {
        // The lock holds without the id; a refused board then names no process.
    }
    struct stat entry {};
    if (lstat(link_path.c_str(), &entry) == 0) {
        if (!S_ISLNK(entry.st_mode)) {
            if (error) *error = link_path + " is there and is no link: left alone";
            return false;
        }
        unlink(link_path.c_str());
    }
    if (symlink(name, link_path.c_str()) != 0) {
        if (error) *error = "symlink " + link_path + ": " + std::strerror(errno);
        return false;
    }
    struct stat made {};
    if (lstat(link_path.c_str(), &made) != 0) {
        if (error) *error = "symlink " + link_path + ": " + std::strerror(errno);
        return false;
    }
    link_ = link_path;
    link_target_ = name;
    link_inode_ = made.st_ino;
    return true;
}

bool FakeKeypadBoard::link_ours() const {
    if (link_.empty()) return false;
    struct stat entry {};
    if (lstat(link_.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode) || entry.st_ino != link_inode_)
        return false;
    char target[256];
    const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    return n > 0 && std::string(target, static_cast<size_t>(n)) == link_target_;
}

void FakeKeypadBoard::link_remove() {
    // A link another board put there since (after this one's was removed) is not ours to take.
    if (link_ours()) unlink(link_.c_str());
    link_.clear();
}

void FakeKeypadBoard::start(std::function<void(const BoardFrame&)> on_frame) {
    on_frame_ = std::move(on_frame);
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] { read_loop(); });
}

void FakeKeypadBoard::stop() {
    if (!running_.exchange(false)) return;
    if (thread_.joinable()) thread_.join();
}

void FakeKeypadBoard::write_bytes(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void FakeKeypadBoard::raw(const std::string& bytes) {
    write_bytes(bytes);
}

void FakeKeypadBoard::frame(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    LinkFrame f{0, ++serial_, cmd, d0, d1, d2, d3, 0};
    const LinkFrameText text = frame_text(f, 'F');
    write_bytes(std::string(text.begin(), text.end()));
}

void FakeKeypadBoard::key(int code, int board_state, int step) {
    frame(0x22, 1, static_cast<uint8_t>(code), static_cast<uint8_t>(board_state),
          static_cast<uint8_t>(step));
}
void FakeKeypadBoard::fader(int index, int value) {
    frame(0x22, 2, static_cast<uint8_t>(index), static_cast<uint8_t>(value & 0xFF),
          static_cast<uint8_t>(value >> 8));
}
void FakeKeypadBoard::rocker(int flags, int x, int y) {
    frame(0x22, 3, static_cast<uint8_t>(flags), static_cast<uint8_t>(x), static_cast<uint8_t>(y));
}
void FakeKeypadBoard::encoder(int encoder, int direction, int steps) {
    frame(0x22, static_cast<uint8_t>(encoder == 0 ? 4 : 5), static_cast<uint8_t>(direction),
          static_cast<uint8_t>(steps & 0xFF), static_cast<uint8_t>(steps >> 8));
}
void FakeKeypadBoard::tbar(int state, int position) {
    frame(0xA2, 0x18, static_cast<uint8_t>(state), static_cast<uint8_t>(position & 0xFF),
          static_cast<uint8_t>(position >> 8));
}

std::vector<BoardFrame> FakeKeypadBoard::frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

void FakeKeypadBoard::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
}

void FakeKeypadBoard::parse(uint8_t byte) {
    if (payload_left_ > 0) {
        current_.payload.push_back(byte);
        if (--payload_left_ > 0) return;
    } else {
        if (byte == '<') text_.clear();
        text_.push_back(static_cast<char>(byte));
        if (text_.size() < kFrameText) return;
        const std::string text = text_;
        text_.clear();
        if (text[1] != 'T' || text[kFrameText - 1] != '>') return;
        LinkFrame f{};
        frame_hex_decode(text.data(), f);
        if (!frame_sum_ok(f)) return;
        // The board acknowledges the frame at once: the same frame as "<F".
        const LinkFrameText echo = frame_text(f, 'F');
        write_bytes(std::string(echo.begin(), echo.end()));
        current_ = BoardFrame{f.cmd, f.d0, f.d1, f.d2, f.d3, {}};
        if (f.cmd == 0xF0) {
            payload_left_ = f.d2 + 256u * f.d3;
            if (payload_left_ > 0) return;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(current_);
    if (on_frame_) on_frame_(current_);
}

void FakeKeypadBoard::read_loop() {
    uint8_t buffer[512];
    while (running_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        for (ssize_t i = 0; i < n; ++i)
            parse(buffer[i]);
    }
}

std::vector<int> range_slot(const BoardFrame& range, int slot) {
    if (range.payload.size() < 4) return {};
    const int first = range.payload[1], last = range.payload[2];
    if (slot < first || slot > last) return {};
    const size_t at = 3 + 4u * static_cast<size_t>(slot - first);
    if (at + 4 > range.payload.size()) return {};
    return {range.payload[at], range.payload[at + 1], range.payload[at + 2], range.payload[at + 3]};
}

}  // namespace panel_testing
