// A PTZ camera that speaks VISCA over UDP on a free loopback port, standing in for the cameras of
// camera control in tests and in the fake_visca_camera tool.
//
// Every datagram received is recorded as it came. A datagram that starts with a VISCA-over-IP
// header (0x01 or 0x02) is answered in that framing (type 01 11, the same sequence number), any
// other one in raw VISCA. A command (byte 1 = 0x01) is answered with an acknowledgement 90 41 FF
// and then a completion 90 51 FF, each its own datagram; the focus-mode inquiry 09 04 38 with
// 90 50 pp FF (pp = the focus mode, 2 by default); the version inquiry 09 00 02 with a 10-byte
// answer, power 09 04 00 with "on" (02), brightness 09 04 A1 with 9; any other inquiry with
// 90 50 00 FF. A silent
// camera records but answers nothing; scripted replies replace the answers to the next datagram.
// The reply address is 0x80 | (receiver + 8) << 4.
//
// The camera runs its own thread; all members may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

class FakeViscaCamera {
  public:
    // port 0: a free port; `address` a loopback address.
    explicit FakeViscaCamera(uint16_t port = 0, const char* address = "127.0.0.1",
                             bool print = false);
    ~FakeViscaCamera();
    FakeViscaCamera(const FakeViscaCamera&) = delete;
    FakeViscaCamera& operator=(const FakeViscaCamera&) = delete;

    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

    void set_silent(bool silent) { silent_.store(silent); }
    void set_focus_mode(uint8_t mode) { focus_mode_.store(mode); }
    // The datagrams to send (in order) in answer to the next datagram instead of the usual ones.
    void script_next(std::vector<Bytes> replies);

    // What arrived, oldest first, and its VISCA packets (header stripped).
    std::vector<Bytes> received() const;
    std::vector<Bytes> packets() const;
    // Forgets what arrived, with every datagram already sent to the camera when it is called.
    void clear_received();
    // Waits until at least `count` datagrams arrived.
    bool wait_received(size_t count, int timeout_ms = 30000) const;

  private:
    void run();
    void answer(const Bytes& datagram, const void* from, unsigned from_len);

    int fd_ = -1;
    uint16_t port_ = 0;
    bool print_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<bool> reading_{false};  // a datagram taken from the socket, not yet recorded
    std::atomic<uint8_t> focus_mode_{2};
    mutable std::mutex lock_;
    std::vector<Bytes> received_;
    std::deque<std::vector<Bytes>> scripts_;
    std::thread thread_;
};

// Hex text of bytes, "81 01 04 07 00 FF".
std::string hex_of(const Bytes& bytes);

// The pan-tilt drives (x1 01 06 01 VV WW ...) the camera received, oldest first.
std::vector<Bytes> pan_tilt_drives(const FakeViscaCamera& camera);

}  // namespace testing_support
