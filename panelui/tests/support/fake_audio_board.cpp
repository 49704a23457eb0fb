/*
 * Plays the audio-effect board on a pseudo-terminal that the program opens as its serial port
 * through a link below the test root. A thread reads the master end, picks frames out of the byte
 * stream, records them and, unless silenced, writes an answer. Tests read the recorded frames from
 * another thread, so the list is guarded by a lock and the settings of the answers are atomics. If
 * the terminal or its link cannot be made, both descriptors are -1 and no thread starts.
 */
#include "panelui/tests/support/fake_audio_board.h"

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace testing_support {

namespace {

// The block lengths of the effect types 0-4 (port gain, equaliser, reverb, echo, voice changer).
constexpr int kBlockLengths[] = {6, 106, 14, 16, 6};

}  // namespace

FakeAudioBoard::FakeAudioBoard(const std::string& root) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    termios raw{};
    tcgetattr(master_, &raw);
    // A terminal in its default mode echoes input and translates some bytes, which would damage
    // the binary payloads.
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
    char name[64];
    mkdir((root + "/dev").c_str(), 0755);
    const std::string link = root + "/dev/ttyPS1";
    // symlink fails when the name exists, so a link left from an earlier board is removed first.
    unlink(link.c_str());
    if (ttyname_r(slave_, name, sizeof name) != 0 || symlink(name, link.c_str()) != 0) {
        close(master_);
        close(slave_);
        master_ = slave_ = -1;
        return;
    }
    // The slave end stays open in this object, because on Linux reads from the master fail while
    // no slave end is open.
    thread_ = std::thread([this] { run(); });
}

// The thread is joined before the descriptors are closed, so it cannot read from a closed one. It
// notices the stop flag within about 50 ms, the length of one poll.
FakeAudioBoard::~FakeAudioBoard() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

std::vector<BoardFrame> FakeAudioBoard::frames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return frames_;
}

// Filters a copy of the list; a negative d0 matches any value.
std::vector<BoardFrame> FakeAudioBoard::frames(uint8_t cmd, int d0) const {
    std::vector<BoardFrame> out;
    for (const BoardFrame& f : frames())
        if (f.frame.cmd == cmd && (d0 < 0 || f.frame.d0 == d0)) out.push_back(f);
    return out;
}

void FakeAudioBoard::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    frames_.clear();
}

bool FakeAudioBoard::wait_frames(size_t count, int timeout_ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (frames().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool FakeAudioBoard::wait_for(uint8_t cmd, int d0, int timeout_ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!frames(cmd, d0).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Collects bytes over as many reads as needed, in short polls so that a stop request ends the
// wait. It answers false on a stop or a read error, and the bytes taken so far are lost.
bool FakeAudioBoard::read_exact(uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length && !stop_.load()) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = read(master_, bytes + done, length - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return done == length;
}

void FakeAudioBoard::write_all(const uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(master_, bytes + done, length - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void FakeAudioBoard::run() {
    // Hunt for "<T", then the 16 hex digits and '>'.
    while (!stop_.load()) {
        uint8_t c;
        if (!read_exact(&c, 1)) continue;
        if (c != '<') continue;
        char text[kLinkFrameTextSize];
        text[0] = '<';
        if (!read_exact(reinterpret_cast<uint8_t*>(text + 1), kLinkFrameTextSize - 1)) continue;
        // The text is '<', 'T', digits at 2 to 17 and '>' at 18. A text that fails this is dropped
        // whole, and the hunt goes on with the byte after it.
        if (text[1] != 'T' || text[18] != '>') continue;
        BoardFrame got{};
        frame_hex_decode(text, got.frame);
        if (got.frame.cmd == 0xF0) {
            // The length comes low byte first: d2 = 106 and d3 = 0 give 106 bytes, d2 = 1 and d3 =
            // 4 give 1025. The payload must be read here, or its bytes would be searched for
            // frames.
            got.payload.resize(got.frame.d2 + 256u * got.frame.d3);
            if (!read_exact(got.payload.data(), got.payload.size())) continue;
        } else if (got.frame.cmd == 0x9A && (got.frame.d0 == 0xA0 || got.frame.d0 == 0xA2)) {
            got.payload.resize(1025);  // firmware block and its sum
            if (!read_exact(got.payload.data(), got.payload.size())) continue;
        }
        {
            // Recorded before answering, so a program that has seen the answer can rely on the
            // frame being in the list. A silent board still records.
            std::lock_guard<std::mutex> guard(lock_);
            frames_.push_back(got);
        }
        if (!silent_.load()) answer(got.frame);
    }
}

// The reply repeats the request with only some data bytes changed, so a command not handled here
// is simply echoed.
void FakeAudioBoard::answer(const LinkFrame& request) {
    LinkFrame reply = request;
    std::vector<uint8_t> payload;
    if (request.cmd == 0x68 && request.d0 == 1) {
        reply.d3 = version_.load();
    } else if (request.cmd == 0x69 && request.d0 == 4) {
        reply.d3 = register_value_.load();
    } else if (request.cmd == 0xF1) {
        // The effect type is the upper half of d1: 0x10 gives type 1 with a block of 106 bytes,
        // and a type above 4 gives an empty one.
        const int type = request.d1 >> 4;
        const int block = type <= 4 ? kBlockLengths[type] : 0;
        // The delta lets a test ask for a block that is too long or too short; the length never
        // falls below 0.
        const int length = std::max(0, block + readback_delta_.load());
        // The block stands between a leading 0xFF and a last byte added for the checksum, so the
        // announced size is the block plus 2. For the equaliser that is 108: d2 = 108, d3 = 0.
        payload.push_back(0xFF);
        for (int i = 0; i < length; ++i)
            payload.push_back(static_cast<uint8_t>(i + 1));
        payload.push_back(0);
        payload_checksum(payload.data(), payload.size());
        reply.d2 = static_cast<uint8_t>(payload.size());
        reply.d3 = static_cast<uint8_t>(payload.size() >> 8);
    }
    // Replies are made with 'F', where the requests accepted in run() carry 'T'.
    LinkFrameText text = frame_text(reply, 'F');
    write_all(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!payload.empty()) write_all(payload.data(), payload.size());
}

}  // namespace testing_support
