/*
 * Receives VISCA datagrams on a UDP socket and answers them from a thread of its own. The thread
 * records each datagram before choosing the reply: a queued script first, then silence, then the
 * built-in answers. lock_ guards the record and the scripts, while atomics carry the switches and
 * the mark that a datagram is in progress. Tests send to port(), wait with wait_received and then
 * inspect received or packets.
 */
#include "panelui/tests/support/fake_visca_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace testing_support {

namespace {

// The test is unambiguous because a raw VISCA packet starts with an address byte of 0x80 or above.
// Anything shorter than the 8-byte header counts as raw.
bool over_ip(const Bytes& d) {
    return d.size() >= 8 && (d[0] == 0x01 || d[0] == 0x02);
}

// A bare header yields an empty packet, which answer drops as too short.
Bytes packet_of(const Bytes& d) {
    return over_ip(d) ? Bytes(d.begin() + 8, d.end()) : d;
}

}  // namespace

std::string hex_of(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        if (!text.empty()) text += ' ';
        text += two;
    }
    return text;
}

// On failure fd_ is -1 and no thread runs, which ok() reports. The thread starts last because run
// uses the bound socket.
FakeViscaCamera::FakeViscaCamera(uint16_t port, const char* address, bool print) : print_(print) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) return;
    // No SO_REUSEADDR: the control program's VISCA socket sets it, and Linux may hand a second
    // socket that sets it too the very port of the first; the camera would then get its own
    // replies.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    inet_pton(AF_INET, address, &local.sin_addr);
    socklen_t len = sizeof local;
    // With port 0 the kernel picks the port at bind, so it has to be read back with getsockname.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) < 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { run(); });
}

// The thread notices stop_ after at most one 50 ms poll, apart from work in progress. The socket
// is closed only after the join, as the thread still uses it until then.
FakeViscaCamera::~FakeViscaCamera() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
}

// Each call queues the replies for one datagram. An empty list makes the camera ignore that one
// datagram.
void FakeViscaCamera::script_next(std::vector<Bytes> replies) {
    std::lock_guard<std::mutex> guard(lock_);
    scripts_.push_back(std::move(replies));
}

std::vector<Bytes> FakeViscaCamera::received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

std::vector<Bytes> FakeViscaCamera::packets() const {
    std::vector<Bytes> out;
    for (const Bytes& d : received())
        out.push_back(packet_of(d));
    return out;
}

void FakeViscaCamera::clear_received() {
    // What was sent before the call counts as before it, also when the camera's thread has not
    // read it yet (a loaded machine): it is taken and answered first, then forgotten.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        int queued = 0;
        if (ioctl(fd_, FIONREAD, &queued) != 0) queued = 0;
        // The queue is read before reading_, and the order matters. A datagram gone from the queue
        // had reading_ set beforehand, so a false value now means it was already handled. Read the
        // other way round, one taken between the two reads would be missed. The deadline keeps a
        // steady sender from holding the call forever.
        if ((queued == 0 && !reading_.load()) || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> guard(lock_);
    received_.clear();
}

// count is the total since the last clear, not the number of new arrivals. A timeout of 0 returns
// false without looking. The reply to the last datagram may still be unsent when this returns
// true.
bool FakeViscaCamera::wait_received(size_t count, int timeout_ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (received_.size() >= count) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void FakeViscaCamera::run() {
    uint8_t buffer[4096];
    while (!stop_.load()) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        // Set before the datagram leaves the socket's queue and cleared once it is recorded and
        // answered: clear_received sees it in one place or the other.
        reading_.store(true);
        ssize_t n =
            recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
        // An empty datagram (n = 0) is treated like an error: neither recorded nor answered.
        if (n <= 0) {
            reading_.store(false);
            continue;
        }
        Bytes datagram(buffer, buffer + n);
        if (print_) {
            std::printf("camera %d <- %s\n", port_, hex_of(datagram).c_str());
            std::fflush(stdout);
        }
        {
            // The lock ends before answer is called, because answer takes it again and std::mutex
            // is not recursive.
            std::lock_guard<std::mutex> guard(lock_);
            received_.push_back(datagram);
        }
        answer(datagram, &from, from_len);
        reading_.store(false);
    }
}

void FakeViscaCamera::answer(const Bytes& datagram, const void* from, unsigned from_len) {
    std::vector<Bytes> replies;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A script is used up by whatever datagram comes next, even a malformed one, and is sent
        // even when the camera is silent.
        if (!scripts_.empty()) {
            replies = std::move(scripts_.front());
            scripts_.pop_front();
            scripted = true;
        }
    }
    if (silent_.load() && !scripted) return;
    const Bytes packet = packet_of(datagram);
    if (!scripted) {
        if (packet.size() < 3) return;
        // Receiver 1 (0x81) gives (1 + 8) << 4 = 0x90, and receiver 2 gives 0xA0.
        const uint8_t head = static_cast<uint8_t>(0x80 | (((packet[0] & 7) + 8) << 4));
        if (packet[1] == 0x01) {
            replies = {{head, 0x41, 0xFF}, {head, 0x51, 0xFF}};
        } else if (packet[1] == 0x09 && packet.size() >= 5) {
            // For 81 09 04 38 FF, bytes 2 and 3 make 0x0438. Five bytes is the shortest inquiry,
            // counting the closing FF.
            const uint16_t item = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
            if (item == 0x0438) {
                replies = {{head, 0x50, focus_mode_.load(), 0xFF}};
            } else if (item == 0x0002) {  // version: vendor, model, ROM, sockets
                replies = {{head, 0x50, 0x00, 0x01, 0x05, 0x0D, 0x01, 0x23, 0x02, 0xFF}};
            } else if (item == 0x0400) {  // power on
                replies = {{head, 0x50, 0x02, 0xFF}};
            } else if (item == 0x04A1) {  // brightness 9
                replies = {{head, 0x50, 0x00, 0x00, 0x00, 0x09, 0xFF}};
            } else {
                replies = {{head, 0x50, 0x00, 0xFF}};
            }
        } else {
            return;
        }
        // Only built-in replies are wrapped; a scripted reply goes out as given and must bring its
        // own header. The length is high byte first and excludes the header: 90 41 FF gives 00 03
        // and an 11-byte datagram. over_ip guarantees that bytes 4 to 7, the sequence number,
        // exist.
        if (over_ip(datagram)) {
            for (Bytes& r : replies) {
                Bytes wrapped = {0x01,
                                 0x11,
                                 static_cast<uint8_t>(r.size() >> 8),
                                 static_cast<uint8_t>(r.size()),
                                 datagram[4],
                                 datagram[5],
                                 datagram[6],
                                 datagram[7]};
                wrapped.insert(wrapped.end(), r.begin(), r.end());
                r = wrapped;
            }
        }
    }
    for (const Bytes& r : replies)
        sendto(fd_, r.data(), r.size(), 0, static_cast<const sockaddr*>(from), from_len);
}

// Matches nine-byte packets to receiver 1 only, such as 81 01 06 01 VV WW 03 01 FF. The header is
// already stripped, so raw and over-IP drives are both found.
std::vector<Bytes> pan_tilt_drives(const FakeViscaCamera& camera) {
    std::vector<Bytes> drives;
    for (const Bytes& p : camera.packets())
        if (p.size() == 9 && p[0] == 0x81 && p[1] == 0x01 && p[2] == 0x06 && p[3] == 0x01)
            drives.push_back(p);
    return drives;
}

}  // namespace testing_support
