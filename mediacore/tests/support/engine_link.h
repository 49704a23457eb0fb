// The control program's side of the command link to a started engine program, for tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "common/link_frame.h"

namespace engine_test {

// The control program's side of the link: an unbound datagram socket towards the command port.
class PanelLink {
  public:
    explicit PanelLink(int port) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(static_cast<uint16_t>(port));
        timeval wait{0, 200 * 1000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~PanelLink() { close(fd_); }

    // Frame, JSON text and its sum byte, as one datagram. `end` replaces the frame's end character
    // (a frame the engine must refuse).
    void send_json(uint8_t cmd, uint8_t code, uint8_t sub, const std::string& json,
                   char end = '>') {
        size_t length = json.size() + 1;
        LinkFrame f{0,
                    ++serial_,
                    cmd,
                    code,
                    sub,
                    static_cast<uint8_t>(length),
                    static_cast<uint8_t>(length >> 8),
                    0};
        LinkFrameText text = frame_text(f, 'T');
        std::string bytes(text.data(), text.size());
        bytes[18] = end;
        uint8_t sum = 0;
        for (char c : json)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        bytes += json;
        bytes += static_cast<char>(sum);
        last_request_ = bytes;
        last_frame_ = f;
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
    }

    // The answer to the last request: its frame and JSON text (trailer checked and removed); false
    // on time-out. Waits up to `tries` times 200 ms. Late answers to earlier requests are passed
    // over within that time: a loaded engine that once answered late must not leave every later
    // wait reading the answer of the request before its own. The serial number wraps after 256
    // requests, which a slow start reaches, so an answer also names the request's command, code
    // and sub-code.
    bool answer(LinkFrame& frame, std::string& json, int tries = 10) {
        char buffer[2048];
        const auto deadline = std::chrono::steady_clock::now() + kTry * tries;
        while (std::chrono::steady_clock::now() < deadline) {
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n < 19) continue;
            std::string d(buffer, static_cast<size_t>(n));
            if (d.compare(0, 2, "<F") != 0 || d[18] != '>') return false;
            frame_hex_decode(d.c_str(), frame);
            if (!answers_last(frame)) continue;  // a late answer to an earlier request
            size_t length = frame.d2 + 256u * frame.d3;
            if (d.size() != 19 + length || length == 0 || d.back() != 0x61) return false;
            json = d.substr(19, length - 1);
            return true;
        }
        return false;
    }

    // The header of the answer to the last request (an error answer has no payload); false on
    // time-out (late answers passed over, as above).
    bool header(LinkFrame& frame, int tries = 10) {
        char buffer[2048];
        const auto deadline = std::chrono::steady_clock::now() + kTry * tries;
        while (std::chrono::steady_clock::now() < deadline) {
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n < 19 || buffer[0] != '<' || buffer[1] != 'F') continue;
            frame_hex_decode(buffer, frame);
            if (frame.serial == serial_) return true;
        }
        return false;
    }

    uint8_t serial() const { return serial_; }
    bool answers_last(const LinkFrame& frame) const {
        return frame.serial == serial_ && frame.cmd == last_frame_.cmd &&
               frame.d0 == last_frame_.d0 && frame.d1 == last_frame_.d1;
    }
    const std::string& last_request() const { return last_request_; }

    // The wait of one try of answer() and header().
    static constexpr std::chrono::milliseconds kTry{200};

  private:
    int fd_ = -1;
    sockaddr_in to_{};
    uint8_t serial_ = 0;
    std::string last_request_;
    LinkFrame last_frame_{};
};

}  // namespace engine_test
