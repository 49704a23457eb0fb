/*
 * Answers UDP frames on loopback from a thread of its own. The constructor binds the socket and
 * starts that thread, which splits each datagram into frames, passes them to the responder and
 * sends back what it returns. The datagram is then stored under the mutex, where heard() searches
 * it from the test's thread.
 */
#include "panelui/tests/support/fake_engine_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

FakeEnginePort::FakeEnginePort(int port, Responder respond) : respond_(std::move(respond)) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof at;
    // With port 0 the kernel picks the port, so getsockname reads it back into `at`. On failure no
    // thread starts and fd_ stays -1, which bound() reports.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { listen(); });
}

FakeEnginePort::~FakeEnginePort() {
    // The thread sees the flag within one 100 ms poll; joining before the close keeps it off a
    // closed descriptor.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
}

bool FakeEnginePort::heard(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& d : datagrams_)
        if (d.find(text) != std::string::npos) return true;
    return false;
}

std::string FakeEnginePort::bare_ack(const LinkFrame& request) {
    LinkFrame ack{0, request.serial, 0x68, 0, 0, 0, 0, 0};
    const LinkFrameText text = frame_text(ack, 'F');
    return std::string(text.data(), text.size());
}

std::string FakeEnginePort::taking_answer(const LinkFrame& request) {
    const bool answered = (request.d0 == 1 && (request.d1 == 5 || request.d1 == 0)) ||
                          (request.d0 == 8 && request.d1 == 1);
    if (request.cmd == 0xE0 && answered)
        return json_answer(request, R"({"code":"0","deviceUuid":"X","msg":"success"})");
    return bare_ack(request);
}

std::string FakeEnginePort::json_answer(const LinkFrame& request, const std::string& json) {
    // The size counts the trailing byte and goes low byte first: 299 characters of JSON give 300,
    // sent as 0x2C, 0x01.
    const size_t size = json.size() + 1;
    LinkFrame answer{0,
                     request.serial,
                     request.cmd,
                     request.d0,
                     request.d1,
                     static_cast<uint8_t>(size & 0xFF),
                     static_cast<uint8_t>(size >> 8),
                     0};
    const LinkFrameText text = frame_text(answer, 'F');
    return std::string(text.data(), text.size()) + json + 'a';
}

void FakeEnginePort::listen() {
    char buffer[8192];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) continue;
        const std::string bytes(buffer, static_cast<size_t>(n));
        // A frame is 19 characters: "<T", 16 hex digits and ">". One cut short by the datagram's
        // end gets no answer.
        for (size_t at = bytes.find("<T"); at != std::string::npos && at + 19 <= bytes.size();
             at = bytes.find("<T", at + 1)) {
            LinkFrame request{};
            frame_hex_decode(bytes.data() + at, request);
            // Runs on the listening thread with mutex_ free, so a responder may call heard(),
            // which does not yet find this datagram.
            const std::string answer = respond_ ? respond_(request) : std::string();
            if (!answer.empty())
                sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       length);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        datagrams_.push_back(bytes);
    }
}

}  // namespace testing_support
